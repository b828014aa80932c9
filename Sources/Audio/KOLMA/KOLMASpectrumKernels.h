#pragma once
// Accumulation of power spectra: operand 0 the power spectrum of n = N/2 + 1 bins (0 Hz to Nyquist),
// read and written in place; operand 1 a transformed frame of N doubles in the packed layout
// [X0, X(N/2), Re X1, Im X1, ...] (KOLMA_rdftf). samples: n. The power of bin k is X0^2 at 0 Hz,
// X(N/2)^2 at Nyquist and im^2 + re^2 (imaginary square first) between. With S the stored value, P
// the new power and a the constant:
//
//   KOLMA_specavg    S + ((im^2 - S) + re^2) * a;  end bins: S + (P - S) * a
//   KOLMA_specadd    (im^2 + S) + re^2;            end bins: P + S
//   KOLMA_specmax    P if P > S, else S
//   KOLMA_specrtmax  P if P > S, else (P - S) * a + S
//
// Order: the two end bins, then 1 .. n-2. They need n >= 2 (n = 2 touches
// the two end bins only); a smaller n touches nothing. One plain form each: they run once per
// analysed frame, far from the per-sample path.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"

namespace tml {

extern const CKOLMAKernelDesc KOLMA_specavg;
extern const CKOLMAKernelDesc KOLMA_specadd;
extern const CKOLMAKernelDesc KOLMA_specmax;
extern const CKOLMAKernelDesc KOLMA_specrtmax;

} // namespace tml
