#include "ModuleTestSupport.h"

#include "Audio/KOLMA/KOLMACompressorKernels.h"
#include "Audio/Processes/CModAlphaEnv.h"

#include <cstring>
#include <string>
#include <vector>

namespace tml::processtest {
namespace {

const std::vector<const char*> kEnvParams = {"attack",  "release", "attackmode", "releasemode",
                                             "inverse", "minrate", "punch",      "feedback"};

class AlphaEnvTest : public ModuleTest {
protected:
    struct Chain {
        HostInput* host;
        HostInput* key; // feeds input port 1 when linked
        CModAlphaEnv* env;
        Recorder* recorder;
    };
    // An envelope follower of one channel, its parameters defined with these values (the
    // description's defaults unless given), optionally with a second input on port 1.
    Chain chain(const std::string& name, std::vector<double> values = {0.01, 0.25, 1, 1, 1, 0.2, 1.0, 0},
                bool second = false, double rate = 44100.0) {
        for (size_t k = 0; k < values.size(); ++k) defineParam(name.c_str(), kEnvParams[k], {values[k]});
        CAudioProcessDefBase* d =
            makeDef("audio:modAlphaEnv", name.c_str(), {{"xfade-length", "0.015"}}, kEnvParams);
        Chain c{make<HostInput>(), make<HostInput>(), create<CModAlphaEnv>(d, name.c_str()),
                make<Recorder>()};
        c.host->addLink(c.env, 0, 0);
        if (second) c.key->addLink(c.env, 1, 0);
        c.env->addLink(c.recorder, 0, 0);
        c.host->open(1, rate);
        if (second) c.key->open(1, rate);
        return c;
    }
    // Blocks of up to 512 samples of the gain (and the second input when linked).
    void play(const Chain& c, const Signal& gain, const Signal& second = {}) {
        const std::vector<Signal> gains{gain};
        const std::vector<Signal> seconds{second};
        for (size_t at = 0; at < gain.size(); at += 512) {
            const int32_t n = int32_t(std::min<size_t>(512, gain.size() - at));
            c.host->push(gains, at, n);
            if (!second.empty()) c.key->push(seconds, at, n);
            c.env->process();
            c.recorder->process();
        }
    }
    const CModAlphaEnvModule* module(const Chain& c) const {
        return static_cast<const CModAlphaEnvModule*>(c.env->moduleEntries[0]->module);
    }
    const CKOLMAEnvState& state(const Chain& c) const {
        return *static_cast<const CKOLMAEnvState*>(context->slotData(module(c)->state));
    }
};

// Storages without values take the module's constants: 10 ms, 250 ms (stored halved by the
// initialiser), Normal modes, inverse off, minimum rate 0.2, punch 1, no feedback; the plain law
// starts from 0.
TEST_F(AlphaEnvTest, UndefinedParametersTakeTheModulesFallbacks) {
    Chain c = chain("fallback", {});
    play(c, Signal(64, 1.0));
    const CKOLMAEnvState& s = state(c);
    EXPECT_EQ(s.attackTime, 0.005);
    EXPECT_EQ(s.releaseTime, 0.125);
    EXPECT_EQ(s.attackMode, 1);
    EXPECT_EQ(s.releaseMode, 1);
    EXPECT_EQ(s.isInverted, 0);
    EXPECT_EQ(s.minRate, 0.2);
    EXPECT_EQ(s.punch, 1.0);
    EXPECT_EQ(s.isRelative, 0);
    EXPECT_EQ(module(c)->envelopeKernel, &KOLMA_alphaenv);
    const Signal& out = c.recorder->channels[0];
    EXPECT_GT(out[0], 0.0);
    EXPECT_LT(out[0], 0.01);
    EXPECT_GT(out[63], out[0]);
}

// Modes are rounded halves away from zero.
TEST_F(AlphaEnvTest, ModesAreRounded) {
    Chain c = chain("modes", {0.01, 0.25, 0.5, 1.49, 0, 0.2, 1.0, 0.5});
    play(c, Signal(8, 1.0));
    EXPECT_EQ(state(c).attackMode, 1);
    EXPECT_EQ(state(c).releaseMode, 1);
    EXPECT_EQ(state(c).isRelative, 1);
}

// With inverse on the follower runs the second inverse law only when port 1 carries its channel;
// that input is found at the fresh set-up and kept through later parameter changes. Inverse off
// ignores port 1.
TEST_F(AlphaEnvTest, PortOneSelectsTheSecondInverseLaw) {
    Chain alone = chain("alone", {0.01, 0.02, 1, 1, 1, 0.2, 1.0, 0});
    Chain keyed = chain("keyed", {0.01, 0.02, 1, 1, 1, 0.2, 1.0, 0}, true);
    Chain plain = chain("plain", {0.01, 0.02, 1, 1, 0, 0.2, 1.0, 0}, true);
    // Attack towards 0.5, then the gain returns to 1 while the second input stays below the first
    // stage: the keyed follower holds, the other releases.
    Signal gain(4096, 0.5);
    gain.insert(gain.end(), 4096, 1.0);
    const Signal low(gain.size(), 0.25);
    play(alone, gain);
    play(keyed, gain, low);
    play(plain, gain, low);
    EXPECT_EQ(module(alone)->envelopeKernel, &KOLMA_alphaenvinv);
    EXPECT_EQ(module(alone)->secondInput, nullptr);
    EXPECT_EQ(module(keyed)->envelopeKernel, &KOLMA_alphaenvinv2);
    EXPECT_NE(module(keyed)->secondInput, nullptr);
    EXPECT_EQ(module(plain)->envelopeKernel, &KOLMA_alphaenv);
    const double held = keyed.recorder->channels[0].back();
    const double released = alone.recorder->channels[0].back();
    EXPECT_NEAR(keyed.recorder->channels[0][4095], 0.5, 0.01);
    EXPECT_NEAR(held, 0.5, 0.01);
    EXPECT_GT(released, 0.99);

    CAudioParam* attack = paramOf("keyed", "attack");
    CAudioBlock** found = module(keyed)->secondInput;
    change(attack, 0, 0.02, 8192);
    play(keyed, Signal(512, 1.0), Signal(512, 0.25));
    EXPECT_EQ(state(keyed).attackTime, 0.01);
    EXPECT_EQ(module(keyed)->envelopeKernel, &KOLMA_alphaenvinv2);
    EXPECT_EQ(module(keyed)->secondInput, found);
}

// A parameter change while the gain releases carries the stages into the new state: no step back
// to 1, and the new release time acts from the block where it is applied.
TEST_F(AlphaEnvTest, AParameterChangeContinuesTheEnvelope) {
    Chain c = chain("cont");
    Signal gain(2048, 0.5);
    gain.insert(gain.end(), 2048, 1.0);
    play(c, gain);
    const KOLMAHandle before = module(c)->state;
    change(paramOf("cont", "release"), 0, 0.025, 4096);
    play(c, Signal(2048, 1.0));
    EXPECT_NE(module(c)->state, before);
    EXPECT_EQ(state(c).releaseTime, 0.0125);
    const Signal& out = c.recorder->channels[0];
    ASSERT_EQ(out.size(), 6144u);
    EXPECT_LT(out[4096], 0.9);
    EXPECT_LT(std::abs(out[4096] - out[4095]), 0.01);
    // Ten times faster: the 256 samples after the change rise far more than the 256 before.
    EXPECT_GT(out[4096 + 256] - out[4096], 3.0 * (out[4096] - out[4096 - 256]));
}

// Turning the feedback law on or off in place carries the gain over. The feedback law's stages hold
// the square root of the plain law's, so the plain stages taken over as they were once set a gain
// of 0.01 to 0.0001 on the next sample, and with a short release and a long attack the law then
// overshot to hundreds of times the input (a gain far above 1).
TEST_F(AlphaEnvTest, SwitchingTheFeedbackLawContinuesTheGain) {
    // Settled at 0.01 with a fast attack; then attack 200 ms, release 1 ms and feedback on.
    Chain c = chain("law", {0.00001, 0.001, 1, 1, 1, 0.2, 1.0, 0});
    play(c, Signal(44100, 0.01));
    change(paramOf("law", "attack"), 0, 0.2, 44100);
    change(paramOf("law", "feedback"), 0, 1.0, 44100);
    play(c, Signal(8192, 0.01));
    change(paramOf("law", "feedback"), 0, 0.0, 44100 + 8192);
    play(c, Signal(8192, 0.01));
    const Signal& out = c.recorder->channels[0];
    ASSERT_EQ(out.size(), size_t(44100 + 2 * 8192));
    for (size_t i = 44100 - 1; i < out.size(); ++i) ASSERT_NEAR(out[i], 0.01, 1e-4) << i;
}

// The process reset returns the stages and the last output to 1 (inverse on) and keeps the
// coefficients and the state record.
TEST_F(AlphaEnvTest, ResetReturnsTheEnvelopeToOne) {
    Chain c = chain("reset");
    play(c, Signal(2048, 0.5));
    ASSERT_LT(c.recorder->channels[0].back(), 0.6);
    const KOLMAHandle handle = module(c)->state;
    double coefficients[4][2];
    std::memcpy(coefficients, state(c).stageCoef, sizeof(coefficients));
    c.env->reset();
    EXPECT_EQ(module(c)->state, handle);
    EXPECT_EQ(state(c).output, 1.0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(state(c).stage[k], 1.0);
    EXPECT_EQ(std::memcmp(coefficients, state(c).stageCoef, sizeof(coefficients)), 0);
    play(c, Signal(512, 1.0));
    const Signal& out = c.recorder->channels[0];
    for (size_t i = 2048; i < out.size(); ++i) ASSERT_EQ(out[i], 1.0) << i;
}

// The time at which a falling (or rising) output first passes a level, interpolated between
// samples, in seconds from sample start.
double crossing(const Signal& out, size_t start, double level, double rate, bool falling) {
    for (size_t i = start + 1; i < out.size(); ++i) {
        const bool passed = falling ? out[i] <= level : out[i] >= level;
        if (!passed) continue;
        const double fraction = (level - out[i - 1]) / (out[i] - out[i - 1]);
        return (double(i - 1 - start) + fraction + 1.0) / rate;
    }
    return -1.0;
}

// The follower's 63 % and 90 % times of a step down (attack, inverse law) and back up (release)
// are the same at 44.1 kHz and at four times that rate: within 0.5 % from 10 ms on; at 1 ms, where
// the fastest stage's coefficient comes from an angle of more than 1 radian per sample at 44.1 kHz,
// within 1.5 % (the 90 % attack time differs by 1.3 %). Sample n of a step response counts as time
// (n + 1) / rate, as for a one-pole step response 1 - (1 - a)^(n + 1).
TEST_F(AlphaEnvTest, StepTimesDoNotDependOnTheRate) {
    struct Case {
        double attack, release, tolerance;
    };
    int index = 0;
    for (const Case& t : {Case{0.001, 0.01, 0.015}, Case{0.01, 0.25, 0.005}, Case{0.1, 1.0, 0.005}}) {
        SCOPED_TRACE(t.attack);
        double times[2][4] = {};
        for (int r = 0; r < 2; ++r) {
            const double rate = r == 0 ? 44100.0 : 176400.0;
            const std::string name = "rate" + std::to_string(index++);
            Chain c = chain(name, {t.attack, t.release, 1, 1, 1, 0.2, 1.0, 0}, false, rate);
            const size_t down = size_t(rate * (0.1 + 20.0 * t.attack));
            const size_t up = size_t(rate * 8.0 * t.release);
            Signal gain(down, 0.5);
            gain.insert(gain.end(), up, 1.0);
            play(c, gain);
            const Signal& out = c.recorder->channels[0];
            ASSERT_EQ(out.size(), gain.size());
            const double settled = out[down - 1];
            ASSERT_NEAR(settled, 0.5, 1e-3);
            times[r][0] = crossing(out, 0, 1.0 - 0.63 * 0.5, rate, true);
            times[r][1] = crossing(out, 0, 1.0 - 0.9 * 0.5, rate, true);
            times[r][2] = crossing(out, down, settled + 0.63 * (1.0 - settled), rate, false);
            times[r][3] = crossing(out, down, settled + 0.9 * (1.0 - settled), rate, false);
        }
        for (int m = 0; m < 4; ++m) {
            SCOPED_TRACE(m);
            ASSERT_GT(times[0][m], 0.0);
            EXPECT_NEAR(times[1][m] / times[0][m], 1.0, t.tolerance)
                << times[0][m] << " s at 1x, " << times[1][m] << " s at 4x";
        }
    }
}

} // namespace
} // namespace tml::processtest
