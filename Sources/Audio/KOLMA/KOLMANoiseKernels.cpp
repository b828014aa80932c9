#include "Audio/KOLMA/KOLMANoiseKernels.h"

#include "Audio/KOLMA/CKOLMATask.h"

#include <cmath>
#include <cstring>

namespace tml {

namespace {

uint32_t loadSeed(const void* p) {
    uint32_t seed;
    std::memcpy(&seed, p, sizeof seed);
    return seed;
}

void storeSeed(void* p, uint32_t seed) {
    std::memcpy(p, &seed, sizeof seed);
}

uint32_t advanceSeed(uint32_t s) {
    return s * 30013u + 30011u;
}

void denorm(CKOLMATask* task) {
    const int32_t n = task->samples;
    if (n <= 0) return;
    double* out = task->operand(0);
    const double* in = task->operand(2);
    uint32_t s = loadSeed(task->data[1]);
    for (int32_t i = 0; i < n; ++i) {
        s = advanceSeed(s);
        out[i] = (in[i] - 1e-11) + double(s & 0x800000u) * 2.38418579101563e-18;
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
        out[i] = double((s & 0xFFFFFFu) >> 23) * 2e-11 - 1e-11;
    }
    storeSeed(task->data[1], s);
}

void noiseInit(CKOLMATask* task) {
    CKOLMANoiseState* st = static_cast<CKOLMANoiseState*>(task->data[0]);
    const double fs = task->constant;

    const double cw = std::cos(6.283185307179586 * st->cutoff / fs);
    st->smoothCoef = (cw - 1.0) + std::sqrt((2.0 - cw) * (2.0 - cw) - 1.0);

    const int32_t seed = st->seed;
    int32_t ij = seed % 31329;
    int32_t kl = seed / 31329 - (seed / 942438978) * 30082;
    if (ij < 0 || kl < 0 || kl > 30081) {
        ij = 1802;
        kl = 9373;
    }
    int32_t i = (ij / 177) % 177 + 2;
    int32_t j = ij % 177 + 2;
    int32_t k = (kl / 169) % 178 + 1;
    int32_t l = kl % 169;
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
        if (a <= 0.0) a += 1.0;
        u[ii - 1] = a;
        if (--ii == 0) ii = 97;
        if (--jj == 0) jj = 97;
        carry -= carryStep;
        if (carry < 0.0) carry += carryModulus;
        double r = a - carry;
        if (r < 0.0) r += 1.0;
        smoothed = smoothed + ((r - 0.5) * amplitude - smoothed) * coef;
        out[s] = smoothed;
    }
    st->indexI = ii;
    st->indexJ = jj;
    st->carry = carry;
    st->smoothed = smoothed;
}

} // namespace

const CKOLMAKernelDesc KOLMA_denorm{denorm, 3, 3, "KOLMA_denorm"};
const CKOLMAKernelDesc KOLMA_denormn{denormNoise, 2, 3, "KOLMA_denormn"};
const CKOLMAKernelDesc KOLMA_fltnoisei{noiseInit, 1, 1, "KOLMA_fltnoisei"};
const CKOLMAKernelDesc KOLMA_fltnoise{noise, 2, 3, "KOLMA_fltnoise"};

} // namespace tml
