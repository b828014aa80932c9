#include "Platform/RealFFT.h"

#include "Platform/RealFFTWisdom.h"

#include <fftw3.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tml::realFFT {

namespace {

// The plans of one order. The forward transform runs in place on N + 2 doubles; the inverse runs
// from those N + 2 doubles to N more behind them (spectrumDoubles), because FFTW's in-place
// half-complex-to-real solvers allocate a buffer on every execution for most orders from 7 up, where
// its out-of-place ones, allowed to destroy their input, allocate nothing.
// The transforms read them through the atomics, so that a set-up made before the planning (or
// another instance's first resume planning beside a running transform) sees either no plan or a
// whole one.
struct Plans {
    std::atomic<fftw_plan> forward{nullptr}; // r2c, in place
    std::atomic<fftw_plan> inverse{nullptr}; // c2r, out of place
};
Plans g_plans[kMaxOrder + 1];

// Whether the orders up to kCommonMaxOrder are planned; set by ensurePlanned, cleared by releaseAll.
std::atomic<bool> g_commonPlanned{false};
// Orders that heap-free threads found unplanned, one bit each, until planRequested plans them.
std::atomic<uint32_t> g_requestedOrders{0};
std::atomic<long> g_requestCount{0};
// Whether planAll gave the planner the build's wisdom since the last releaseAll (FFTW forgets it when
// the planner is cleaned up), and whether FFTW accepted it.
bool g_wisdomImported = false;
bool g_wisdomAccepted = false;
// Serialises the planner (which is not thread-safe) between the first resumes of instances.
std::mutex g_planLock;
// A descriptor as initDescriptor writes it: the order and size. The transforms take the order's
// plans when they run, so that a set-up made before the plans uses them once they exist.
struct Descriptor {
    int32_t order;
    int32_t size;
};

bool validOrder(int order) {
    return order >= kMinOrder && order <= kMaxOrder;
}

// The doubles of the spectrum part of a work area, N + 2 rounded up to the alignment, so that the
// real output of the inverse behind it is aligned as well.
size_t spectrumDoubles(int n) {
    constexpr size_t kPerAlignment = kAlignment / sizeof(double);
    return (size_t(n) + 2 + kPerAlignment - 1) & ~(kPerAlignment - 1);
}

void* alignUp(void* p, size_t alignment) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<void*>((address + alignment - 1) & ~uintptr_t(alignment - 1));
}

// FFTW plans with FFTW_ESTIMATE: the planning touches no buffer, and the plans (so the rounding of every
// result) are the same in every run and on every instance, where FFTW_MEASURE would take seconds at
// every start-up and pick its algorithms by timings of the moment. Its search still costs tens of
// milliseconds for the fifteen orders; the build's wisdom, recorded with the same flags, names the
// same solvers and spares it.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE;

} // namespace

namespace {

// Plans the orders from first to last that are not planned yet, on one thread with no other planning.
// True when every one of them is planned.
bool planOrders(int first, int last, bool startFromWisdom) {
    if (!g_wisdomImported && startFromWisdom) {
        g_wisdomImported = true;
        g_wisdomAccepted = kPlanWisdom[0] != '\0' && fftw_import_wisdom_from_string(kPlanWisdom) != 0;
    }
    bool complete = true;
    for (int order = first; order <= last; ++order) {
        Plans& plans = g_plans[order];
        if (plans.forward.load() && plans.inverse.load()) continue;
        const int n = 1 << order;
        // Planning with FFTW_ESTIMATE neither reads nor writes the buffer; the alignment of the arrays
        // and their placement (in place or not) are what the plans are bound to.
        void* buffer = nullptr;
        if (posix_memalign(&buffer, kAlignment, sizeof(double) * (spectrumDoubles(n) + size_t(n))))
            return false;
        double* samples = static_cast<double*>(buffer);
        auto* spectrum = static_cast<fftw_complex*>(buffer);
        if (!plans.forward.load())
            plans.forward.store(fftw_plan_dft_r2c_1d(n, samples, spectrum, kPlanFlags),
                                std::memory_order_release);
        if (!plans.inverse.load())
            plans.inverse.store(fftw_plan_dft_c2r_1d(n, spectrum, samples + spectrumDoubles(n), kPlanFlags),
                                std::memory_order_release);
        complete = complete && plans.forward.load() && plans.inverse.load();
        std::free(buffer);
    }
    return complete;
}

} // namespace

bool planAll(bool startFromWisdom) {
    const bool complete = planOrders(kMinOrder, kMaxOrder, startFromWisdom);
    if (complete) g_commonPlanned.store(true, std::memory_order_release);
    return complete;
}

bool ensurePlanned() {
    if (g_commonPlanned.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> guard(g_planLock);
    if (g_commonPlanned.load(std::memory_order_acquire)) return true;
    const bool complete = planOrders(kMinOrder, kCommonMaxOrder, true);
    g_commonPlanned.store(complete, std::memory_order_release);
    return complete;
}

bool ensurePlanned(int order) {
    if (!validOrder(order)) return false;
    if (isPlanned(order)) return true;
    std::lock_guard<std::mutex> guard(g_planLock);
    return planOrders(order, order, true);
}

void requestPlan(int order) {
    if (!validOrder(order)) return;
    g_requestedOrders.fetch_or(uint32_t(1) << order, std::memory_order_acq_rel);
    g_requestCount.fetch_add(1, std::memory_order_relaxed);
}

long requestCount() {
    return g_requestCount.load(std::memory_order_relaxed);
}

void planRequested() {
    if (!g_requestedOrders.load(std::memory_order_acquire)) return;
    const uint32_t requested = g_requestedOrders.exchange(0, std::memory_order_acq_rel);
    for (int order = kMinOrder; order <= kMaxOrder; ++order)
        if (requested & (uint32_t(1) << order)) ensurePlanned(order);
}

void releaseAll() {
    g_commonPlanned.store(false);
    g_requestedOrders.store(0);
    for (Plans& plans : g_plans) {
        if (fftw_plan forward = plans.forward.exchange(nullptr)) fftw_destroy_plan(forward);
        if (fftw_plan inverse = plans.inverse.exchange(nullptr)) fftw_destroy_plan(inverse);
    }
    fftw_cleanup();
    g_wisdomImported = false;
    g_wisdomAccepted = false;
}

bool plannedFromWisdom() {
    return g_wisdomAccepted;
}

bool isPlanned(int order) {
    return validOrder(order) && g_plans[order].forward.load() && g_plans[order].inverse.load();
}

bool querySizes(int order, Sizes& sizes) {
    sizes = Sizes();
    if (!validOrder(order)) return false;
    sizes.descriptorBytes = int(sizeof(Descriptor) + alignof(Descriptor) - 1);
    sizes.initBytes = 0;
    // FFTW's half-complex array of N + 2 doubles (rounded up to the alignment), the N doubles of the
    // inverse's output, and room to align them.
    const int n = 1 << order;
    sizes.workBytes = int(sizeof(double) * (spectrumDoubles(n) + size_t(n)) + kAlignment - 1);
    return true;
}

void* initDescriptor(int order, void* descriptorStorage, void* initScratch) {
    (void)initScratch;
    if (!validOrder(order) || !descriptorStorage) return nullptr;
    Descriptor* descriptor = static_cast<Descriptor*>(alignUp(descriptorStorage, alignof(Descriptor)));
    descriptor->order = order;
    descriptor->size = 1 << order;
    return descriptor;
}

int descriptorOrder(const void* descriptor) {
    return static_cast<const Descriptor*>(descriptor)->order;
}

void forward(double* data, const void* descriptorAddress, void* work) {
    const Descriptor* descriptor = static_cast<const Descriptor*>(descriptorAddress);
    const fftw_plan plan = g_plans[descriptor->order].forward.load(std::memory_order_acquire);
    if (!plan) return;
    const int n = descriptor->size;
    double* buffer = static_cast<double*>(alignUp(work, kAlignment));
    std::memcpy(buffer, data, sizeof(double) * size_t(n));
    fftw_execute_dft_r2c(plan, buffer, reinterpret_cast<fftw_complex*>(buffer));
    // buffer: Re X0, 0, Re X1, Im X1, ..., Re X(N/2), 0.
    data[0] = buffer[0];
    data[1] = buffer[n];
    std::memcpy(data + 2, buffer + 2, sizeof(double) * size_t(n - 2));
}

void inverse(double* data, const void* descriptorAddress, void* work) {
    const Descriptor* descriptor = static_cast<const Descriptor*>(descriptorAddress);
    const fftw_plan plan = g_plans[descriptor->order].inverse.load(std::memory_order_acquire);
    if (!plan) return;
    const int n = descriptor->size;
    double* buffer = static_cast<double*>(alignUp(work, kAlignment));
    buffer[0] = data[0];
    buffer[1] = 0.0;
    std::memcpy(buffer + 2, data + 2, sizeof(double) * size_t(n - 2));
    buffer[n] = data[1];
    buffer[n + 1] = 0.0;
    double* output = buffer + spectrumDoubles(n);
    fftw_execute_dft_c2r(plan, reinterpret_cast<fftw_complex*>(buffer), output);
    std::memcpy(data, output, sizeof(double) * size_t(n));
}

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
