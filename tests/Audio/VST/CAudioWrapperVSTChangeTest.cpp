// The effect's run time beyond steady processing: the transforms are planned by the first resume,
// not by a host that only opens the effect, and automation steps reach the audio thread without a
// call of the C heap there.
#include "VstTestHost.h"

#include "Audio/AudioTestSupport.h"
#include "Platform/RealFFT.h"

#include <cmath>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace {

constexpr int kChangeChannels = 8;
constexpr int32_t kBlock = 256;

class VstChangeTest : public VstTest {
protected:
    void SetUp() override {
        for (int c = 0; c < kChangeChannels; ++c) {
            in.emplace_back(size_t(kBlock), 0.0);
            out.emplace_back(size_t(kBlock), 0.0);
            inPointers.push_back(in.back().data());
            outPointers.push_back(out.back().data());
        }
    }

    // The index of the parameter the host knows by this name; -1 when there is none.
    static int32_t paramIndex(AEffect* effect, const std::string& name) {
        for (int32_t i = 0; i < effect->numParams; ++i)
            if (text(effect, effGetParamName, i) == name) return i;
        return -1;
    }

    // Processes blocks of a loud tone on every channel.
    void process(AEffect* effect, int blocks) {
        for (int b = 0; b < blocks; ++b) {
            for (int c = 0; c < kChangeChannels; ++c)
                for (int32_t i = 0; i < kBlock; ++i)
                    in[size_t(c)][size_t(i)] = 0.8 * std::sin(0.03 * double(c + 1) * double(position + i));
            position += kBlock;
            effect->processDoubleReplacing(effect, inPointers.data(), outPointers.data(), kBlock);
        }
    }

    std::vector<std::vector<double>> in, out;
    std::vector<double*> inPointers, outPointers;
    int64_t position = 0;
};

} // namespace

// Steps of the compressor's threshold and attack (made on the test thread, as a host's own thread
// does) are applied and cross-faded by the blocks after them without a call of the C heap. A first
// round runs the same steps, so that what a first use sets up once is in place.
TEST_F(VstChangeTest, AutomationStepsReachTheAudioThreadWithoutTheHeap) {
    AEffect* effect = makeRunning(48000.0, kBlock, kVstProcessPrecision64);
    ASSERT_NE(effect, nullptr);
    const int32_t threshold = paramIndex(effect, "1Thresh");
    const int32_t attack = paramIndex(effect, "1Attack");
    ASSERT_GE(threshold, 0);
    ASSERT_GE(attack, 0);
    auto step = [&](int k) {
        effect->setParameter(effect, threshold, float(0.2 + 0.05 * (k % 10)));
        effect->setParameter(effect, attack, float(0.1 + 0.07 * (k % 10)));
    };
    process(effect, 40);
    for (int k = 0; k < 20; ++k) {
        step(k);
        process(effect, 12);
    }
    int allocations = 0;
    for (int k = 0; k < 20; ++k) {
        step(k);
        const int during = audiotest::allocationsDuring([&] { process(effect, 12); });
        if (during < 0) GTEST_SKIP() << "this build cannot count allocations";
        allocations += during;
    }
    EXPECT_EQ(allocations, 0);
}

TEST_F(VstChangeTest, TheFirstResumePlansTheTransforms) {
    realFFT::releaseAll();
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    dispatch(effect, effOpen);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    for (int order = realFFT::kMinOrder; order <= realFFT::kMaxOrder; ++order)
        EXPECT_FALSE(realFFT::isPlanned(order)) << "order " << order << " before the resume";
    dispatch(effect, effMainsChanged, 0, 1);
    for (int order = realFFT::kMinOrder; order <= realFFT::kMaxOrder; ++order)
        EXPECT_TRUE(realFFT::isPlanned(order)) << "order " << order << " after the resume";
}
