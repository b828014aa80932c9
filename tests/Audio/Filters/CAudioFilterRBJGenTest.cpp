// The RBJ generator: the cookbook designs checked by their defining properties, its bandwidth
// forms, what it refuses, and a design at half the sample rate.
#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/KOLMA/CKOLMAFilterWorkspace.h"

using namespace tml;
using namespace tml::filtertest;

namespace {

constexpr double kRbjFs = 48000.0;

double dB(double gain) {
    return 20.0 * std::log10(gain);
}

class RBJGenTest : public FilterTest {
protected:
    const CAudioFilterGen& rbj(int type, bool isQ = true, bool isType2 = false, bool isInverted = false) {
        const std::string t = std::to_string(type);
        return make<CAudioFilterRBJGen>("audio:fltgen-rbj", {{"type", t.c_str()},
                                                             {"is-q", isQ ? "true" : "false"},
                                                             {"is-type2", isType2 ? "true" : "false"},
                                                             {"is-inverted", isInverted ? "true" : "false"}});
    }
    // The one stage of a design; fails the test when there is not exactly one.
    const CAudioFilterStage& stageOf(const Stages& stages) {
        EXPECT_EQ(stages->stages.count(), 1);
        if (stages->stages.count() != 1) throw std::runtime_error("no stage");
        return *stages->stages[0];
    }
};

} // namespace

TEST_F(RBJGenTest, EachTypeHasItsDefiningResponse) {
    const double f0 = 1000.0, Q = 0.7071;
    struct Probe {
        double f;
        double gain;
    };
    struct Case {
        int type;
        double G;
        std::vector<Probe> probes;
    };
    const double nyq = kRbjFs / 2;
    const Case cases[] = {
        {0, 1.0, {{0.0, 1.0}, {f0, std::pow(10.0, -3.0103 / 20.0)}, {nyq, 0.0}}}, // low-pass, -3.01 dB at f0
        {1, 1.0, {{0.0, 0.0}, {f0, std::pow(10.0, -3.0103 / 20.0)}, {nyq, 1.0}}}, // high-pass
        {2, 1.0, {{0.0, 0.0}, {f0, 1.0}, {nyq, 0.0}}},                            // band-pass, 0 dB peak
        {3, 1.0, {{0.0, 0.0}, {f0, Q}, {nyq, 0.0}}},                              // band-pass, peak gain Q
        {4, 1.0, {{0.0, 1.0}, {f0, 0.0}, {nyq, 1.0}}},                            // notch: a zero at f0
        {5, 1.0, {{0.0, 1.0}, {300.0, 1.0}, {f0, 1.0}, {5000.0, 1.0}, {nyq, 1.0}}}, // all-pass
        {6, 4.0, {{0.0, 1.0}, {f0, 4.0}, {nyq, 1.0}}},                              // peaking: G at f0
        {6, 0.25, {{0.0, 1.0}, {f0, 0.25}, {nyq, 1.0}}},
        {7, 4.0, {{0.0, 4.0}, {f0, 2.0}, {nyq, 1.0}}}, // low shelf: G below, √G at f0, 1 above
        {7, 0.25, {{0.0, 0.25}, {f0, 0.5}, {nyq, 1.0}}},
        {8, 4.0, {{0.0, 1.0}, {f0, 2.0}, {nyq, 4.0}}}, // high shelf
        {8, 0.25, {{0.0, 1.0}, {f0, 0.5}, {nyq, 0.25}}},
        {10, 1.0, {{0.0, 1.0}, {f0, 2.0 * Q}, {nyq, 1.0}}}, // unity at 0 Hz, -1 at Nyquist, 2Q at f0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " G " + std::to_string(c.G));
        const Stages stages = generate(rbj(c.type), kRbjFs, Values::fgb(f0, c.G, Q));
        const CAudioFilterStage& stage = stageOf(stages);
        for (const Probe& p : c.probes)
            EXPECT_NEAR(biquadGain(stage, p.f, kRbjFs), p.gain, 2e-5) << "at " << p.f;
    }
    // Type 10 is -1 (not +1) at half the sample rate; the low-pass is -3.01 dB at f0 to 0.01 dB.
    EXPECT_NEAR(
        biquadResponse(stageOf(generate(rbj(10), kRbjFs, Values::fgb(f0, 1.0, Q))), nyq, kRbjFs).real(), -1.0,
        1e-12);
    EXPECT_NEAR(dB(biquadGain(stageOf(generate(rbj(0), kRbjFs, Values::fgb(f0, 1.0, 0.7071))), f0, kRbjFs)),
                -3.01, 0.005);
    // Type 9 is an all-pass with its poles at radius "bw" and angle ω0.
    const Stages radius = generate(rbj(9), kRbjFs, Values::fgb(f0, 1.0, 0.9));
    for (double f : {0.0, 500.0, f0, 7000.0, nyq})
        EXPECT_NEAR(biquadGain(stageOf(radius), f, kRbjFs), 1.0, 1e-12);
    EXPECT_NEAR(stageOf(radius).a[1], 0.81, 1e-15);
}

TEST_F(RBJGenTest, BandwidthFormsFollowTheirFormulas) {
    const double f = 1000.0, B = 1.0;
    const double w0 = 2.0 * M_PI * f / kRbjFs, s = std::sin(w0), c = std::cos(w0);
    auto lowPass = [&](double alpha) {
        return std::vector<double>{(1 - c) / 2 / (1 + alpha), (1 - c) / (1 + alpha),
                                   (1 - c) / 2 / (1 + alpha), -2 * c / (1 + alpha),
                                   (1 - alpha) / (1 + alpha)};
    };
    auto expectNear = [](const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-14) << i;
    };
    // The octave form corrects for the warping by ω0 / sin ω0; the second form does not; a Q gives
    // α = s / 2Q.
    expectNear(coefficientsOf(*generate(rbj(0, false), kRbjFs, Values::fgb(f, 1.0, B))),
               lowPass(s * std::sinh(0.5 * std::log(2.0) * B * w0 / s)));
    expectNear(coefficientsOf(*generate(rbj(0, false, true), kRbjFs, Values::fgb(f, 1.0, B))),
               lowPass(s * std::sinh(0.5 * std::log(2.0) * B)));
    expectNear(coefficientsOf(*generate(rbj(0, true), kRbjFs, Values::fgb(f, 1.0, 0.7071))),
               lowPass(s / 1.4142));

    // Inverted: the numerator negated, the denominator kept.
    const std::vector<double> plain =
        coefficientsOf(*generate(rbj(1, false), kRbjFs, Values::fgb(f, 1.0, B)));
    const std::vector<double> inverted =
        coefficientsOf(*generate(rbj(1, false, false, true), kRbjFs, Values::fgb(f, 1.0, B)));
    EXPECT_EQ(inverted, (std::vector<double>{-plain[0], -plain[1], -plain[2], plain[3], plain[4]}));

    // Peaking and shelves at unity gain are unity stages.
    for (int type : {6, 7, 8}) {
        for (bool type2 : {false, true}) {
            const std::vector<double> k =
                coefficientsOf(*generate(rbj(type, false, type2), kRbjFs, Values::fgb(f, 1.0, 2.0)));
            EXPECT_NEAR(k[0], 1.0, 1e-15) << type;
            EXPECT_NEAR(k[1], k[3], 1e-15) << type;
            EXPECT_NEAR(k[2], k[4], 1e-15) << type;
        }
    }
}

TEST_F(RBJGenTest, StagesRunOnTheKernelsOfTheirKind) {
    // Kinds: low-pass 1, high-pass 2, band-pass 3 (both), notch 4, every other type general.
    const int kinds[CAudioFilterRBJGen::kTypeCount] = {1, 2, 3, 3, 4, 0, 0, 0, 0, 0, 0};
    for (int type = 0; type < CAudioFilterRBJGen::kTypeCount; ++type) {
        SCOPED_TRACE(type);
        const Values values = Values::fgb(2000.0, 2.0, 0.8);
        const Stages stages = generate(rbj(type), kRbjFs, values, kernelContext());
        bool created = true;
        const CKOLMAFilterKernelSet* set =
            CKOLMAFilterWorkspace::getKernelSet(kernelContext(), 11 + kinds[type], created);
        EXPECT_FALSE(created);
        EXPECT_EQ(stageOf(stages).kernelSet, set);
        // Without a context: the same coefficients, no kernel set.
        const Stages alone = generate(rbj(type), kRbjFs, values);
        EXPECT_EQ(stageOf(alone).kernelSet, nullptr);
        EXPECT_EQ(coefficientsOf(*alone), coefficientsOf(*stages));
        // The special kernels rely on the shape of their numerators.
        const CAudioFilterStage& s = stageOf(stages);
        if (kinds[type] == 1) {
            EXPECT_TRUE(s.b[1] == 2 * s.b[0] && s.b[2] == s.b[0]);
        }
        if (kinds[type] == 2) {
            EXPECT_TRUE(s.b[1] == -2 * s.b[0] && s.b[2] == s.b[0]);
        }
        if (kinds[type] == 3) {
            EXPECT_TRUE(s.b[1] == 0.0 && s.b[2] == -s.b[0]);
        }
        if (kinds[type] == 4) {
            EXPECT_TRUE(s.b[2] == s.b[0]);
        }
    }
}

TEST_F(RBJGenTest, AppendsNothingWithoutItsValuesOrAboveHalfTheRate) {
    const CAudioFilterGen& lowPass = gen("lp2_rbj");
    EXPECT_EQ(generate(lowPass, kRbjFs, Values::fgb(30000.0, 1.0, 1.0))->stages.count(), 0);
    EXPECT_EQ(generate(lowPass, kRbjFs, Values::fgb(24000.0, 1.0, 1.0))->stages.count(), 1);
    EXPECT_EQ(generate(lowPass, kRbjFs, {{"freq", 1000.0}, {"bw", 1.0}})->stages.count(), 0);
    EXPECT_EQ(generate(lowPass, kRbjFs, {{"freq", 1000.0}, {"gain", 1.0}})->stages.count(), 0);
    EXPECT_EQ(generate(lowPass, kRbjFs, {{"gain", 1.0}, {"bw", 1.0}})->stages.count(), 0);
    // A name whose index lies outside the values counts as missing.
    Values outside = Values::fgb(1000.0, 1.0, 1.0);
    outside.index.findOrInsert(CString("bw"))->value() = 3;
    EXPECT_EQ(generate(lowPass, kRbjFs, outside)->stages.count(), 0);
    outside.index.findOrInsert(CString("bw"))->value() = -1;
    EXPECT_EQ(generate(lowPass, kRbjFs, outside)->stages.count(), 0);
    // The values may come in any order.
    EXPECT_EQ(coefficientsOf(*generate(lowPass, kRbjFs, {{"bw", 1.0}, {"freq", 1000.0}, {"gain", 1.0}})),
              coefficientsOf(*generate(lowPass, kRbjFs, Values::fgb(1000.0, 1.0, 1.0))));
}

TEST_F(RBJGenTest, ADesignAtHalfTheRateHasFiniteCoefficients) {
    // At f = Fs/2 sin ω0 vanishes: the octave form would divide by it and give NaN, and the other
    // forms would put both poles on the unit circle. The design runs at 0.49·Fs instead.
    for (int type = 0; type < CAudioFilterRBJGen::kTypeCount; ++type) {
        for (int form = 0; form < 3; ++form) {
            for (double bw : {0.01, 1.0, 7.0}) {
                SCOPED_TRACE("type " + std::to_string(type) + " form " + std::to_string(form) + " bw " +
                             std::to_string(bw));
                const CAudioFilterGen& g = rbj(type, form == 1, form == 2);
                const double radius = type == 9 ? 0.5 : bw;
                const std::vector<double> atNyquist =
                    coefficientsOf(*generate(g, kRbjFs, Values::fgb(kRbjFs / 2, 2.0, radius)));
                ASSERT_EQ(atNyquist.size(), 5u);
                for (double k : atNyquist) EXPECT_TRUE(std::isfinite(k));
                EXPECT_EQ(atNyquist,
                          coefficientsOf(*generate(g, kRbjFs, Values::fgb(0.49 * kRbjFs, 2.0, radius))));
                // The poles stay off the unit circle except where the bandwidth form's α overflows
                // the double range (1 - α over 1 + α rounds to -1).
                if (form != 0 || bw < 7.0) {
                    EXPECT_LT(std::fabs(atNyquist[4]), 1.0);
                }
            }
        }
    }
}

TEST_F(RBJGenTest, ATypeOutsideTheTableFailsCreation) {
    EXPECT_EQ(create(shared, "audio:fltgen-rbj", "bad", {{"type", "11"}}),
              "Invalid filter type '11' specified.");
    EXPECT_EQ(create(shared, "audio:fltgen-rbj", "bad", {{"type", "-1"}}),
              "Invalid filter type '-1' specified.");
    CObject* object = nullptr;
    ASSERT_EQ(create(shared, "audio:fltgen-rbj", "text", {{"type", "high"}, {"is-q", "1"}}, &object), "");
    const auto* rbj = dynamic_cast<CAudioFilterRBJGen*>(object);
    EXPECT_EQ(rbj->type(), 0);
    EXPECT_TRUE(rbj->isQ());
    EXPECT_FALSE(rbj->isType2());
    const auto& fixture = find<CAudioFilterRBJGen>("audio.flt.hs_rbj2");
    EXPECT_EQ(fixture.type(), 8);
    EXPECT_TRUE(fixture.isType2());
    EXPECT_FALSE(fixture.isQ());
}
