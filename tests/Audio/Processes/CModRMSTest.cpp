#include "MeteringTestSupport.h"

#include "Audio/KOLMA/KOLMAMeterKernels.h"
#include "Audio/Processes/CModRMS.h"

#include <cmath>
#include <string>

namespace tml::processtest {
namespace {

// The one- or two-stage detector the module runs, sample by sample.
struct Detector {
    double c = 0.0;
    bool twoStage = false;
    double m1 = 0.0, m2 = 0.0;

    static double coefficient(double frequency, double rate) {
        const double b = 2.0 - std::cos(2.0 * M_PI * frequency / rate);
        return 1.0 - b + std::sqrt(b * b - 1.0);
    }
    double step(double x) {
        m1 += (x * x - m1) * c;
        if (!twoStage) return std::sqrt(m1) + 1e-15;
        m2 += (m1 - m2) * c;
        return std::sqrt(m2) + 1e-15;
    }
};

class RMSTest : public AnalysisModuleTest {
protected:
    // A detector process "name" with "freq" and "type" bound (defined with the values given, or
    // left without values when freq is negative), fed by a new host and read by a new recorder.
    CModRMS* detector(const char* name, double freq, double type,
                      const std::vector<std::pair<const char*, const char*>>& attributes = {}) {
        if (freq >= 0.0) {
            defineParam(name, "freq", {freq});
            defineParam(name, "type", {type});
        }
        CAudioProcessDefBase* d =
            makeDef("audio:modRMS", (std::string(name) + "-def").c_str(), attributes, {"freq", "type"});
        auto* process = create<CModRMS>(d, name);
        EXPECT_NE(process, nullptr);
        return process;
    }
    const CKOLMARmsState* stateOf(CModRMS* process, int entry = 0) {
        auto* module = static_cast<CModRMSModule*>(process->moduleEntries[entry]->module);
        return static_cast<const CKOLMARmsState*>(context->slotData(module->states[0]));
    }
};

TEST_F(RMSTest, CoefficientsFollowTheCutoffAndSilenceGivesTheFloor) {
    struct Case {
        const char* name;
        double freq;
        double coefficient;
    };
    for (const Case& c : {Case{"rms8000", 8000.0, 0.6439232}, Case{"rms100", 100.0, 0.0141463},
                          Case{"rmsBuiltIn", -1.0, 0.0141463}}) {
        SCOPED_TRACE(c.name);
        CModRMS* rms = detector(c.name, c.freq, 0.0);
        auto* host = make<HostInput>();
        auto* recorder = make<Recorder>();
        host->addLink(rms, 0, 0);
        rms->addLink(recorder, 0, 0);
        host->open(2);
        play(host, {Signal(64, 0.0), Signal(64, 0.0)}, 0, 64, {rms, recorder});
        ASSERT_EQ(rms->moduleEntries.count(), 2);
        const CKOLMARmsState* state = stateOf(rms);
        ASSERT_NE(state, nullptr);
        EXPECT_NEAR(state->smoothCoef, c.coefficient, 5e-8);
        ASSERT_EQ(recorder->channels.size(), 2u);
        for (const Signal& channel : recorder->channels) {
            ASSERT_EQ(channel.size(), 64u);
            for (double v : channel) ASSERT_EQ(v, 1e-15);
        }
    }
}

// A constant input: the one-stage output rises towards |a| + 1e-15 faster than the two-stage one;
// a reset restarts both from 0; a change of "type" alone switches the kernel at once and keeps the
// running value.
TEST_F(RMSTest, OutputsFollowTheDetectorAndRestartOnReset) {
    CModRMS* one = detector("one", 1000.0, 0.0);
    CModRMS* two = detector("two", 1000.0, 1.0);
    auto* host = make<HostInput>();
    auto* readOne = make<Recorder>();
    auto* readTwo = make<Recorder>();
    host->addLink(one, 0, 0);
    host->addLink(two, 0, 0);
    one->addLink(readOne, 0, 0);
    two->addLink(readTwo, 0, 0);
    host->open(1);
    const double a = -0.5;
    const Signal input(4096, a);
    Detector refOne{Detector::coefficient(1000.0, 44100.0), false};
    Detector refTwo{Detector::coefficient(1000.0, 44100.0), true};
    std::vector<double> expectOne, expectTwo;
    auto run = [&](size_t from, int32_t n) {
        play(host, {input}, from, n, {one, two, readOne, readTwo});
        for (int32_t i = 0; i < n; ++i) {
            expectOne.push_back(refOne.step(a));
            expectTwo.push_back(refTwo.step(a));
        }
    };
    for (size_t at = 0; at < 1024; at += 256) run(at, 256);
    one->reset();
    two->reset();
    refOne.m1 = refOne.m2 = refTwo.m1 = refTwo.m2 = 0.0;
    run(1024, 512);
    const Signal& gotOne = readOne->channels[0];
    const Signal& gotTwo = readTwo->channels[0];
    ASSERT_EQ(gotOne.size(), expectOne.size());
    for (size_t i = 0; i < gotOne.size(); ++i) {
        ASSERT_NEAR(gotOne[i], expectOne[i], 1e-12) << "sample " << i;
        ASSERT_NEAR(gotTwo[i], expectTwo[i], 1e-12) << "sample " << i;
    }
    EXPECT_NEAR(gotOne[1023], 0.5, 1e-9);
    EXPECT_LT(gotTwo[200], gotOne[200]);
    EXPECT_EQ(gotOne[1024], std::sqrt(a * a * refOne.c) + 1e-15); // restarted from 0

    // "type" changes in place: the second stage starts from its cleared value, the first keeps on.
    CAudioParam* type = paramOf("one.type");
    change(type, 0, 1.0, 1536);
    const double m1 = refOne.m1;
    run(1536, 64);
    EXPECT_TRUE(one->fadingEntries.isEmpty());
    refOne.twoStage = true;
    refOne.m1 = m1;
    Detector check = refOne;
    check.m2 = 0.0;
    EXPECT_NEAR(gotOne[1536], check.step(a), 1e-12);
}

// With the description's smooth update, a "freq" change cross-fades over 662 samples at 44.1 kHz
// from the old module (still at 8000 Hz) to a new one (at 100 Hz) that starts from 0.
TEST_F(RMSTest, AFrequencyChangeCrossFadesToAFreshModule) {
    CModRMS* rms = detector("modRMS", 8000.0, 0.0, {{"is-smooth-update", "true"}, {"xfade-length", "0.015"}});
    auto* host = make<HostInput>();
    auto* recorder = make<Recorder>();
    host->addLink(rms, 0, 0);
    rms->addLink(recorder, 0, 0);
    host->open(1);
    Signal input(2048);
    for (size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.05 * double(i));
    play(host, {input}, 0, 512, {rms, recorder});
    EXPECT_EQ(rms->xfadeSamples, 662);
    change(paramOf("modRMS.freq"), 0, 100.0, 512);
    for (size_t at = 512; at < 2048; at += 512) {
        play(host, {input}, at, 512, {rms, recorder});
        if (at == 512) {
            EXPECT_EQ(rms->fadingEntries.count(), 1);
        }
    }
    EXPECT_TRUE(rms->fadingEntries.isEmpty());
    EXPECT_EQ(rms->moduleList.count(), 1);

    Detector old{Detector::coefficient(8000.0, 44100.0), false};
    Detector fresh{Detector::coefficient(100.0, 44100.0), false};
    const Signal& got = recorder->channels[0];
    ASSERT_EQ(got.size(), input.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const double before = old.step(input[i]);
        double expected = before;
        if (i >= 512) {
            const double after = fresh.step(input[i]);
            const size_t k = i - 512;
            const double w = k < 662 ? 0.5 * std::cos(M_PI * double(k) / 662.0) : -0.5;
            expected = (0.5 - w) * after + (0.5 + w) * before;
        }
        ASSERT_NEAR(got[i], expected, 1e-9) << "sample " << i;
    }
}

} // namespace
} // namespace tml::processtest
