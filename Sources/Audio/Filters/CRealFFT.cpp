#include "Audio/Filters/CRealFFT.h"

#include <cmath>
#include <utility>

namespace tml {

CRealFFT::CRealFFT(int32_t order)
    : m_order(order), m_size(int32_t(1) << order), m_inverseScale(2.0 / double(int32_t(1) << order)) {}

void CRealFFT::buildTables() {
    const int32_t m = m_size / 2;
    m_bitReversal.setCount(m);
    int32_t bits = 0;
    while ((int32_t(1) << bits) < m) ++bits;
    for (int32_t i = 0; i < m; ++i) {
        int32_t r = 0;
        for (int32_t b = 0; b < bits; ++b)
            if (i & (int32_t(1) << b)) r |= int32_t(1) << (bits - 1 - b);
        m_bitReversal[i] = r;
    }
    m_twiddles.setCount(2 * m);
    const double step = 6.283185307179586 / double(m_size);
    for (int32_t k = 0; k < m; ++k) {
        m_twiddles[2 * k] = std::cos(step * double(k));
        m_twiddles[2 * k + 1] = std::sin(step * double(k));
    }
}

void CRealFFT::complexTransform(double* data, int sign) const {
    const int32_t m = m_size / 2;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t r = m_bitReversal[i];
        if (r > i) {
            std::swap(data[2 * i], data[2 * r]);
            std::swap(data[2 * i + 1], data[2 * r + 1]);
        }
    }
    // A butterfly span of len points uses e^(sign·2πij/len) = the twiddle of k = j·n/len.
    for (int32_t len = 2; len <= m; len *= 2) {
        const int32_t half = len / 2;
        const int32_t stride = m_size / len;
        for (int32_t start = 0; start < m; start += len) {
            for (int32_t j = 0; j < half; ++j) {
                const double wr = m_twiddles[2 * j * stride];
                const double wi = sign * m_twiddles[2 * j * stride + 1];
                double* p = data + 2 * (start + j);
                double* q = data + 2 * (start + j + half);
                const double tr = q[0] * wr - q[1] * wi;
                const double ti = q[0] * wi + q[1] * wr;
                q[0] = p[0] - tr;
                q[1] = p[1] - ti;
                p[0] = p[0] + tr;
                p[1] = p[1] + ti;
            }
        }
    }
}

void CRealFFT::transform(int direction, double* data) {
    if (m_bitReversal.isEmpty()) buildTables();
    const int32_t m = m_size / 2;
    if (direction >= 0) {
        // Z = the transform of z[j] = x[2j] + i·x[2j+1]; with E and O the transforms of the even and
        // odd samples, Z[k] = E[k] + i·O[k] and X[k] = E[k] + e^(-2πik/n)·O[k].
        complexTransform(data, -1);
        const double z0r = data[0], z0i = data[1];
        data[0] = z0r + z0i;
        data[1] = z0r - z0i;
        for (int32_t k = 1; k <= m / 2; ++k) {
            const int32_t l = m - k;
            const double zkr = data[2 * k], zki = data[2 * k + 1];
            const double zlr = data[2 * l], zli = data[2 * l + 1];
            // E[k] = (Z[k] + conj Z[l]) / 2, O[k] = (Z[k] - conj Z[l]) / 2i.
            const double er = 0.5 * (zkr + zlr), ei = 0.5 * (zki - zli);
            const double or_ = 0.5 * (zki + zli), oi = -0.5 * (zkr - zlr);
            const double wr = m_twiddles[2 * k], wi = -m_twiddles[2 * k + 1];
            const double tr = or_ * wr - oi * wi, ti = or_ * wi + oi * wr;
            // X[k] = E + W·O and X[l] = conj(E[k] - W·O[k]) (E[l] = conj E[k], W^l·O[l] = -conj(W^k·O[k])).
            data[2 * k] = er + tr;
            data[2 * k + 1] = ei + ti;
            data[2 * l] = er - tr;
            data[2 * l + 1] = -(ei - ti);
        }
    } else {
        const double x0 = data[0], xm = data[1];
        data[0] = 0.5 * (x0 + xm);
        data[1] = 0.5 * (x0 - xm);
        for (int32_t k = 1; k <= m / 2; ++k) {
            const int32_t l = m - k;
            const double xkr = data[2 * k], xki = data[2 * k + 1];
            const double xlr = data[2 * l], xli = data[2 * l + 1];
            // E[k] = (X[k] + conj X[l]) / 2, O[k] = (X[k] - conj X[l]) / 2 · e^(2πik/n).
            const double er = 0.5 * (xkr + xlr), ei = 0.5 * (xki - xli);
            const double dr = 0.5 * (xkr - xlr), di = 0.5 * (xki + xli);
            const double wr = m_twiddles[2 * k], wi = m_twiddles[2 * k + 1];
            const double or_ = dr * wr - di * wi, oi = dr * wi + di * wr;
            // Z[k] = E[k] + i·O[k]; Z[l] = conj E[k] + i·conj(...) with O[l] = conj O[k].
            data[2 * k] = er - oi;
            data[2 * k + 1] = ei + or_;
            data[2 * l] = er + oi;
            data[2 * l + 1] = -ei + or_;
        }
        complexTransform(data, 1);
    }
}

} // namespace tml
