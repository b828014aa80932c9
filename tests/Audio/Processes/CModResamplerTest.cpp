#include "RateTestSupport.h"

#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModProcessSwitch.h"
#include "Audio/Processes/CModResampler.h"

namespace tml::processtest {
namespace {

using audiotest::utf8;

class ResamplerTest : public RateGraphTest {
protected:
    // The chain as "<kind><number>" per stage: I interpolator, D decimator, S steep and s soft
    // filter switch, - an empty place; the number is the one behind the stage's name.
    static std::string describe(const CModResampler* resampler) {
        std::string out;
        for (const CNamedObjectEntry* entry : resampler->stages) {
            const std::string name = utf8(entry->name);
            size_t digits = name.size();
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
            const CAudioProcessBase* p = entry->process;
            std::string kind = "-";
            if (dynamic_cast<const CModInterpolator*>(p))
                kind = "I";
            else if (dynamic_cast<const CModDecimator*>(p))
                kind = "D";
            else if (dynamic_cast<const CModProcessSwitch*>(p))
                kind = utf8(p->definition->fullName()).find("Steep") != std::string::npos ? "S" : "s";
            if (!out.empty()) out += " ";
            out += kind + name.substr(digits);
        }
        return out;
    }

    void build(bool steepMakesNoProcess = false) {
        resamplerDefs(Broken::None, steepMakesNoProcess);
        host = make<HostInput>();
        up = create<CModResampler>(resamplerDef("up", true), "modMain.modUpsampler");
        down = create<CModResampler>(resamplerDef("down", false), "modMain.modDownsampler");
        recorder = make<Recorder>();
        host->addLink(up, 0, 0);
        up->addLink(down, 0, 0);
        down->addLink(recorder, 0, 0);
        host->open(1);
    }
    // n samples of a ramp from first through host -> up -> down -> recorder; the slots pushed.
    std::vector<int32_t> run(int32_t n, double first) {
        Signal s(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) s[size_t(i)] = first + i;
        std::vector<int32_t> pushed;
        for (KOLMAHandle h : host->push({s}, 0, n)) pushed.push_back(kolmaSlotOf(h));
        up->process();
        down->process();
        recorder->process();
        return pushed;
    }

    HostInput* host = nullptr;
    CModResampler* up = nullptr;
    CModResampler* down = nullptr;
    Recorder* recorder = nullptr;
};

// The chain per "mode" and "host-mode": pairs are added and removed at the high-rate end, the
// pair next to the base rate uses the steep filter, names keep counting up; values are rounded
// half away from zero and stage counts outside 0 to 3 are held to that range.
TEST_F(ResamplerTest, TheChainFollowsTheOversamplingMode) {
    build();
    EXPECT_TRUE(up->isUpsampler);
    EXPECT_FALSE(down->isUpsampler);
    const std::vector<int32_t> pushed = run(32, 1.0);
    EXPECT_EQ(describe(up), "");
    EXPECT_EQ(recorder->slots, pushed); // 1x: the input blocks themselves
    EXPECT_EQ(recorder->sampleRate, 44100.0);

    struct Step {
        double mode;
        double hostMode;
        const char* up;
        const char* down;
        double rate;     // between the resamplers
        int32_t latency; // at the recorder
    };
    const Step steps[] = {
        {3, 0, "I0 S1 I2 s3", "s3 D2 S1 D0", 176400, 2},
        {4, 0, "I0 S1 I2 s3 I4 s5", "s5 D4 s3 D2 S1 D0", 352800, 3},
        {2, 0, "I0 S1", "S1 D0", 88200, 1},
        {0, 3, "I0 S1 I6 s7 I8 s9", "s9 D8 s7 D6 S1 D0", 352800, 3},
        {0, 0, "", "", 44100, 0},
        {2.4, 0, "I10 S11", "S11 D10", 88200, 1},
        {2.5, 0, "I10 S11 I12 s13", "s13 D12 S11 D10", 176400, 2},
        {7, 0, "I10 S11 I12 s13 I14 s15", "s15 D14 s13 D12 S11 D10", 352800, 3},
        {-3, 0, "", "", 44100, 0},
        {0, 9, "I16 S17 I18 s19 I20 s21", "s21 D20 s19 D18 S17 D16", 352800, 3},
        {0, -2, "", "", 44100, 0},
    };
    double at = 32;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mode);
        SCOPED_TRACE(step.hostMode);
        change(oversampling, step.mode, at / 44100.0);
        change(hostMode, step.hostMode, at / 44100.0);
        run(64, at + 1);
        at += 64;
        EXPECT_EQ(describe(up), step.up);
        EXPECT_EQ(describe(down), step.down);
        EXPECT_EQ(down->sampleRate, step.rate);
        EXPECT_EQ(recorder->sampleRate, 44100.0);
        EXPECT_EQ(recorder->inputLatency, step.latency);
    }
    EXPECT_EQ(up->created, 22);
}

// A factor change rebuilds the chain at the sample where it falls due: the new high-rate filter's
// first input is the change sample (twice interpolated), and the removed one saw exactly the
// samples before the next change.
TEST_F(ResamplerTest, AFactorChangeRebuildsAtItsSample) {
    resamplerDefs();
    host = make<HostInput>();
    up = create<CModResampler>(resamplerDef("up", true), "up");
    recorder = make<Recorder>();
    host->addLink(up, 0, 0);
    up->addLink(recorder, 0, 0);
    host->open(1);
    change(oversampling, 2.0, 0.0);
    change(oversampling, 3.0, 100 / 44100.0);
    change(oversampling, 2.0, 300 / 44100.0);
    Signal ramp(512);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = double(i + 1);
    host->push({ramp}, 0, 512);
    up->process();
    recorder->process();
    EXPECT_EQ(describe(up), "I0 S1");
    EXPECT_EQ(stageLog(), (std::vector<std::string>{"up.modFilter3.mod first=404 t=0.002267574 n=800"}));
    destroyAll();
    EXPECT_EQ(stageLog().back(), "up.modFilter1.mod first=2 t=0.000000000 n=1024");
}

// A stage that cannot be made leaves an empty place: the chain links around it, the pairs keep
// their places, and removal at the high-rate end takes the empty place in its turn.
TEST_F(ResamplerTest, AStageThatCannotBeMadeLeavesAPlaceTheChainLinksAround) {
    logtest::LogRecorder log;
    build(true);
    struct Step {
        double mode;
        const char* up;
        const char* down;
        double rate;
    };
    const Step steps[] = {
        {3, "I0 -1 I2 s3", "s3 D2 -1 D0", 176400},
        {2, "I0 -1", "-1 D0", 88200},
        {4, "I0 -1 I4 s5 I6 s7", "s7 D6 s5 D4 -1 D0", 352800},
        {1, "", "", 44100},
        {2, "I8 -9", "-9 D8", 88200},
    };
    double at = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mode);
        change(oversampling, step.mode, at / 44100.0);
        run(64, at + 1);
        at += 64;
        EXPECT_EQ(describe(up), step.up);
        EXPECT_EQ(describe(down), step.down);
        EXPECT_EQ(down->sampleRate, step.rate);
        EXPECT_EQ(recorder->sampleRate, 44100.0);
    }
    EXPECT_TRUE(log.contains("Not enough source parameters 1"));
    // Every input sample came through: the up chain doubled it, the down chain took every second.
    ASSERT_EQ(recorder->channels.size(), 1u);
    EXPECT_EQ(recorder->channels[0].size(), 320u);
}

// A definition path that does not resolve, or to an object that is no process definition, fails
// the creation with the lookup error.
TEST_F(ResamplerTest, MissingDefinitionsFailTheCreation) {
    finish(node(audio, "audio:modInterpolator", "modUpsamplerInterpolator", {}));
    finish(node(audio, "core:object", "modResamplerFilterSteep", {}));
    CAudioProcessDefBase* d = dynamic_cast<CAudioProcessDefBase*>(resamplerDef("up", true));
    CAudioProcessDefBase* e = dynamic_cast<CAudioProcessDefBase*>(resamplerDef("down", false));
    const CString name("r");
    for (CAudioProcessDefBase* definition : {d, e}) {
        CAudioProcessBase* slot = nullptr;
        const std::string message = audiotest::takeMessage(
            definition->createProcess(&slot, &name, &processEnv, 0.0, 0, 0, false, false, false));
        processes.push_back(slot);
        EXPECT_EQ(message.substr(0, 40), definition == d ? "Incompatible type of object 'shared::aud"
                                                         : "Unable to find object 'shared::audio.mod");
    }
}

} // namespace
} // namespace tml::processtest
