#include "ModuleTestSupport.h"

#include "Audio/KOLMA/KernelTestSupport.h"

#include "Audio/Processes/CModTriode2.h"
#include "Audio/Processes/CModTriode2Def.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tml::processtest {
namespace {

const std::vector<const char*> kTriodeKeys = {"outgain", "outinv", "power", "gbias", "freq1",
                                              "gain1",   "freq2",  "freq3", "gain3"};

// A sine of amplitude a and frequency f at 44.1 kHz.
Signal tone(double a, double f, size_t n) {
    Signal s(n);
    for (size_t i = 0; i < n; ++i) s[i] = a * std::sin(2.0 * M_PI * f * double(i) / 44100.0);
    return s;
}

double dot(const Signal& a, const Signal& b, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < a.size() && i < b.size(); ++i) sum += a[i] * b[i];
    return sum;
}

double rms(const Signal& s, size_t from) {
    return std::sqrt(dot(s, s, from) / double(s.size() - from));
}

class TriodeTest : public ModuleTest {
protected:
    // A triode stage "main.triode" fed by a host on port 0 and, with a gain host, port 1; its output
    // is recorded.
    CModTriode2* build(std::vector<std::pair<const char*, const char*>> attributes, bool withGain,
                       int channels = 1) {
        auto* d = makeDef<CModTriode2Def>("audio:modTriode2", "triode", std::move(attributes), kTriodeKeys);
        input = make<HostInput>();
        if (withGain) gain = make<HostInput>();
        CModTriode2* triode = create<CModTriode2>(d, "main.triode");
        recorder = make<Recorder>();
        input->addLink(triode, 0, 0);
        if (withGain) gain->addLink(triode, 1, 0);
        triode->addLink(recorder, 0, 0);
        input->open(channels);
        if (withGain) gain->open(channels);
        return triode;
    }
    // Runs the signal (and the gain signal) through in blocks of n.
    void run(CModTriode2* triode, const Signal& signal, const Signal& gainSignal, int32_t n = 256) {
        run(triode, std::vector<Signal>{signal}, std::vector<Signal>{gainSignal}, n);
    }
    // The same with one signal (and gain signal) per channel.
    void run(CModTriode2* triode, const std::vector<Signal>& signals, const std::vector<Signal>& gainSignals,
             int32_t n = 256) {
        const size_t length = signals[0].size();
        for (size_t at = 0; at < length; at += size_t(n)) {
            const auto count = int32_t(std::min<size_t>(size_t(n), length - at));
            input->push(signals, at, count);
            if (gain) gain->push(gainSignals, at, count);
            triode->process();
            recorder->process();
        }
    }
    // Starts over with a fresh tree, collector and kernel context.
    void restart() {
        ModuleTest::restart();
        gain = nullptr;
    }
    CModTriode2Module* worker(CModTriode2* triode) {
        return static_cast<CModTriode2Module*>(triode->moduleEntries[0]->module);
    }

    HostInput* input = nullptr;
    HostInput* gain = nullptr;
    Recorder* recorder = nullptr;
};

// With every parameter at its fallback the stage rests at its documented point, its filter
// coefficients are the bisection's midpoints, and silence stays silence from the first sample on,
// also after a reset.
TEST_F(TriodeTest, RestsAtItsOperatingPointWithFallbackValues) {
    CModTriode2* triode = build({}, true);
    const Signal silence(1024, 0.0), unity(1024, 1.0);
    run(triode, silence, unity);
    CModTriode2Module* module = worker(triode);
    EXPECT_EQ(module->state.cathodeCoef, 0.3515625);
    EXPECT_EQ(module->state.plateCoef, 0.974609375);
    EXPECT_NEAR(module->state.cathodeStart, 0.8279387, 5e-8);
    EXPECT_NEAR(module->state.plateStart, 0.4139693, 5e-8);
    EXPECT_NEAR(module->state.couplingStart, 0.4139693, 5e-8);
    EXPECT_NE(module->gainInput, nullptr);
    EXPECT_LT(module->searchSteps, CModTriode2Module::kMaxSteps);
    ASSERT_EQ(recorder->channels[0].size(), 1024u);
    for (double v : recorder->channels[0]) ASSERT_NEAR(v, 0.0, 1e-6);

    // Drive it, reset, and silence is silent again at once.
    run(triode, tone(0.5, 1000.0, 1024), unity);
    triode->reset();
    recorder->channels[0].clear();
    run(triode, silence, unity);
    for (double v : recorder->channels[0]) ASSERT_NEAR(v, 0.0, 1e-6);
}

// A supply or a grid bias of 0 (the model divides by both) must not hold the audio thread in the
// search.
TEST_F(TriodeTest, SearchEndsForDegenerateValues) {
    for (const char* key : {"power", "gbias"}) {
        SCOPED_TRACE(key);
        restart();
        defineParam("main.triode", key, {0.0});
        CModTriode2* triode = build({}, false);
        run(triode, Signal(64, 0.0), {});
        CModTriode2Module* module = worker(triode);
        EXPECT_EQ(std::string(key) == "power" ? module->state.supply : module->state.gridBias, 0.0);
        EXPECT_LE(module->searchSteps, CModTriode2Module::kMaxSteps);
    }
}

// Small-signal polarity is sign(bias) x sign(signed output gain): the description's bias 7 without
// inversion and the bias -5 with inversion are both in phase with the input; either sign flip
// inverts the path.
TEST_F(TriodeTest, SmallSignalPolarityFollowsBiasAndInversion) {
    struct Case {
        double bias;
        double invert;
        double sign;
    };
    for (const Case& c :
         {Case{7.0, 0.0, 1.0}, Case{-5.0, 1.0, 1.0}, Case{7.0, 1.0, -1.0}, Case{-5.0, 0.0, -1.0}}) {
        SCOPED_TRACE(testing::Message() << "bias " << c.bias << " invert " << c.invert);
        restart();
        defineParam("main.triode", "gbias", {c.bias});
        defineParam("main.triode", "outinv", {c.invert});
        defineParam("main.triode", "power", {400.0});
        CModTriode2* triode = build({}, true);
        const Signal in = tone(0.01, 1000.0, 8192);
        run(triode, in, Signal(in.size(), 1.0));
        const Signal& out = recorder->channels[0];
        const double correlation =
            dot(in, out, 4096) / (rms(in, 4096) * rms(out, 4096) * double(in.size() - 4096));
        EXPECT_GT(correlation * c.sign, 0.9);
    }
}

// The gain signal at the grid compresses: a quarter gain lowers the output level of a loud tone,
// and without a gain link the stage runs alone (no gain input).
TEST_F(TriodeTest, GainAtTheGridCompresses) {
    defineParam("main.triode", "gbias", {7.0});
    defineParam("main.triode", "outinv", {0.0});
    defineParam("main.triode", "power", {400.0});
    CModTriode2* triode = build({}, true);
    const Signal in = tone(2.0, 200.0, 22050);
    run(triode, in, Signal(in.size(), 1.0));
    const double full = rms(recorder->channels[0], 11025);
    recorder->channels[0].clear();
    run(triode, in, Signal(in.size(), 0.25));
    const double reduced = rms(recorder->channels[0], 11025);
    EXPECT_GT(full, 0.0);
    EXPECT_LT(reduced, full * 0.5);

    restart();
    CModTriode2* alone = build({}, false);
    run(alone, tone(0.1, 200.0, 2048), {});
    EXPECT_EQ(worker(alone)->gainInput, nullptr);
    EXPECT_GT(rms(recorder->channels[0], 1024), 0.0);
}

// A smooth parameter change cross-fades from the running worker to a fresh one that starts at its
// own resting point with a kernel copy of its own.
TEST_F(TriodeTest, ParameterChangeCrossFadesToAFreshWorker) {
    CAudioParam* outgain = defineParam("main.triode", "outgain", {1.0});
    CModTriode2* triode = build({{"is-smooth-update", "true"}, {"xfade-length", "0.015"}}, true);
    const Signal in = tone(0.5, 500.0, 4096);
    const Signal unity(in.size(), 1.0);
    run(triode, in, unity, 512);
    CModTriode2Module* before = worker(triode);
    const KOLMAHandle oldState = before->stateHandle;
    change(outgain, 0, 2.0, 4096);
    run(triode, in, unity, 512);
    CModTriode2Module* after = worker(triode);
    EXPECT_NE(after, before);
    EXPECT_NE(after->stateHandle, oldState);
    EXPECT_EQ(after->state.outputGain, 2.0 * after->makeUpGain);
    EXPECT_EQ(triode->xfadeSamples, 662);
    // Long after the fade the fresh worker alone plays, at twice the level of the old one.
    const Signal& out = recorder->channels[0];
    const double early = rms(Signal(out.begin() + 2048, out.begin() + 4096), 0);
    const double late = rms(Signal(out.begin() + 6144, out.end()), 0);
    EXPECT_NEAR(late / early, 2.0, 0.05);
}

// At the shipped bias and supply a stage had a small-signal gain of about -15 dB, so that the two
// stages of the default vintage mode left the vintage path 30 dB below the plain one. The make-up
// gain brings a stage's small-signal gain at 1 kHz to 1, whatever its bias, supply and cathode;
// outgain trims it.
TEST_F(TriodeTest, SmallSignalGainAtOneKilohertzIsTheOutputGain) {
    struct Case {
        double bias, power, cathodeGain, outgain;
    };
    for (const Case& c : {Case{7.0, 400.0, 1.0, 1.0}, Case{3.0, 400.0, 1.0, 1.0}, Case{5.0, 200.0, 1.0, 1.0},
                          Case{0.5, 50.0, 1.0, 1.0}, Case{20.0, 600.0, 1.0, 1.0}, Case{7.0, 400.0, 4.0, 1.0},
                          Case{7.0, 400.0, 1.0, 0.5}}) {
        SCOPED_TRACE(testing::Message() << "bias " << c.bias << " power " << c.power << " gain1 "
                                        << c.cathodeGain << " outgain " << c.outgain);
        restart();
        defineParam("main.triode", "gbias", {c.bias});
        defineParam("main.triode", "power", {c.power});
        defineParam("main.triode", "gain1", {c.cathodeGain});
        defineParam("main.triode", "gain3", {0.25});
        defineParam("main.triode", "outgain", {c.outgain});
        CModTriode2* triode = build({}, true);
        const Signal in = tone(1e-3, 1000.0, 44100);
        run(triode, in, Signal(in.size(), 1.0));
        const double gain = rms(recorder->channels[0], 22050) / rms(in, 22050);
        EXPECT_NEAR(20.0 * std::log10(gain / c.outgain), 0.0, 0.05);
        EXPECT_GT(worker(triode)->makeUpGain, 0.0);
    }
}

// In-range values at which the model itself swung without end: a high intersection frequency with a
// large intersection gain (the plate and coupling pair turned unstable), and a drive far beyond the
// bias (the plate drop went below zero). The stage stays finite without the restart that catches
// non-finite states.
TEST_F(TriodeTest, ExtremeValuesStayFinite) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, double>> values;
        double amplitude;
    };
    const std::vector<Case> cases = {
        {"intersection 22 kHz, +60 dB", {{"freq3", 22000.0}, {"gain3", 1000.0}}, 0.5},
        {"drive 1e5", {{"gbias", 7.0}, {"power", 400.0}}, 1e5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        for (const auto& [key, value] : c.values) defineParam("main.triode", key, {value});
        CModTriode2* triode = build({}, true);
        const Signal in = tone(c.amplitude, 200.0, 44100);
        run(triode, in, Signal(in.size(), 1.0));
        int nonFinite = 0;
        for (double v : recorder->channels[0]) nonFinite += !std::isfinite(v);
        EXPECT_EQ(nonFinite, 0);
        EXPECT_EQ(processEnv.counters.nonFiniteStates.load(), 0);
        EXPECT_LE(
            worker(triode)->state.feedback,
            kolmaTriodeFeedbackLimit(worker(triode)->state.plateCoef, worker(triode)->state.couplingCoef));
    }
}

// The workers of a group run two at a time, their calls together in the lanes of the kernels' faster
// forms. Every form gives the reference form's output (the fused AVX2 form within 1e-10 of the
// output's peak): two channels of a group, through a cross-fade (four workers: each fresh worker
// paired with the old one) and a reset.
TEST_F(TriodeTest, PairedWorkersGiveTheReferenceOutput) {
    const size_t n = 8192;
    const std::vector<Signal> in = {tone(4.0, 300.0, n), tone(6.0, 170.0, n)};
    std::vector<Signal> gains(2, Signal(n));
    for (size_t i = 0; i < n; ++i) {
        gains[0][i] = 0.3 + 0.7 * (0.5 + 0.5 * std::cos(double(i) * 0.002));
        gains[1][i] = std::min(1.0, 0.2 + double(i) / double(n));
    }
    std::vector<Signal> reference;
    for (KOLMAKernelForm f : kolmatest::availableKernelForms()) {
        SCOPED_TRACE(kolmaKernelFormName(f));
        kolmatest::ScopedKernelForm form(f);
        restart();
        CAudioParam* gbias = defineParam("main.triode", "gbias", {7.0});
        CModTriode2* triode = build({{"is-smooth-update", "true"}, {"xfade-length", "0.015"}}, true, 2);
        change(gbias, 0, 4.0, 2048);
        run(triode, in, gains, 256);
        ASSERT_EQ(triode->moduleEntries.count(), 2);
        triode->reset();
        run(triode, in, gains, 64);
        ASSERT_EQ(recorder->channels.size(), 2u);
        if (f == KOLMAKernelForm::reference) {
            reference = recorder->channels;
            continue;
        }
        for (int c = 0; c < 2; ++c) {
            const Signal& r = reference[size_t(c)];
            const Signal& y = recorder->channels[size_t(c)];
            if (f < KOLMAKernelForm::avx2) {
                EXPECT_EQ(kolmatest::firstBitDifference(r, y), -1) << c;
                continue;
            }
            ASSERT_EQ(y.size(), r.size());
            double peak = 0.0, worst = 0.0;
            for (size_t i = 0; i < r.size(); ++i) {
                peak = std::max(peak, std::fabs(r[i]));
                const double d = std::fabs(y[i] - r[i]);
                if (!(d <= worst)) worst = d;
            }
            EXPECT_GT(peak, 0.1) << c;
            EXPECT_LE(worst, 1e-10 * peak) << c;
        }
    }
}

} // namespace
} // namespace tml::processtest
