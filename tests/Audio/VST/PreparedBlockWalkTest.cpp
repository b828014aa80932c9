// The prepared block walk (the per-process lists and the steady plan that the block start and end run
// over, and drained queues put back on their first record) against the plain walk over the ports:
// the shipped effect gives the same output, bit for bit, while automation switches processes between
// running and passing their input through (the key gain and the output gain at and away from 0 dB, a
// key filter band on and off), moves the resamplers' filter switch, suspends and resumes, and runs
// every oversampling factor with the vintage path off and on, in blocks of changing length. Every process
// must be on its steady plan at the end, and those that only hand their input on (routers, coders, the
// key gain at 0 dB, the key filter's stages without a band, the bypass) must move their blocks on
// without running, most of them with their producers queuing straight past them, or the comparison
// would not test it.
#include "VstTestHost.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/Process/CAudioProcess.h"
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/CAudioProcessMB.h"
#include "Audio/Process/CAudioProcessStack.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace {

constexpr double kWalkRate = 48000.0;
constexpr int32_t kWalkMaxBlock = 512;

class PreparedBlockWalkTest : public VstTest {
protected:
    void TearDown() override {
        VstTest::TearDown();
        CAudioProcessBase::referenceWalk = false;
    }

    static int32_t param(AEffect* effect, const char* name) {
        for (int32_t i = 0; i < effect->numParams; ++i) {
            char text[64] = {};
            dispatch(effect, effGetParamName, i, 0, text);
            if (std::string(text) == name) return i;
        }
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
    static CAudioParam* internal(AEffect* effect, const char* name) {
        CAudioParam* found = object(effect)->paramCollector()->getParam(CString(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    struct PlanCount {
        int processes = 0;
        int planned = 0;
        int handingOn = 0;
        int queuedPast = 0;
    };
    // Counts the processes of a tree and those whose block start and end run on the steady plan.
    static void countPlans(const CAudioProcessBase* process, PlanCount& count) {
        if (!process) return;
        ++count.processes;
        if (process->planState == CAudioProcessBase::kPlanActive) ++count.planned;
        if (process->passRoutesValid) ++count.handingOn;
        if (process->passingPast) ++count.queuedPast;
        const CArray<CAudioProcessBase*>* children = nullptr;
        if (const auto* container = dynamic_cast<const CAudioProcess*>(process))
            children = &container->sequence;
        else if (const auto* stack = dynamic_cast<const CAudioProcessStack*>(process))
            children = &stack->childList;
        else if (const auto* bands = dynamic_cast<const CAudioProcessMB*>(process))
            children = &bands->childList;
        if (children)
            for (int i = 0; i < children->count(); ++i) countPlans((*children)[i], count);
    }

    // Channel 0 of the output of one effect over the automation script, the walk chosen before the
    // effect is made. The anti-denormal noise is off: it differs between instances.
    std::vector<double> run(bool reference, float oversampling, bool vintage, PlanCount* plans = nullptr) {
        CAudioProcessBase::referenceWalk = reference;
        std::vector<double> result;
        AEffect* effect = make();
        if (!effect) {
            ADD_FAILURE() << "no effect";
            return result;
        }
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(kWalkRate));
        dispatch(effect, effSetBlockSize, 0, kWalkMaxBlock);
        dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
        effect->setParameter(effect, param(effect, "Oversmp"), oversampling);
        effect->setParameter(effect, param(effect, "1Vintag"), vintage ? 1.0f : 0.0f);
        dispatch(effect, effMainsChanged, 0, 1);
        CAudioWrapperVST* wrapper = object(effect);
        CAudioParam* denorm = internal(effect, "plugin.modMain.denorm-enable");
        CAudioParam* keyGain = internal(effect, "plugin.modMain.modOrlanCompressor.keygain");
        CAudioParam* keyFilterMode = internal(effect, "plugin.modMain.modOrlanCompressor.eq-params.mode");
        CAudioParam* linearPhase = internal(effect, "plugin.modMain.lp-oversampling-enable");
        if (!denorm || !keyGain || !keyFilterMode || !linearPhase) return result;
        wrapper->setHostParam(denorm, 0.0, false, 0.0);
        const int32_t threshold = param(effect, "1Thresh");
        const int32_t outGain = param(effect, "1OGain");
        const int32_t vintageIndex = param(effect, "1Vintag");

        std::vector<std::vector<double>> in(size_t(effect->numInputs), std::vector<double>(kWalkMaxBlock));
        std::vector<std::vector<double>> out(size_t(effect->numOutputs), std::vector<double>(kWalkMaxBlock));
        std::vector<double*> inputs, outputs;
        for (auto& channel : in) inputs.push_back(channel.data());
        for (auto& channel : out) outputs.push_back(channel.data());
        static constexpr int32_t kLengths[] = {64, 200, 1, 512, 33, 128};
        int64_t t = 0;
        for (int block = 0; block < 96; ++block) {
            // Every eighth block one process changes between running and passing through.
            switch (block % 48) {
            case 8:
                wrapper->setHostParam(keyGain, 6.0, false, 0.0);
                break;
            case 16:
                effect->setParameter(effect, outGain, 0.8f);
                break;
            case 24:
                wrapper->setHostParam(keyFilterMode, 3.0, false, 0.0);
                break;
            case 28:
                // The host suspends and resumes: every process is reset with its queues emptied.
                dispatch(effect, effMainsChanged, 0, 0);
                dispatch(effect, effMainsChanged, 0, 1);
                break;
            case 32:
                wrapper->setHostParam(linearPhase, 1.0, false, 0.0);
                break;
            case 40:
                wrapper->setHostParam(keyGain, 0.0, false, 0.0);
                wrapper->setHostParam(keyFilterMode, 0.0, false, 0.0);
                wrapper->setHostParam(linearPhase, 0.0, false, 0.0);
                effect->setParameter(effect, vintageIndex, vintage ? 0.0f : 1.0f);
                break;
            case 44:
                effect->setParameter(effect, vintageIndex, vintage ? 1.0f : 0.0f);
                break;
            default:
                break;
            }
            effect->setParameter(effect, threshold, float(0.3 + 0.02 * (block % 10)));
            const int32_t n = kLengths[block % 6];
            for (size_t c = 0; c < in.size(); ++c)
                for (int32_t i = 0; i < n; ++i) {
                    const double s = double(t + i) / kWalkRate;
                    const double beat = std::fmod(s, 0.25);
                    in[c][size_t(i)] = 0.7 * std::exp(-beat * 20.0) * std::sin(2.0 * M_PI * 60.0 * beat) +
                                       0.2 * std::sin(2.0 * M_PI * (220.0 + 55.0 * double(c)) * s);
                }
            effect->processDoubleReplacing(effect, inputs.data(), outputs.data(), n);
            result.insert(result.end(), out[0].begin(), out[0].begin() + n);
            t += n;
        }
        if (plans) countPlans(wrapper->mainProcess(), *plans);
        close(effect);
        return result;
    }
};

} // namespace

TEST_F(PreparedBlockWalkTest, OutputEqualsThePlainWalkUnderAutomation) {
    for (bool vintage : {false, true}) {
        for (int factor = 0; factor < 4; ++factor) {
            const float oversampling = 0.25f * float(factor + 1);
            PlanCount plainPlans, preparedPlans;
            const std::vector<double> plain = run(true, oversampling, vintage, &plainPlans);
            const std::vector<double> prepared = run(false, oversampling, vintage, &preparedPlans);
            EXPECT_EQ(plainPlans.planned, 0);
            EXPECT_EQ(plainPlans.handingOn, 0);
            EXPECT_EQ(plainPlans.queuedPast, 0);
            EXPECT_GE(preparedPlans.handingOn, 10)
                << "processes handing their input on, " << (1 << factor) << "x, vintage " << vintage;
            EXPECT_GE(preparedPlans.queuedPast, 9)
                << "processes their producers queue past, " << (1 << factor) << "x, vintage " << vintage;
            EXPECT_EQ(preparedPlans.planned, preparedPlans.processes)
                << "processes on the plan, " << (1 << factor) << "x, vintage " << vintage;
            ASSERT_EQ(prepared.size(), plain.size());
            ASSERT_FALSE(plain.empty());
            double peak = 0.0;
            for (size_t i = 0; i < plain.size(); ++i) {
                peak = std::max(peak, std::fabs(plain[i]));
                ASSERT_EQ(prepared[i], plain[i])
                    << (1 << factor) << "x, vintage " << vintage << ", sample " << i;
            }
            EXPECT_GT(peak, 0.05) << "the material passes, " << (1 << factor) << "x, vintage " << vintage;
        }
    }
}
