// The host's input into a kernel buffer, one chunk of 512 samples: the plain copy (doubles) or
// conversion (floats) without any check, beside kolmaTakeInput, which replaces NaN and infinite
// samples in the same pass, in each form the processor has. Items are samples.
#include "Audio/KOLMA/KOLMAInputKernels.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace tml;

constexpr int32_t kChunk = 512;

// A tone with one NaN and one infinity in it: the checked forms pay the same for every input.
template <class Sample> std::vector<Sample> hostChannel() {
    std::vector<Sample> samples(kChunk);
    for (int32_t i = 0; i < kChunk; ++i) samples[size_t(i)] = Sample(0.5 * std::sin(0.01 * (i + 1)));
    samples[100] = std::numeric_limits<Sample>::quiet_NaN();
    samples[301] = std::numeric_limits<Sample>::infinity();
    return samples;
}

template <class Sample> void benchInputPlain(benchmark::State& state) {
    const std::vector<Sample> in = hostChannel<Sample>();
    std::vector<double> out(kChunk);
    for (auto _ : state) {
        const Sample* source = in.data();
        benchmark::DoNotOptimize(source);
        for (int32_t i = 0; i < kChunk; ++i) out[size_t(i)] = double(source[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChunk);
}

template <class Sample> void benchChecked(benchmark::State& state, KOLMAKernelForm form) {
    const KOLMAKernelForm previous = kolmaSelectedKernelForm();
    kolmaSelectKernelForms(form);
    const std::vector<Sample> in = hostChannel<Sample>();
    std::vector<double> out(kChunk);
    for (auto _ : state) {
        const Sample* source = in.data();
        benchmark::DoNotOptimize(source);
        benchmark::DoNotOptimize(kolmaTakeInput(out.data(), source, kChunk));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChunk);
    kolmaSelectKernelForms(previous);
}

template <class Sample> void registerFor(const char* type) {
    const std::string prefix = std::string("BM_KOLMA_input_") + type;
    benchmark::RegisterBenchmark((prefix + "/unchecked").c_str(), benchInputPlain<Sample>);
    for (int f = 0; f < kKOLMAKernelFormCount; ++f) {
        const KOLMAKernelForm form = KOLMAKernelForm(f);
        if (!kolmaKernelFormAvailable(form)) continue;
        benchmark::RegisterBenchmark((prefix + "/" + kolmaKernelFormName(form)).c_str(), benchChecked<Sample>,
                                     form);
    }
}

const bool kInputBenchesRegistered = [] {
    registerFor<float>("float");
    registerFor<double>("double");
    return true;
}();

} // namespace
