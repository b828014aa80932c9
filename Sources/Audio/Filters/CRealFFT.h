#pragma once
// The FIR low-pass generator's own real transform (power-of-two sizes), for its sharpening. It is
// kept apart from Platform/RealFFT, the audio path's transform over FFTW, whose different rounding
// would change the designed taps. In place on n doubles:
// - forward: the spectrum packed as [R0, R(n/2), R1, I1, R2, I2, ...], with
//   R[k] + i·I[k] = sum over j of x[j]·e^(-2πijk/n);
// - inverse: from that packing back to the samples, scaled by n/2 (multiply by inverseScale()).
// Tables are made by the first transform. The work is a complex transform of n/2 points over the
// even and odd samples, unfolded into the real spectrum.
#include "Core/CArray.h"

#include <cstdint>

namespace tml {

class CRealFFT {
public:
    // A set-up of size 2^order (order at least 1); its tables are built on first use.
    explicit CRealFFT(int32_t order);
    CRealFFT(const CRealFFT&) = delete;
    CRealFFT& operator=(const CRealFFT&) = delete;

    // direction 1 forward, -1 inverse; data holds size() doubles.
    void transform(int direction, double* data);

    int32_t order() const { return m_order; }
    int32_t size() const { return m_size; }
    double inverseScale() const { return m_inverseScale; }

private:
    void buildTables();
    // The complex transform of m = n/2 points held interleaved in data, with e^(sign·2πijk/m).
    void complexTransform(double* data, int sign) const;

    int32_t m_order;
    int32_t m_size;
    double m_inverseScale;
    // The bit-reversed order of the n/2 complex points; empty until the tables are built.
    CArray<int32_t, 8> m_bitReversal;
    // cos and sin of 2πk/n for k = 0 .. n/2 - 1, interleaved.
    CArray<double> m_twiddles;
};

} // namespace tml
