// The half-band filters before the decimators and after the interpolators, run in one loop with
// them, against their calls run by themselves (CModFilterIIR::referenceCalls): the shipped effect
// gives the same output, bit for bit, at 2x, 4x and 8x with the minimum-phase filters, in blocks of 1 to 512
// samples, while the oversampling factor changes, the host suspends and resumes, the filters switch to the
// linear-phase ones and back, and the vintage path goes on and off. Both joined loops must have run, or the
// comparison would not test them.
#include "VstTestHost.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/KOLMA/KOLMAHalfbandKernels.h"
#include "Audio/Process/CAudioProcess.h"
#include "Audio/Process/CAudioProcessMB.h"
#include "Audio/Process/CAudioProcessStack.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModFilterIIR.h"
#include "Audio/Processes/CModProcessSeq.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace {

constexpr double kJoinRate = 44100.0;
constexpr int32_t kJoinMaxBlock = 512;

class HalfbandDecimationJoinTest : public VstTest {
protected:
    void TearDown() override {
        VstTest::TearDown();
        CModFilterIIR::referenceCalls = false;
    }

    static int32_t param(AEffect* effect, const char* name) {
        for (int32_t i = 0; i < effect->numParams; ++i)
            if (text(effect, effGetParamName, i) == name) return i;
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }

    // The blocks the decimators (the filters after interpolators, with filters true) of a process
    // tree ran in one loop with their filters (interpolators).
    static int64_t joinedBlocks(const CAudioProcessBase* process, bool filters = false) {
        if (!process) return 0;
        int64_t count = 0;
        if (const auto* decimator = dynamic_cast<const CModDecimator*>(process); decimator && !filters)
            count += decimator->joinedBlocks;
        if (const auto* filter = dynamic_cast<const CModFilterIIR*>(process); filter && filters)
            count += filter->joinedBlocks;
        if (const auto* container = dynamic_cast<const CAudioProcess*>(process))
            for (int i = 0; i < container->sequence.count(); ++i)
                count += joinedBlocks(container->sequence[i], filters);
        if (const auto* stack = dynamic_cast<const CAudioProcessStack*>(process))
            for (int i = 0; i < stack->childList.count(); ++i)
                count += joinedBlocks(stack->childList[i], filters);
        if (const auto* bands = dynamic_cast<const CAudioProcessMB*>(process))
            for (int i = 0; i < bands->childList.count(); ++i)
                count += joinedBlocks(bands->childList[i], filters);
        if (const auto* chain = dynamic_cast<const CModProcessSeq*>(process))
            for (const CNamedObjectEntry* stage : chain->stages)
                count += joinedBlocks(stage->process, filters);
        return count;
    }

    // Both output channels over the script, starting at the factor given ("Oversmp" 0.5, 0.75 or
    // 1); the blocks the decimators and the filters after interpolators ran joined at the end into
    // joined[0] and joined[1].
    std::vector<double> run(bool reference, float oversampling, int64_t* joined) {
        CModFilterIIR::referenceCalls = reference;
        std::vector<double> result;
        AEffect* effect = make();
        if (!effect) {
            ADD_FAILURE() << "no effect";
            return result;
        }
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, float(kJoinRate));
        dispatch(effect, effSetBlockSize, 0, kJoinMaxBlock);
        dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
        const int32_t factor = param(effect, "Oversmp"), vintage = param(effect, "1Vintag");
        effect->setParameter(effect, factor, oversampling);
        effect->setParameter(effect, param(effect, "1Thresh"), 0.3f);
        effect->setParameter(effect, param(effect, "1Attack"), 0.1f);
        CAudioWrapperVST* wrapper = object(effect);
        CAudioParam* linearPhase =
            wrapper->paramCollector()->getParam(CString("plugin.modMain.lp-oversampling-enable"));
        CAudioParam* denorm = wrapper->paramCollector()->getParam(CString("plugin.modMain.denorm-enable"));
        if (!linearPhase || !denorm) {
            ADD_FAILURE() << "no linear-phase or anti-denormal switch";
            close(effect);
            return result;
        }
        // The anti-denormal noise differs between instances.
        wrapper->setHostParam(denorm, 0.0, false, 0.0);
        dispatch(effect, effMainsChanged, 0, 1);

        std::vector<std::vector<double>> in(size_t(effect->numInputs), std::vector<double>(kJoinMaxBlock));
        std::vector<std::vector<double>> out(size_t(effect->numOutputs), std::vector<double>(kJoinMaxBlock));
        std::vector<double*> inputs, outputs;
        for (auto& channel : in) inputs.push_back(channel.data());
        for (auto& channel : out) outputs.push_back(channel.data());
        if (in.size() < 2 || out.size() < 2) {
            ADD_FAILURE() << "fewer than two channels";
            close(effect);
            return result;
        }
        std::mt19937 random(92);
        std::uniform_int_distribution<int32_t> length(1, kJoinMaxBlock);
        int64_t t = 0;
        for (int block = 0; block < 120; ++block) {
            switch (block) {
            case 20:
                effect->setParameter(effect, factor, oversampling == 1.0f ? 0.5f : oversampling + 0.25f);
                break;
            case 35:
                // Suspended and resumed: every process is reset with its queues emptied.
                dispatch(effect, effMainsChanged, 0, 0);
                dispatch(effect, effMainsChanged, 0, 1);
                break;
            case 50:
                wrapper->setHostParam(linearPhase, 1.0, false, 0.0);
                break;
            case 60:
                wrapper->setHostParam(linearPhase, 0.0, false, 0.0);
                effect->setParameter(effect, vintage, 1.0f);
                break;
            case 75:
                effect->setParameter(effect, factor, oversampling);
                break;
            case 90:
                effect->setParameter(effect, vintage, 0.0f);
                break;
            default:
                break;
            }
            const int32_t n = block % 7 == 3 ? 1 + block % 2 : length(random);
            for (size_t c = 0; c < in.size(); ++c)
                for (int32_t i = 0; i < n; ++i) {
                    const double s = double(t + i) / kJoinRate, beat = std::fmod(s + 0.02 * double(c), 0.25);
                    in[c][size_t(i)] = 0.7 * std::exp(-beat * 20.0) * std::sin(2.0 * M_PI * 60.0 * beat) +
                                       0.2 * std::sin(2.0 * M_PI * (220.0 + 55.0 * double(c)) * s) +
                                       0.1 * std::sin(2.0 * M_PI * 9000.0 * s);
                }
            effect->processDoubleReplacing(effect, inputs.data(), outputs.data(), n);
            for (int c = 0; c < 2; ++c)
                result.insert(result.end(), out[size_t(c)].begin(), out[size_t(c)].begin() + n);
            t += n;
        }
        joined[0] = joinedBlocks(wrapper->mainProcess());
        joined[1] = joinedBlocks(wrapper->mainProcess(), true);
        close(effect);
        return result;
    }
};

} // namespace

TEST_F(HalfbandDecimationJoinTest, OutputEqualsTheCallsRunByThemselves) {
    for (const float oversampling : {0.5f, 0.75f, 1.0f}) {
        int64_t referenceJoined[2] = {}, joined[2] = {};
        const std::vector<double> reference = run(true, oversampling, referenceJoined);
        const std::vector<double> output = run(false, oversampling, joined);
        EXPECT_EQ(referenceJoined[0] + referenceJoined[1], 0);
        if (kolmaHalfbandJoinsDecimation()) {
            EXPECT_GT(joined[0], 20) << "decimators, Oversmp " << oversampling;
            EXPECT_GT(joined[1], 20) << "interpolators, Oversmp " << oversampling;
        }
        ASSERT_EQ(output.size(), reference.size());
        ASSERT_FALSE(reference.empty());
        double peak = 0.0;
        for (size_t i = 0; i < reference.size(); ++i) {
            peak = std::max(peak, std::fabs(reference[i]));
            ASSERT_EQ(output[i], reference[i]) << "Oversmp " << oversampling << ", sample " << i;
        }
        EXPECT_GT(peak, 0.05) << "the material passes, Oversmp " << oversampling;
    }
}
