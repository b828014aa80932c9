/*
 * Adds or generates a tiny two-valued noise from a 32-bit linear congruential seed, and generates
 * low-passed uniform noise from a lagged subtractive generator. The seed kernels load the seed
 * once, step it once per sample and store it back, so the next call goes on where the last one
 * ended. The filtered noise needs its initialiser first, which fills the table, the carry values,
 * the indices and the smoothing coefficient that the sample loop then updates in the same state
 * record.
 */
#include "Audio/KOLMA/KOLMANoiseKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"

#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace tml {

namespace {

// Copying the bytes lets the seed sit in a slot of another type without breaking aliasing or
// alignment rules; just the first four bytes are touched.
uint32_t loadSeed(const void* p) {
    uint32_t seed;
    std::memcpy(&seed, p, sizeof seed);
    return seed;
}

void storeSeed(void* p, uint32_t seed) {
    std::memcpy(p, &seed, sizeof seed);
}

uint32_t advanceSeed(uint32_t s) {
    // Unsigned overflow is the intended modulo 2^32. From seed 0 the next two values are 30011 and
    // 900750154.
    return s * 30013u + 30011u;
}

// The added step of a seed: bit 23 scaled, as the reference loop computes it.
constexpr double kDenormStep = 2.38418579101563e-18;

void denormReference(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    const double* in = task->operand(2);
    uint32_t s = loadSeed(task->data[1]);
    for (int32_t i = 0; i < n; ++i) {
        s = advanceSeed(s);
        // The masked seed is 0 or 8388608, and 8388608 times the step is about 2e-11, so the sum
        // shifts the input by about -1e-11 or +1e-11.
        out[i] = (in[i] - 1e-11) + double(s & 0x800000u) * kDenormStep;
    }
    storeSeed(task->data[1], s);
}

// Eight seeds at once: lane j holds the seed j + 1 steps ahead, and every lane moves eight steps
// per round with the eight-fold step (a s + c applied eight times is A s + C modulo 2^32). The
// added value of a seed is 0 or the one nonzero product of the reference, chosen by bit 23, so the
// samples are the reference's bit for bit.
KOLMA_TARGET_AVX2 void denormAvx2(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    const double* in = task->operand(2);
    // This test comes before the seed is loaded, so the reference loop alone advances and stores
    // it when the buffers overlap unsafely.
    if (!kolmaLaneSafe(out, in, n)) {
        denormReference(task);
        return;
    }
    uint32_t s = loadSeed(task->data[1]);
    int32_t i = 0;
    if (n >= 8) {
        alignas(32) uint32_t lanes[8];
        uint32_t a = 1, c = 0; // the step applied j + 1 times: s -> a s + c
        uint32_t seed = s;
        // After two rounds a is 30013 * 30013 = 900780169 and c is 900750154, which is also what
        // two single steps make of seed 0. After eight rounds they hold the eight-fold step.
        for (int j = 0; j < 8; ++j) {
            seed = advanceSeed(seed);
            lanes[j] = seed;
            a *= 30013u;
            c = c * 30013u + 30011u;
        }
        __m256i seeds = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
        const __m256i stepA = _mm256_set1_epi32(int32_t(a)), stepC = _mm256_set1_epi32(int32_t(c));
        const __m256i bit = _mm256_set1_epi32(0x800000);
        const __m256d offset = _mm256_set1_pd(1e-11);
        const __m256d added = _mm256_set1_pd(double(0x800000u) * kDenormStep);
        for (; i + 8 <= n; i += 8) {
            // Lanes whose bit 23 is set, widened to 64-bit masks for the two halves.
            const __m256i set = _mm256_cmpeq_epi32(_mm256_and_si256(seeds, bit), bit);
            // The comparison leaves 0 or -1 in each 32-bit lane, and sign extension turns -1 into
            // 64 set bits. ANDing that with the added value yields either the value itself or
            // +0.0.
            const __m256d low = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(set)));
            const __m256d high = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(set, 1)));
            const __m256d x0 = _mm256_sub_pd(_mm256_loadu_pd(in + i), offset);
            const __m256d x1 = _mm256_sub_pd(_mm256_loadu_pd(in + i + 4), offset);
            _mm256_storeu_pd(out + i, _mm256_add_pd(x0, _mm256_and_pd(low, added)));
            _mm256_storeu_pd(out + i + 4, _mm256_add_pd(x1, _mm256_and_pd(high, added)));
            // The seeds are saved before they move on, so lane 7 is the seed used for sample i +
            // 7. With n = 11 the scalar tail then starts from the eighth seed and makes steps 9 to
            // 11.
            _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), seeds);
            s = lanes[7];
            seeds = _mm256_add_epi32(_mm256_mullo_epi32(seeds, stepA), stepC);
        }
    }
    for (; i < n; ++i) {
        s = advanceSeed(s);
        out[i] = (in[i] - 1e-11) + double(s & 0x800000u) * kDenormStep;
    }
    storeSeed(task->data[1], s);
}

void denormNoise(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    uint32_t s = loadSeed(task->data[1]);
    for (int32_t i = 0; i < n; ++i) {
        s = advanceSeed(s);
        // The mask and shift leave bit 23 alone as 0 or 1, giving -1e-11 or about +1e-11.
        out[i] = double((s & 0xFFFFFFu) >> 23) * 2e-11 - 1e-11;
    }
    storeSeed(task->data[1], s);
}

void noiseInit(CKOLMATask* task) {
    CKOLMANoiseState* st = static_cast<CKOLMANoiseState*>(task->data[0]);
    const double fs = task->constant;

    const double cw = std::cos(6.283185307179586 * st->cutoff / fs);
    // A cutoff of 0 gives cw = 1 and a coefficient of 0, so the output would stay at 0; a cutoff
    // of fs / 4 gives cw near 0 and a coefficient of about 0.732.
    st->smoothCoef = (cw - 1.0) + std::sqrt((2.0 - cw) * (2.0 - cw) - 1.0);

    const int32_t seed = st->seed;
    int32_t ij = seed % 31329;
    // 942438978 is 31329 * 30082, so for a seed of 0 or more this is the quotient modulo 30082.
    // Division truncates toward zero, so seed -1 gives ij = -1 and takes the fixed pair below.
    int32_t kl = seed / 31329 - (seed / 942438978) * 30082;
    if (ij < 0 || kl < 0 || kl > 30081) {
        ij = 1802;
        kl = 9373;
    }
    // The fixed pair 1802, 9373 gives i = 12, j = 34, k = 56 and l = 78.
    int32_t i = (ij / 177) % 177 + 2;
    int32_t j = ij % 177 + 2;
    int32_t k = (kl / 169) % 178 + 1;
    int32_t l = kl % 169;
    // Each entry is built from 24 bits, the highest worth 0.5, so it is a multiple of 2^-24 below
    // 1. The four small integers carry over from entry to entry, so the fill order decides the
    // table. From 12, 34, 56, 78 the first m is 115 and l becomes 79; 79 * 115 modulo 64 is 61, so
    // the first bit is set.
    for (double& entry : st->table) {
        double sum = 0.0;
        double t = 0.5;
        for (int bit = 0; bit < 24; ++bit) {
            const int32_t m = ((i * j) % 179 * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32) sum += t;
            t *= 0.5;
        }
        entry = sum;
    }
    st->carry = 362436.0 / 16777216.0;
    st->carryStep = 7654321.0 / 16777216.0;
    st->carryModulus = 16777213.0 / 16777216.0;
    st->indexI = 97;
    st->indexJ = 33;
    // The sample loop centres r by subtracting 0.5, so twice the amplitude is needed for a swing
    // of about the amplitude to either side before smoothing.
    st->amplitude = 2.0 * st->amplitude;
    st->smoothed = 0.0;
}

void noise(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    CKOLMANoiseState* st = static_cast<CKOLMANoiseState*>(task->data[1]);
    // u[k] is table[k - 1].
    double* u = st->table;
    int32_t ii = st->indexI;
    int32_t jj = st->indexJ;
    double carry = st->carry;
    const double carryStep = st->carryStep;
    const double carryModulus = st->carryModulus;
    const double amplitude = st->amplitude;
    const double coef = st->smoothCoef;
    double smoothed = st->smoothed;
    for (int32_t s = 0; s < n; ++s) {
        double a = u[ii - 1] - u[jj - 1];
        // A difference of 0.25 - 0.75 = -0.5 is stored as 0.5, which keeps the table entries above
        // 0.
        if (a <= 0.0) a += 1.0;
        u[ii - 1] = a;
        // Both indices count down and wrap from 1 to 97, so they keep their distance around the
        // ring.
        if (--ii == 0) ii = 97;
        if (--jj == 0) jj = 97;
        carry -= carryStep;
        // The carry wraps by its own modulus, not by 1. In units of 2^-24 the first step is 362436
        // - 7654321 = -7291885, which becomes 9485328.
        if (carry < 0.0) carry += carryModulus;
        double r = a - carry;
        if (r < 0.0) r += 1.0;
        smoothed = smoothed + ((r - 0.5) * amplitude - smoothed) * coef;
        out[s] = smoothed;
    }
    // The table was updated in place, so the indices and the carry must be saved with it or the
    // next call would read the wrong entries.
    st->indexI = ii;
    st->indexJ = jj;
    st->carry = carry;
    st->smoothed = smoothed;
}

} // namespace

// The middle argument, where other kernels pass their SSE2 form, is null because this kernel has
// just a reference and an AVX2 form.
const CKOLMAKernelDesc KOLMA_denorm{kolmaFormDispatch<denormReference, nullptr, denormAvx2>, 3, 3,
                                    "KOLMA_denorm"};
const CKOLMAKernelDesc KOLMA_denormn{denormNoise, 2, 3, "KOLMA_denormn"};
const CKOLMAKernelDesc KOLMA_fltnoisei{noiseInit, 1, 1, "KOLMA_fltnoisei"};
const CKOLMAKernelDesc KOLMA_fltnoise{noise, 2, 3, "KOLMA_fltnoise"};

} // namespace tml
