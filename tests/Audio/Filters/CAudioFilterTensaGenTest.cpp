// The Tensa generator: the reference magnitudes and coefficients of its six designs, its special
// cases and what it refuses.
#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterTensaGen.h"
#include "Audio/KOLMA/CKOLMAFilterWorkspace.h"

using namespace tml;
using namespace tml::filtertest;

namespace {

constexpr double kTensaFs = 48000.0;

class TensaGenTest : public FilterTest {
protected:
    const CAudioFilterGen& tensa(int type) {
        const std::string t = std::to_string(type);
        return make<CAudioFilterTensaGen>("audio:fltgen-tensa", {{"type", t.c_str()}});
    }
    // |H| of the single stage of a design at the given frequencies.
    std::vector<double> gains(int type, const Values& values, std::initializer_list<double> frequencies) {
        const Stages stages = generate(tensa(type), kTensaFs, values);
        EXPECT_EQ(stages->stages.count(), 1);
        std::vector<double> out;
        if (stages->stages.count() != 1) return out;
        for (double f : frequencies) out.push_back(biquadGain(*stages->stages[0], f, kTensaFs));
        return out;
    }
};

void expectGains(const std::vector<double>& got, const std::vector<double>& want, double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "probe " << i;
}

} // namespace

TEST_F(TensaGenTest, DesignsMeetTheReferenceMagnitudes) {
    // f = 1000 Hz, G = 2, N = 1 octave: band edges at f·2^(±0.5).
    const double f = 1000.0, lo = f / std::sqrt(2.0), hi = f * std::sqrt(2.0);
    const Values values = Values::fgb(f, 2.0, 1.0);
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        expectGains(gains(type, values, {0.0, f, kTensaFs / 2}), {1.0, 2.0, 1.0007}, 5e-5);
    }
    expectGains(gains(0, values, {lo, hi}), {1.414, 1.414}, 0.01);
    expectGains(gains(2, values, {lo, hi}), {1.414, 1.414}, 0.01);
    expectGains(gains(1, values, {lo, hi}), {1.46, 1.46}, 0.01);
    expectGains(gains(3, values, {0.0, f, kTensaFs / 2}), {0.0, 2.0, 0.0590}, 5e-5);
    expectGains(gains(3, values, {lo, hi}), {1.414, 1.414}, 0.01);
    expectGains(gains(4, values, {0.0, f}), {0.0, 1.0}, 5e-5);
    expectGains(gains(4, values, {lo, hi}), {0.74, 0.74}, 0.01);
    expectGains(gains(5, values, {0.0, f}), {0.0, 1.0}, 5e-5);
    expectGains(gains(5, values, {lo, hi}), {0.707, 0.707}, 0.005);

    // f = 3000 Hz, G = 0.25, N = 2: the peaking designs meet at half the sample rate.
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        expectGains(gains(type, Values::fgb(3000.0, 0.25, 2.0), {3000.0, kTensaFs / 2}), {0.25, 0.9387},
                    5e-5);
    }
}

TEST_F(TensaGenTest, DesignBCoefficientsMatchTheReference) {
    const Stages stages = generate(tensa(1), kTensaFs, Values::fgb(1000.0, 2.0, 1.0), kernelContext());
    const std::vector<double> k = coefficientsOf(*stages);
    const std::vector<double> want = {1.0354275461, -1.9151432107, 0.8962269215, -1.9138884146, 0.9303996715};
    ASSERT_EQ(k.size(), want.size());
    for (size_t i = 0; i < k.size(); ++i) EXPECT_NEAR(k[i], want[i], 1e-10) << i;
    // Every Tensa stage runs on the general biquad kernels.
    bool created = true;
    EXPECT_EQ(stages->stages[0]->kernelSet,
              CKOLMAFilterWorkspace::getKernelSet(kernelContext(), 11, created));
    EXPECT_FALSE(created);
}

TEST_F(TensaGenTest, SpecialCases) {
    // Unit gain would divide by zero: the peaking designs peak at 0.999 instead.
    for (int type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        expectGains(gains(type, Values::fgb(1000.0, 1.0, 1.0), {0.0, 1000.0}), {1.0, 0.999}, 2e-6);
    }
    // At exactly Fs/4 the B designs move V and D down by 1 %, so the peak sits just below f.
    for (int type : {1, 4}) {
        SCOPED_TRACE(type);
        const std::vector<double> g = gains(type, Values::fgb(12000.0, 2.0, 1.0), {11880.0, 12000.0});
        EXPECT_GT(g[0], g[1]);
    }
    // Above half the rate nothing; at half the rate every design is finite (the A designs cap the
    // frequency at 0.49·Fs).
    for (int type = 0; type < CAudioFilterTensaGen::kTypeCount; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(generate(tensa(type), kTensaFs, Values::fgb(30000.0, 2.0, 1.0))->stages.count(), 0);
        EXPECT_EQ(generate(tensa(type), kTensaFs, {{"freq", 1000.0}, {"gain", 2.0}})->stages.count(), 0);
    }
    for (int type : {0, 3}) {
        const std::vector<double> k =
            coefficientsOf(*generate(tensa(type), kTensaFs, Values::fgb(24000.0, 2.0, 1.0)));
        ASSERT_EQ(k.size(), 5u);
        for (double c : k) EXPECT_TRUE(std::isfinite(c)) << type;
    }
}

TEST_F(TensaGenTest, ATypeOutsideTheTableFailsCreation) {
    EXPECT_EQ(create(shared, "audio:fltgen-tensa", "bad", {{"type", "6"}}),
              "Invalid filter type '6' specified.");
    EXPECT_EQ(create(shared, "audio:fltgen-tensa", "bad", {{"type", "-1"}}),
              "Invalid filter type '-1' specified.");
    EXPECT_EQ(find<CAudioFilterTensaGen>("audio.flt.bp2_tensaA").type(), 3);
    EXPECT_EQ(make<CAudioFilterTensaGen>("audio:fltgen-tensa", {}).type(), 0);
}
