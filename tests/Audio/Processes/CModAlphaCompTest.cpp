#include "ModuleTestSupport.h"

#include "Audio/KOLMA/KOLMACompressorKernels.h"
#include "Audio/Processes/CModAlphaComp.h"
#include "Core/LogTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace tml::processtest {
namespace {

const std::vector<const char*> kCompParams = {"threshold", "ratio",    "knee",
                                              "inverse",   "downward", "threshold-shift"};

// A level of dBFS as a linear factor.
double fromDb(double db) {
    return std::pow(10.0, db / 20.0);
}

class AlphaCompTest : public ModuleTest {
protected:
    // A compressor fed by a host of one channel per level row, recorded; one block of the levels.
    struct Chain {
        HostInput* host;
        CModAlphaComp* comp;
        Recorder* recorder;
    };
    Chain chain(const std::vector<const char*>& params, const char* name, int channels = 1,
                std::vector<int32_t> groups = {}) {
        CAudioProcessDefBase* d = makeDef("audio:modAlphaComp", name, {}, params);
        Chain c{make<HostInput>(), create<CModAlphaComp>(d, name), make<Recorder>()};
        c.host->addLink(c.comp, 0, 0);
        c.comp->addLink(c.recorder, 0, 0);
        c.host->open(channels, 44100.0, 0, std::move(groups));
        return c;
    }
    void play(const Chain& c, const std::vector<Signal>& levels) {
        c.host->push(levels, 0, int32_t(levels[0].size()));
        c.comp->process();
        c.recorder->process();
    }
    const CModAlphaCompModule* module(const Chain& c, int entry = 0) const {
        return static_cast<const CModAlphaCompModule*>(c.comp->moduleEntries[entry]->module);
    }
    const CKOLMACompState& curve(const Chain& c, int entry = 0) const {
        return *static_cast<const CKOLMACompState*>(context->slotData(module(c, entry)->state));
    }
};

// Storages without values take the module's own constants (threshold 0, ratio value 1.0, knee 6,
// plain curve); so does a key the definition does not allocate, which is counted.
TEST_F(AlphaCompTest, UndefinedParametersTakeTheModulesFallbacks) {
    logtest::LogRecorder log;
    Chain plain = chain(kCompParams, "plain");
    defineParam("partial", "threshold", {-12.0});
    Chain partial = chain({"threshold"}, "partial");
    std::vector<int64_t> misses;
    for (const Chain* c : {&plain, &partial}) {
        const int64_t before = processEnv.counters.missingModuleParams.load();
        play(*c, {{fromDb(-20.0), fromDb(0.0), fromDb(12.0)}});
        misses.push_back(processEnv.counters.missingModuleParams.load() - before);
    }

    EXPECT_EQ(curve(plain).threshold, 0.0);
    EXPECT_EQ(curve(partial).threshold, -12.0);
    for (const Chain* c : {&plain, &partial}) {
        EXPECT_EQ(curve(*c).ratioFactor, 1.0);
        EXPECT_EQ(curve(*c).kneeWidth, 6.0);
        EXPECT_EQ(curve(*c).slope, 0.9999 - 1.0);
        EXPECT_EQ(module(*c)->curveKernel, &KOLMA_alphacomp);
    }
    // Ratio value 1.0 still has the slope of 0.9999: -0.0001 dB per dB above the knee.
    const Signal& out = plain.recorder->channels[0];
    EXPECT_EQ(out[0], 1.0);
    EXPECT_NEAR(out[2], fromDb(-0.0001 * 12.0), 1e-12);
    EXPECT_NEAR(partial.recorder->channels[0][2], fromDb(-0.0001 * 24.0), 1e-12);
    // The five keys the partial definition does not allocate are counted, not logged: modules
    // register on the audio thread.
    EXPECT_EQ(misses, (std::vector<int64_t>{0, 5}));
    EXPECT_FALSE(log.contains("regModuleParam"));
}

// Threshold -12 dB, ratio 2:1, knee 6 dB through each curve kernel.
TEST_F(AlphaCompTest, InverseAndDownwardChooseTheCurve) {
    const double knee = -0.3591777688704152; // the arc at the threshold
    struct Case {
        double inverse, downward, shift;
        const CKOLMAKernelDesc* kernel;
        std::vector<double> levels, gainsDb;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, &KOLMA_alphacomp, {-20, -12, -9, 0}, {0, knee, -1.5, -6}},
        {1, 0, 0, &KOLMA_alphacompe, {-20, -12, -9, 0}, {0, -knee, 1.5, 6}},
        {0, 1, 0, &KOLMA_alphacompd, {-3, -12, -21, -32}, {0, knee, -4.5, -10}},
        {1, 1, 0, &KOLMA_alphacompde, {-3, -12, -21, -32}, {0, -knee, 4.5, 10}},
        // Values from 0.5 count as on; a shift of 6 dB moves the threshold to -6 dB.
        {0.4, 0.49, 6, &KOLMA_alphacomp, {-14, -6, -3, 6}, {0, knee, -1.5, -6}},
        {0.5, 0.7, 0, &KOLMA_alphacompde, {-3, -12, -21, -32}, {0, -knee, 4.5, 10}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const std::string name = "comp" + std::to_string(i);
        const double values[] = {-12.0, 0.5, 6.0, c.inverse, c.downward, c.shift};
        for (size_t k = 0; k < kCompParams.size(); ++k)
            defineParam(name.c_str(), kCompParams[k], {values[k]});
        Chain ch = chain(kCompParams, name.c_str());
        Signal levels;
        for (double db : c.levels) levels.push_back(fromDb(db));
        play(ch, {levels});
        EXPECT_EQ(module(ch)->curveKernel, c.kernel);
        const Signal& out = ch.recorder->channels[0];
        ASSERT_EQ(out.size(), levels.size());
        for (size_t s = 0; s < levels.size(); ++s) EXPECT_NEAR(out[s], fromDb(c.gainsDb[s]), 1e-12) << s;
    }
}

// One worker per channel reads its group's row; a change of group 1 sets up its worker in place, so
// its curve changes exactly at the block where the change is applied.
TEST_F(AlphaCompTest, GroupChangesSetUpTheirWorkerInPlace) {
    CAudioParam* threshold = defineParam("groups", "threshold", {-12.0, -24.0});
    defineParam("groups", "ratio", {0.5, 0.5});
    defineParam("groups", "knee", {0.0, 0.0});
    Chain c = chain(kCompParams, "groups", 2, {0, 1});
    const Signal level(64, 1.0);
    play(c, {level, level});
    ASSERT_EQ(c.comp->moduleEntries.count(), 2);
    change(threshold, 1, -6.0, 64);
    play(c, {level, level});
    play(c, {level, level});
    EXPECT_TRUE(c.comp->fadingEntries.isEmpty());
    const Signal& left = c.recorder->channels[0];
    const Signal& right = c.recorder->channels[1];
    ASSERT_EQ(right.size(), 192u);
    for (size_t i = 0; i < right.size(); ++i) {
        ASSERT_NEAR(left[i], fromDb(-6.0), 1e-12) << i;
        ASSERT_NEAR(right[i], fromDb(i < 64 ? -12.0 : -3.0), 1e-12) << i;
    }
}

} // namespace
} // namespace tml::processtest
