// The real transform through our layer (Platform/RealFFT: a forward and an inverse transform in
// place, each copying through the set-up's work area and repacking to and from the packed layout)
// beside raw FFTW running plans of the same kind on their own aligned buffers, for a few sizes; the
// complex products; and the start-up's planning of every order.
#include "Platform/RealFFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace fft = tml::realFFT;

namespace {

std::vector<double> signal(size_t n) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x) v = value(random);
    return x;
}

double* alignedDoubles(size_t n) {
    void* p = nullptr;
    if (posix_memalign(&p, fft::kAlignment, n * sizeof(double))) std::abort();
    return static_cast<double*>(p);
}

void BM_LayerForwardInverse(benchmark::State& state) {
    fft::planAll();
    const int order = int(state.range(0));
    const size_t n = size_t(1) << order;
    fft::Sizes sizes;
    fft::querySizes(order, sizes);
    std::vector<unsigned char> descriptorStorage(size_t(sizes.descriptorBytes));
    std::vector<unsigned char> work(size_t(sizes.workBytes));
    const void* descriptor = fft::initDescriptor(order, descriptorStorage.data(), nullptr);
    std::vector<double> data = signal(n);
    const double scale = 1.0 / double(n);
    for (auto _ : state) {
        fft::forward(data.data(), descriptor, work.data());
        fft::inverse(data.data(), descriptor, work.data());
        // Keeps the values bounded; the same loop runs in the raw benchmark.
        for (double& v : data) v *= scale;
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

void BM_RawFFTWForwardInverse(benchmark::State& state) {
    fft::planAll(); // the layer's plans first, so that raw planning cannot lend them wisdom
    const int order = int(state.range(0));
    const int n = 1 << order;
    // The layer's arrangement without its copies: the forward transform in place on N + 2 doubles,
    // the inverse from them to N doubles behind, all 32-byte aligned.
    const size_t spectrumDoubles = (size_t(n) + 2 + 3) & ~size_t(3);
    double* buffer = alignedDoubles(spectrumDoubles + size_t(n));
    double* output = buffer + spectrumDoubles;
    auto* spectrum = reinterpret_cast<fftw_complex*>(buffer);
    const fftw_plan forward = fftw_plan_dft_r2c_1d(n, buffer, spectrum, FFTW_ESTIMATE);
    const fftw_plan inverse = fftw_plan_dft_c2r_1d(n, spectrum, output, FFTW_ESTIMATE);
    const std::vector<double> x = signal(size_t(n));
    std::copy(x.begin(), x.end(), buffer);
    const double scale = 1.0 / double(n);
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(inverse);
        for (int i = 0; i < n; ++i) buffer[i] = output[i] * scale;
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    std::free(buffer);
}

template <void (*Product)(const double*, const double*, double*, int)>
void BM_ComplexProduct(benchmark::State& state) {
    const int pairs = int(state.range(0));
    const std::vector<double> a = signal(size_t(2 * pairs)), b = signal(size_t(2 * pairs));
    std::vector<double> out(size_t(2 * pairs), 0.0);
    for (auto _ : state) {
        Product(a.data(), b.data(), out.data(), pairs);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pairs);
}

void BM_PlanAllOrders(benchmark::State& state) {
    for (auto _ : state) {
        fft::releaseAll();
        benchmark::DoNotOptimize(fft::planAll());
    }
}

void orders(benchmark::internal::Benchmark* b) {
    for (int order : {6, 9, 10, 12, 14}) b->Arg(order);
}

} // namespace

BENCHMARK(BM_LayerForwardInverse)->Apply(orders);
BENCHMARK(BM_RawFFTWForwardInverse)->Apply(orders);
BENCHMARK(BM_ComplexProduct<fft::complexMul>)->Arg(512)->Arg(4096);
BENCHMARK(BM_ComplexProduct<fft::complexMulAdd>)->Arg(512)->Arg(4096);
BENCHMARK(BM_PlanAllOrders)->Unit(benchmark::kMillisecond)->Iterations(3);
