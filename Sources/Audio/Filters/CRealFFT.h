#pragma once
// A small real discrete Fourier transform of power-of-two size, for filter design off the audio
// path's transforms (the FIR low-pass generator's sharpening). In place on n doubles:
// - forward: R[0] in element 0, R[n/2] in element 1, and R[k], I[k] in elements 2k and 2k + 1 for
//   0 < k < n/2, where R[k] + i·I[k] = sum over j of x[j]·e^(-2πijk/n);
// - inverse: takes that packing and returns n/2 times the sequence whose forward transform it is
//   (the caller multiplies by inverseScale()).
// The tables are built on the first transform. It runs as a complex transform of n/2 points on the
// even and odd samples, split into the real spectrum afterwards.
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
