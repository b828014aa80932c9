#include "Platform/RealFFT.h"

#include <fftw3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tml::realFFT {

namespace {

// The plans of one order, made on an in-place buffer of N + 2 doubles aligned to kAlignment.
struct Plans {
    fftw_plan forward = nullptr; // r2c, N reals to N/2 + 1 complex values
    fftw_plan inverse = nullptr; // c2r, N/2 + 1 complex values to N reals
};
Plans g_plans[kMaxOrder + 1];

// A spec as initSpec writes it. It copies the plans, so that a transform reads nothing global.
struct Spec {
    int32_t order;
    int32_t size;
    fftw_plan forward;
    fftw_plan inverse;
};

bool validOrder(int order) {
    return order >= kMinOrder && order <= kMaxOrder;
}

void* alignUp(void* p, size_t alignment) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<void*>((address + alignment - 1) & ~uintptr_t(alignment - 1));
}

// FFTW plans with FFTW_ESTIMATE: planning all sixteen orders takes about a millisecond and touches no
// buffer, and the plans (so the rounding of every result) are the same in every run and on every
// instance, where FFTW_MEASURE would take seconds at every start-up and pick its algorithms by
// timings of the moment.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE;

} // namespace

bool planAll() {
    bool complete = true;
    for (int order = kMinOrder; order <= kMaxOrder; ++order) {
        Plans& plans = g_plans[order];
        if (plans.forward && plans.inverse) continue;
        const int n = 1 << order;
        // Planning with FFTW_ESTIMATE neither reads nor writes the buffer; its alignment and its
        // in-place use are what the plans are bound to.
        void* buffer = nullptr;
        if (posix_memalign(&buffer, kAlignment, sizeof(double) * size_t(n + 2))) return false;
        double* samples = static_cast<double*>(buffer);
        auto* spectrum = static_cast<fftw_complex*>(buffer);
        if (!plans.forward) plans.forward = fftw_plan_dft_r2c_1d(n, samples, spectrum, kPlanFlags);
        if (!plans.inverse) plans.inverse = fftw_plan_dft_c2r_1d(n, spectrum, samples, kPlanFlags);
        complete = complete && plans.forward && plans.inverse;
        std::free(buffer);
    }
    return complete;
}

void releaseAll() {
    for (Plans& plans : g_plans) {
        if (plans.forward) fftw_destroy_plan(plans.forward);
        if (plans.inverse) fftw_destroy_plan(plans.inverse);
        plans = Plans();
    }
    fftw_cleanup();
}

bool isPlanned(int order) {
    return validOrder(order) && g_plans[order].forward && g_plans[order].inverse;
}

bool querySizes(int order, Sizes& sizes) {
    sizes = Sizes();
    if (!validOrder(order)) return false;
    sizes.specBytes = int(sizeof(Spec) + alignof(Spec) - 1);
    sizes.initBytes = 0;
    // FFTW's half-complex array of N + 2 doubles, and room to align it.
    sizes.workBytes = int(sizeof(double) * size_t((1 << order) + 2) + kAlignment - 1);
    return true;
}

void* initSpec(int order, void* specStorage, void* initScratch) {
    (void)initScratch;
    if (!validOrder(order) || !specStorage) return nullptr;
    Spec* spec = static_cast<Spec*>(alignUp(specStorage, alignof(Spec)));
    spec->order = order;
    spec->size = 1 << order;
    spec->forward = g_plans[order].forward;
    spec->inverse = g_plans[order].inverse;
    return spec;
}

int specOrder(const void* spec) {
    return static_cast<const Spec*>(spec)->order;
}

void forward(double* data, const void* specAddress, void* work) {
    const Spec* spec = static_cast<const Spec*>(specAddress);
    if (!spec->forward) return;
    const int n = spec->size;
    double* buffer = static_cast<double*>(alignUp(work, kAlignment));
    std::memcpy(buffer, data, sizeof(double) * size_t(n));
    fftw_execute_dft_r2c(spec->forward, buffer, reinterpret_cast<fftw_complex*>(buffer));
    // buffer: Re X0, 0, Re X1, Im X1, ..., Re X(N/2), 0.
    data[0] = buffer[0];
    data[1] = buffer[n];
    std::memcpy(data + 2, buffer + 2, sizeof(double) * size_t(n - 2));
}

void inverse(double* data, const void* specAddress, void* work) {
    const Spec* spec = static_cast<const Spec*>(specAddress);
    if (!spec->inverse) return;
    const int n = spec->size;
    double* buffer = static_cast<double*>(alignUp(work, kAlignment));
    buffer[0] = data[0];
    buffer[1] = 0.0;
    std::memcpy(buffer + 2, data + 2, sizeof(double) * size_t(n - 2));
    buffer[n] = data[1];
    buffer[n + 1] = 0.0;
    fftw_execute_dft_c2r(spec->inverse, reinterpret_cast<fftw_complex*>(buffer), buffer);
    std::memcpy(data, buffer, sizeof(double) * size_t(n));
}

// Plain loops: an SSE2 form (two doubles a register, the cross terms swapped and negated) ran no
// faster than what the compiler makes of these at -O3 (bench/RealFFTBench.cpp), so there is none.
void complexMul(const double* a, const double* b, double* out, int pairs) {
    for (int k = 0; k < pairs; ++k) {
        const double ar = a[2 * k], ai = a[2 * k + 1];
        const double br = b[2 * k], bi = b[2 * k + 1];
        out[2 * k] = ar * br - ai * bi;
        out[2 * k + 1] = ar * bi + ai * br;
    }
}

void complexMulAdd(const double* a, const double* b, double* out, int pairs) {
    for (int k = 0; k < pairs; ++k) {
        const double ar = a[2 * k], ai = a[2 * k + 1];
        const double br = b[2 * k], bi = b[2 * k + 1];
        out[2 * k] = out[2 * k] + (ar * br - ai * bi);
        out[2 * k + 1] = out[2 * k + 1] + (ar * bi + ai * br);
    }
}

} // namespace tml::realFFT
