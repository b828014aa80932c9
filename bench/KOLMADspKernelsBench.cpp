// The stateful kernels of the audio path in samples per second (items_per_second): one call of 512
// samples per iteration through the kernel context, as a module issues it.
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMABiquadKernels.h"
#include "Audio/KOLMA/KOLMACompressorKernels.h"
#include "Audio/KOLMA/KOLMAEnvelopePairKernels.h"
#include "Audio/KOLMA/KOLMAHalfbandKernels.h"
#include "Audio/KOLMA/KOLMAKernelForms.h"
#include "Audio/KOLMA/KOLMAMeterKernels.h"
#include "Audio/KOLMA/KOLMATriodeKernels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace {

using namespace tml;

constexpr int32_t kBlock = 512;
constexpr double kRate = 48000.0;

struct ContextDeleter {
    void operator()(CKOLMAContext* context) const { delete context; }
};

// A context with an input block (a slowly modulated sine), an output block, a second input and a
// state slot.
struct Rig {
    std::unique_ptr<CKOLMAContext, ContextDeleter> context{CKOLMAContext::create()};
    KOLMAHandle in = block(), out = block(), aux = block();
    KOLMAHandle state = block(8192);

    Rig() {
        for (int i = 0; i < kBlock; ++i) {
            const double env = 0.55 + 0.45 * std::sin(i * 0.013);
            context->slotSamples(in)[i] = env * std::sin(i * 0.3);
            context->slotSamples(aux)[i] = 0.5 + 0.4 * std::cos(i * 0.02);
        }
    }
    KOLMAHandle block(int32_t bytes = kBlock * 8) {
        const KOLMAHandle h = context->acquireSlot(bytes);
        std::memset(context->slotData(h), 0, size_t(bytes));
        return h;
    }
    template <class T> T& record() { return *static_cast<T*>(context->slotData(state)); }
    void run(const CKOLMAKernelDesc& desc, int32_t n, double constant,
             std::initializer_list<KOLMAHandle> operands) {
        CKOLMATask* task = context->newTask(&desc);
        task->samples = n;
        task->constant = constant;
        int i = 0;
        for (KOLMAHandle h : operands) task->setOperand(i++, h);
        context->runTask(task);
    }
};

void finish(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// Selects the form of range(0) (0 the reference form, 1 the best one the processor has, 2 AVX2, 3
// AVX-512, -1 SSE2; a form the processor lacks gives the best one below it) for a benchmark's run
// and labels it.
class BenchForm {
public:
    explicit BenchForm(benchmark::State& state) : m_previous(kolmaSelectedKernelForm()) {
        const int64_t form = state.range(0);
        state.SetLabel(kolmaKernelFormName(kolmaSelectKernelForms(form == 0    ? KOLMAKernelForm::reference
                                                                  : form == 1  ? kolmaBestKernelForm()
                                                                  : form == -1 ? KOLMAKernelForm::sse2
                                                                               : KOLMAKernelForm(form))));
    }
    ~BenchForm() { kolmaSelectKernelForms(m_previous); }

private:
    KOLMAKernelForm m_previous;
};

// The form given by an argument as a KOLMAKernelForm, for the benchmark's run (the one before is
// selected again afterwards); a form the processor lacks skips the benchmark.
class ExactBenchForm {
public:
    ExactBenchForm(benchmark::State& state, int argument)
        : m_previous(kolmaSelectedKernelForm()),
          m_available(kolmaKernelFormAvailable(KOLMAKernelForm(state.range(argument)))) {
        if (!m_available) {
            state.SkipWithError("form not available");
            return;
        }
        const auto form = KOLMAKernelForm(state.range(argument));
        kolmaSelectKernelForms(form);
        state.SetLabel(kolmaKernelFormName(form));
    }
    ~ExactBenchForm() {
        if (m_available) kolmaSelectKernelForms(m_previous);
    }
    bool available() const { return m_available; }

private:
    KOLMAKernelForm m_previous;
    bool m_available;
};

// Levels of program material as the detector hands them to the gain computer: a modulated sine's
// magnitude with noise, from -50 to 0 dBFS.
void fillProgramLevels(double* v, int n, double scale) {
    uint32_t seed = 12345;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(seed >> 8) / 16777216.0;
        v[i] = scale * (0.003 + (0.55 + 0.45 * std::sin(i * 0.013)) * std::fabs(std::sin(i * 0.3)) *
                                    (0.8 + 0.2 * noise));
    }
}

// range(0): the form; range(1): levels clearly below the knee (1) or across it (0).
void BM_KOLMA_alphacomp(benchmark::State& state) {
    BenchForm form(state);
    Rig rig;
    auto& c = rig.record<CKOLMACompState>();
    c.threshold = -20, c.ratioFactor = 0.25, c.kneeWidth = 6;
    rig.run(KOLMA_alphacompi, 0, 0, {rig.state});
    fillProgramLevels(rig.context->slotSamples(rig.aux), kBlock, state.range(1) ? 0.01 : 1.0);
    for (auto _ : state) rig.run(KOLMA_alphacomp, kBlock, 0, {rig.out, rig.state, rig.aux});
    finish(state);
}

// range(0): the form; range(1): the channels, 2 running both through one pair call. The input is a
// gain as the gain computer gives it for program material: it turns between rising and falling
// from sample to sample.
void envelope(benchmark::State& state, const CKOLMAKernelDesc& kernel, bool inverted, bool relative) {
    BenchForm form(state);
    const int channels = int(state.range(1));
    Rig rig;
    const KOLMAHandle states[2] = {rig.state, rig.block(8192)};
    const KOLMAHandle outs[2] = {rig.out, rig.block()}, ins[2] = {rig.aux, rig.block()};
    uint32_t seed = 99;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i) {
            seed = seed * 1664525u + 1013904223u;
            rig.context->slotSamples(ins[c])[i] =
                0.5 + 0.4 * std::cos(i * 0.02 + c) + 0.05 * (double(seed >> 8) / 16777216.0 - 0.5);
        }
    for (KOLMAHandle h : states) {
        auto& e = *static_cast<CKOLMAEnvState*>(rig.context->slotData(h));
        e.attackTime = 0.01, e.releaseTime = 0.25, e.attackMode = 1, e.releaseMode = 1;
        e.isInverted = inverted, e.minRate = 0.2, e.punch = 0.6, e.isRelative = relative;
        rig.run(KOLMA_alphaenvi, 0, kRate, {h});
    }
    const auto task = [&](int c) {
        CKOLMATask* t = rig.context->newTask(&kernel);
        t->samples = kBlock;
        t->setOperand(0, outs[c]);
        t->setOperand(1, states[c]);
        t->setOperand(2, ins[c]);
        if (kernel.operandCount == 4) t->setOperand(3, ins[c]);
        return t;
    };
    for (auto _ : state) {
        if (channels == 2)
            rig.context->runTaskPair(task(0), task(1), kolmaEnvelopeRunPair);
        else
            rig.context->runTask(task(0));
    }
    state.SetItemsProcessed(state.iterations() * kBlock * channels);
}
void BM_KOLMA_alphaenv(benchmark::State& state) {
    envelope(state, KOLMA_alphaenv, false, false);
}
void BM_KOLMA_alphaenv_relative(benchmark::State& state) {
    envelope(state, KOLMA_alphaenv, false, true);
}
void BM_KOLMA_alphaenvinv(benchmark::State& state) {
    envelope(state, KOLMA_alphaenvinv, true, false);
}
void BM_KOLMA_alphaenvinv_relative(benchmark::State& state) {
    envelope(state, KOLMA_alphaenvinv, true, true);
}

void biquad(benchmark::State& state, const CKOLMAKernelDesc& kernel, bool fading) {
    Rig rig;
    const KOLMAHandle coefs = rig.block();
    const double w0 = 2 * 3.141592653589793 * 1000 / kRate, alpha = std::sin(w0) / 1.4, a0 = 1 + alpha;
    const double set[5] = {(1 - std::cos(w0)) / 2 / a0, (1 - std::cos(w0)) / a0, (1 - std::cos(w0)) / 2 / a0,
                           -2 * std::cos(w0) / a0, (1 - alpha) / a0};
    std::memcpy(rig.context->slotData(coefs), set, sizeof set);
    rig.run(KOLMA_fltbiqi, 0, kRate, {rig.state, coefs});
    for (auto _ : state) {
        // A fade in every block: the cost of the 25 ms after each change.
        if (fading && rig.record<CKOLMABiquadState>().fadeRemaining == 0)
            rig.run(KOLMA_fltbiqu, 0, 0, {rig.state, coefs});
        rig.run(kernel, kBlock, 0, {rig.out, rig.state, rig.in});
    }
    finish(state);
}
void BM_KOLMA_fltbiqcommon(benchmark::State& state) {
    biquad(state, KOLMA_fltbiqcommon, false);
}
void BM_KOLMA_fltbiqcommon_fading(benchmark::State& state) {
    biquad(state, KOLMA_fltbiqcommon, true);
}
void BM_KOLMA_fltbiqlp(benchmark::State& state) {
    biquad(state, KOLMA_fltbiqlp, false);
}

// Arguments: the coefficient count and the form (KOLMAKernelForm; one the processor lacks is
// skipped).
void BM_KOLMA_flthbf(benchmark::State& state) {
    const ExactBenchForm form(state, 1);
    if (!form.available()) return;
    Rig rig;
    const int count = int(state.range(0));
    const KOLMAHandle coefs = rig.block();
    for (int j = 0; j < count; ++j) rig.context->slotSamples(coefs)[j] = 0.05 + 0.9 * j / count;
    rig.run(*kolmaHalfbandInitKernel(count), 0, 0, {rig.state, coefs});
    for (auto _ : state) rig.run(*kolmaHalfbandKernel(count), kBlock, 0, {rig.out, rig.state, rig.in});
    finish(state);
}

// Two channels through the pair routine. Arguments: the coefficient count, the form and whether
// the input is zero-stuffed (an upsampling stage's: every odd sample 0).
void BM_KOLMA_flthbf_pair(benchmark::State& state) {
    const ExactBenchForm form(state, 1);
    if (!form.available()) return;
    Rig rig;
    const int count = int(state.range(0));
    const KOLMAHandle coefs = rig.block(), states[2] = {rig.state, rig.block(8192)};
    const KOLMAHandle ins[2] = {rig.in, rig.aux}, outs[2] = {rig.out, rig.block()};
    for (int j = 0; j < count; ++j) rig.context->slotSamples(coefs)[j] = 0.05 + 0.9 * j / count;
    for (int c = 0; c < 2; ++c) {
        if (state.range(2))
            for (int i = 1; i < kBlock; i += 2) rig.context->slotSamples(ins[c])[i] = 0.0;
        rig.run(*kolmaHalfbandInitKernel(count), 0, 0, {states[c], coefs});
    }
    const CKOLMAKernelDesc& kernel = *kolmaHalfbandKernel(count);
    const KOLMAPairRoutine pair = kolmaHalfbandPairRoutine(&kernel);
    const auto task = [&](int c) {
        CKOLMATask* t = rig.context->newTask(&kernel);
        t->samples = kBlock;
        t->setOperand(0, outs[c]);
        t->setOperand(1, states[c]);
        t->setOperand(2, ins[c]);
        return t;
    };
    for (auto _ : state) rig.context->runTaskPair(task(0), task(1), pair);
    state.SetItemsProcessed(state.iterations() * kBlock * 2);
}

// range(0): the form; range(1): the channels, 2 running both through one pair call.
void rms(benchmark::State& state, const CKOLMAKernelDesc& kernel) {
    BenchForm form(state);
    const int channels = int(state.range(1));
    Rig rig;
    const KOLMAHandle states[2] = {rig.state, rig.block(8192)};
    const KOLMAHandle outs[2] = {rig.out, rig.block()};
    for (KOLMAHandle h : states) {
        static_cast<CKOLMARmsState*>(rig.context->slotData(h))->cutoff = 20;
        rig.run(KOLMA_rmsi, 0, kRate, {h});
    }
    const auto task = [&](int c) {
        CKOLMATask* t = rig.context->newTask(&kernel);
        t->samples = kBlock;
        t->setOperand(0, outs[c]);
        t->setOperand(1, states[c]);
        t->setOperand(2, rig.in);
        return t;
    };
    for (auto _ : state) {
        if (channels == 2)
            rig.context->runTaskPair(task(0), task(1), kolmaRmsRunPair);
        else
            rig.context->runTask(task(0));
    }
    state.SetItemsProcessed(state.iterations() * kBlock * channels);
}
void BM_KOLMA_rms(benchmark::State& state) {
    rms(state, KOLMA_rms);
}
void BM_KOLMA_rms2(benchmark::State& state) {
    rms(state, KOLMA_rms2);
}

void BM_KOLMA_metersub(benchmark::State& state) {
    Rig rig;
    auto& m = rig.record<CKOLMAMeterState>();
    m.startValue = 0, m.ringLength = 16, m.subBlockLength = 256, m.integrationTime = 0.15,
    m.releaseTime = 0.1;
    m.referenceTime = 1, m.isRelative = 0;
    const KOLMAHandle ring = rig.block(), readings = rig.block();
    rig.run(KOLMA_meteri, 0, kRate, {ring, rig.state});
    for (auto _ : state) rig.run(KOLMA_metersub, kBlock, 1.0, {ring, rig.state, readings, rig.in});
    finish(state);
}

// The triode stage as its module sets it up (the followers' laws flat), at the module's fallback
// parameters and resting point: range(0) is the form (0 reference, 1 SSE2, 2 AVX2; the label names
// the form that ran); range(1) is the number of channels, 2 running both stages through one pair
// call.
void triode(benchmark::State& state, bool sag) {
    const KOLMAKernelForm selected = kolmaSelectedKernelForm();
    kolmaSelectKernelForms(KOLMAKernelForm(state.range(0)));
    const int channels = int(state.range(1));
    Rig rig;
    const KOLMAHandle states[2] = {rig.state, rig.block(8192)};
    const KOLMAHandle outs[2] = {rig.out, rig.block()}, ins[2] = {rig.in, rig.block()};
    for (int i = 0; i < kBlock; ++i)
        rig.context->slotSamples(ins[1])[i] = 0.9 * rig.context->slotSamples(rig.in)[i];
    for (KOLMAHandle h : states) {
        auto& t = *static_cast<CKOLMATriodeState*>(rig.context->slotData(h));
        t.cathodeStart = 0.8279387, t.plateStart = t.couplingStart = 0.4139693;
        t.cathodeFreq = 1000, t.cathodeGain = 1, t.plateFreq = 22000, t.couplingFreq = 5.1, t.feedback = 1;
        t.supply = 200, t.gridBias = 7, t.isOutputInverted = 0, t.outputGain = 1;
        rig.run(KOLMA_triode2i, 0, kRate, {h});
    }
    const auto task = [&](int c) {
        CKOLMATask* t = rig.context->newTask(sag ? &KOLMA_triode2b : &KOLMA_triode2);
        t->samples = kBlock;
        t->setOperand(0, outs[c]);
        t->setOperand(1, states[c]);
        t->setOperand(2, ins[c]);
        if (sag) t->setOperand(3, rig.aux);
        return t;
    };
    for (auto _ : state) {
        if (channels == 2)
            rig.context->runTaskPair(task(0), task(1), kolmaTriodeRunPair);
        else
            rig.context->runTask(task(0));
    }
    state.SetItemsProcessed(state.iterations() * kBlock * channels);
    state.SetLabel(kolmaKernelFormName(kolmaSelectedKernelForm()));
    kolmaSelectKernelForms(selected);
}
void BM_KOLMA_triode2(benchmark::State& state) {
    triode(state, false);
}
void BM_KOLMA_triode2b(benchmark::State& state) {
    triode(state, true);
}

} // namespace

BENCHMARK(BM_KOLMA_alphacomp)->ArgsProduct({{0, 2, 3}, {0, 1}});
BENCHMARK(BM_KOLMA_alphaenv)->ArgsProduct({{0, -1, 1}, {1, 2}});
BENCHMARK(BM_KOLMA_alphaenv_relative)->ArgsProduct({{0, 1}, {1, 2}});
BENCHMARK(BM_KOLMA_alphaenvinv)->ArgsProduct({{0, -1, 1}, {1, 2}});
BENCHMARK(BM_KOLMA_alphaenvinv_relative)->ArgsProduct({{0, 1}, {1, 2}});
BENCHMARK(BM_KOLMA_fltbiqcommon);
BENCHMARK(BM_KOLMA_fltbiqcommon_fading);
BENCHMARK(BM_KOLMA_fltbiqlp);
BENCHMARK(BM_KOLMA_flthbf)->ArgsProduct({{2, 4, 8, 16}, {0, 1, 2}});
BENCHMARK(BM_KOLMA_flthbf_pair)->ArgsProduct({{4, 8}, {2, 3}, {0, 1}});
BENCHMARK(BM_KOLMA_rms)->ArgsProduct({{0, -1, 1}, {1, 2}});
BENCHMARK(BM_KOLMA_rms2)->ArgsProduct({{0, -1, 1}, {1, 2}});
BENCHMARK(BM_KOLMA_metersub);
BENCHMARK(BM_KOLMA_triode2)->ArgsProduct({{0, 1, 2}, {1, 2}});
BENCHMARK(BM_KOLMA_triode2b)->ArgsProduct({{0, 1, 2}, {1, 2}});
