// The effect's run time beyond steady processing: the transforms are planned by the first resume,
// not by a host that only opens the effect, and automation steps, program changes and switches of
// the oversampling and the vintage path reach the audio thread without a call of the C heap there.
#include "VstTestHost.h"

#include "Audio/AudioTestSupport.h"
#include "Audio/CAudioControlLock.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/KOLMA/CKOLMABlockReserve.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Core/CPoolAllocator.h"
#include "HeapCallCount.h"
#include "Platform/PagePrefault.h"
#include "Platform/RealFFT.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace {

constexpr int kChangeChannels = 8;
constexpr int32_t kBlock = 256;
constexpr int32_t kLargestBlock = 1024;

class VstChangeTest : public VstTest {
protected:
    void SetUp() override {
        for (int c = 0; c < kChangeChannels; ++c) {
            in.emplace_back(size_t(kLargestBlock), 0.0);
            out.emplace_back(size_t(kLargestBlock), 0.0);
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
    void process(AEffect* effect, int blocks, int32_t blockSize = kBlock) {
        for (int b = 0; b < blocks; ++b) {
            for (int c = 0; c < kChangeChannels; ++c)
                for (int32_t i = 0; i < blockSize; ++i)
                    in[size_t(c)][size_t(i)] = 0.8 * std::sin(0.03 * double(c + 1) * double(position + i));
            position += blockSize;
            effect->processDoubleReplacing(effect, inPointers.data(), outPointers.data(), blockSize);
        }
    }

    std::vector<std::vector<double>> in, out;
    std::vector<double*> inPointers, outPointers;
    int64_t position = 0;
};

} // namespace

// Steps of the compressor's threshold and attack (made on the test thread, as a host's own thread
// does) are applied and cross-faded by the blocks after them without a call of the C heap, counted
// in every build. A first round runs the same steps, so that what a first use sets up once is in
// place.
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
    const std::atomic<int64_t>& counted = object(effect)->processEnv()->counters.heapCalls;
    const int64_t countedBefore = counted.load();
    int64_t heapCalls = 0;
    for (int k = 0; k < 20; ++k) {
        step(k);
        test::HeapCallCount count;
        process(effect, 12);
        heapCalls += count.calls();
    }
    EXPECT_EQ(counted.load() - countedBefore, 0);
    // A build that routes the framework's pool to malloc frees the changes' records there.
    if (!TML_POOL_USE_MALLOC) {
        EXPECT_EQ(heapCalls, 0);
    }
}

// Every factory program, automation steps, the oversampling at 1x, 2x, 4x and 8x in minimum and in
// linear phase, and the vintage path on and off, each followed by blocks of a loud tone. From the
// first use on, no change reaches the C heap on the audio thread: what a change needs (kernel
// buffers for the higher rates, objects of processes not built before, regions for the large blocks
// of the linear-phase designs, filter kernel sets) was made on the dispatcher's thread by the
// resume or before the change was passed on. The changes come from a control thread, as a host's
// editor or automation thread makes them. The effect's
// heap-call counter stays where it was and, where the build can count allocations, the blocks make
// none beyond the framework's requests that the pool's size classes serve.
TEST_F(VstChangeTest, ChangesReachTheAudioThreadWithoutTheHeap) {
    AEffect* effect = makeRunning(48000.0, kBlock, kVstProcessPrecision64);
    ASSERT_NE(effect, nullptr);
    const int32_t threshold = paramIndex(effect, "1Thresh");
    const int32_t attack = paramIndex(effect, "1Attack");
    const int32_t oversampling = paramIndex(effect, "Oversmp");
    const int32_t vintage = paramIndex(effect, "1Vintag");
    CAudioParam* linearPhase = linearPhaseParam(effect);
    ASSERT_GE(threshold, 0);
    ASSERT_GE(attack, 0);
    ASSERT_GE(oversampling, 0);
    ASSERT_GE(vintage, 0);
    ASSERT_NE(linearPhase, nullptr);
    ASSERT_GT(effect->numPrograms, 1);

    struct Change {
        std::string name;
        std::function<void()> apply;
        // The linear-phase designs' large blocks: in a build that routes the framework's
        // allocations to malloc they reach the heap the first time.
        bool heapFreeFromSecondUse = false;
    };
    std::vector<Change> changes;
    for (int32_t p = 0; p < effect->numPrograms; ++p)
        changes.push_back({"program " + std::to_string(p), [=] { dispatch(effect, effSetProgram, 0, p); }});
    changes.push_back({"program 0", [=] { dispatch(effect, effSetProgram, 0, 0); }});
    for (int k = 0; k < 4; ++k)
        changes.push_back({"automation step " + std::to_string(k), [=] {
                               effect->setParameter(effect, threshold, float(0.2 + 0.15 * k));
                               effect->setParameter(effect, attack, float(0.1 + 0.2 * k));
                           }});
    for (int phase = 0; phase < 2; ++phase) {
        for (int factor = 0; factor < 4; ++factor) {
            changes.push_back(
                {std::string(phase ? "linear" : "minimum") + " phase, " + std::to_string(1 << factor) + "x",
                 [=] {
                     object(effect)->setHostParam(linearPhase, double(phase), false, 0.0);
                     effect->setParameter(effect, oversampling, 0.25f * float(factor + 1));
                 },
                 phase == 1});
        }
    }
    // Back to minimum phase, which is also the user's setting that later effects of this program find.
    changes.push_back({"minimum phase, 1x again", [=] {
                           object(effect)->setHostParam(linearPhase, 0.0, false, 0.0);
                           effect->setParameter(effect, oversampling, 0.25f);
                       }});
    for (int k = 0; k < 4; ++k)
        changes.push_back({std::string("vintage ") + (k % 2 ? "off" : "on"),
                           [=] { effect->setParameter(effect, vintage, k % 2 ? 0.0f : 1.0f); }});

    const std::atomic<int64_t>& heapCalls = object(effect)->processEnv()->counters.heapCalls;
    process(effect, 40);
    for (int round = 0; round < 2; ++round) {
        for (const Change& change : changes) {
            onControlThread(change.apply);
            const int64_t heapCallsBefore = heapCalls.load();
            const int64_t routedBefore = CPoolAllocator::routedClassRequests();
            const int allocations = audiotest::allocationsDuring([&] { process(effect, 12); });
            if (round == 0 && change.heapFreeFromSecondUse && TML_POOL_USE_MALLOC) continue;
            EXPECT_EQ(heapCalls.load() - heapCallsBefore, 0) << change.name << ", round " << round;
            if (allocations >= 0) {
                EXPECT_EQ(allocations - (CPoolAllocator::routedClassRequests() - routedBefore), 0)
                    << change.name << ", round " << round;
            }
        }
    }
}

// A host that runs its blocks and its calls on one thread (a simple host, an offline render on the
// main thread): every program, the oversampling at each factor in both phases, the vintage path on
// and off and a step of every parameter, each made on the thread that resumed the effect and
// followed by blocks there, the first time in a fresh instance. The calls between the blocks do
// the control side's work there; the blocks make no call of the C heap. The stores are the
// process's, which earlier tests would have filled: the case runs in this program started again.
TEST_F(VstChangeTest, AHostWithOneThreadReachesNoHeapInsideItsBlocks) {
    if (!isRunAgain()) {
        filetest::ScratchFolder root;
        EXPECT_TRUE(
            runAgainOn(root.path(), "VstChangeTest.AHostWithOneThreadReachesNoHeapInsideItsBlocks", 300));
        return;
    }
    AEffect* effect = makeRunning(48000.0, kBlock, kVstProcessPrecision64);
    ASSERT_NE(effect, nullptr);
    const int32_t oversampling = paramIndex(effect, "Oversmp");
    const int32_t vintage = paramIndex(effect, "1Vintag");
    CAudioParam* linearPhase = linearPhaseParam(effect);
    ASSERT_GE(oversampling, 0);
    ASSERT_GE(vintage, 0);
    ASSERT_NE(linearPhase, nullptr);
    const std::atomic<int64_t>& counted = object(effect)->processEnv()->counters.heapCalls;
    process(effect, 8);
    const auto blocksAfter = [&](const std::string& change) {
        const int64_t countedBefore = counted.load();
        int64_t heapCalls = 0;
        for (int b = 0; b < 8; ++b) {
            test::HeapCallCount count;
            process(effect, 1);
            heapCalls += count.calls();
        }
        // A build that routes the framework's pool to malloc hands the linear-phase designs' first
        // large blocks to the heap; there the blocks are only played.
        if (TML_POOL_USE_MALLOC) return;
        EXPECT_EQ(counted.load() - countedBefore, 0) << change;
        EXPECT_EQ(heapCalls, 0) << change;
    };
    for (int32_t p = 1; p < effect->numPrograms; ++p) {
        dispatch(effect, effSetProgram, 0, p);
        blocksAfter("program " + std::to_string(p));
    }
    for (int phase = 0; phase < 2; ++phase) {
        object(effect)->setHostParam(linearPhase, double(phase), false, 0.0);
        for (int factor = 0; factor < 4; ++factor) {
            effect->setParameter(effect, oversampling, 0.25f * float(factor + 1));
            blocksAfter(std::string(phase ? "linear" : "minimum") + " phase, " + std::to_string(1 << factor) +
                        "x");
        }
    }
    for (int k = 0; k < 4; ++k) {
        effect->setParameter(effect, vintage, k % 2 ? 0.0f : 1.0f);
        blocksAfter(std::string("vintage ") + (k % 2 ? "off" : "on"));
    }
    for (int32_t i = 0; i < effect->numParams; ++i) {
        const float value = effect->getParameter(effect, i);
        effect->setParameter(effect, i, value < 0.5f ? value + 0.37f : value - 0.37f);
        blocksAfter("a step of parameter " + text(effect, effGetParamName, i));
    }
}

// The first switches to linear-phase oversampling in a process, straight after the first resume,
// in steps through the factors or at once to 8x, in stereo and at the eight channels the effect
// declares, and at once to 8x with the vintage path at host blocks of 128, 256 and 1024 samples (the
// 8x buffers' blocks follow the block size): the FIR filter stages of every factor (their taps, convolvers
// and transforms' set-ups) find their kernel blocks and large blocks in store. In a build that routes the
// framework's allocations to malloc the designs' large blocks reach the heap, and only the kernel blocks are
// checked. The transforms of the FIR stages were planned by the resume. Each case is only meaningful in a
// process of its own, as the test runner starts it: the stores are the process's.
struct LinearPhaseCase {
    int channels;
    bool atOnce;
    // The vintage path switched on with the oversampling, and the host's block size.
    bool vintage = false;
    int32_t block = kBlock;
};

class VstLinearPhaseTest : public VstChangeTest, public ::testing::WithParamInterface<LinearPhaseCase> {};

TEST_P(VstLinearPhaseTest, TheFirstSwitchesReachTheAudioThreadWithoutTheHeap) {
    const LinearPhaseCase& c = GetParam();
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    if (c.channels == 2) {
        VstSpeakerArrangement stereo{};
        stereo.type = kSpeakerArrStereo;
        stereo.numChannels = 2;
        ASSERT_EQ(dispatch(effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&stereo), &stereo),
                  1);
    }
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effect, effSetBlockSize, 0, c.block);
    dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
    dispatch(effect, effMainsChanged, 0, 1);
    const int32_t oversampling = paramIndex(effect, "Oversmp");
    const int32_t vintage = paramIndex(effect, "1Vintag");
    ASSERT_GE(vintage, 0);
    CAudioParam* linearPhase = linearPhaseParam(effect);
    ASSERT_GE(oversampling, 0);
    ASSERT_NE(linearPhase, nullptr);
    const std::atomic<int64_t>& heapCalls = object(effect)->processEnv()->counters.heapCalls;
    const CKOLMAContext* context = object(effect)->kernelContext();
    ASSERT_NE(context, nullptr);
    process(effect, 4, c.block);
    const long transformRequestsBefore = realFFT::requestCount();
    object(effect)->setHostParam(linearPhase, 1.0, false, 0.0);
    for (int factor = c.atOnce ? 3 : 1; factor < 4; ++factor) {
        if (c.vintage) effect->setParameter(effect, vintage, 1.0f);
        effect->setParameter(effect, oversampling, 0.25f * float(factor + 1));
        const int64_t heapCallsBefore = heapCalls.load();
        const int64_t growthBefore = context->growthCount();
        process(effect, 12, c.block);
        EXPECT_EQ(context->growthCount() - growthBefore, 0) << (1 << factor) << "x";
        if (!TML_POOL_USE_MALLOC) {
            EXPECT_EQ(heapCalls.load() - heapCallsBefore, 0) << (1 << factor) << "x";
        }
    }
    // Their transforms are of orders that the resume planned.
    EXPECT_EQ(realFFT::requestCount(), transformRequestsBefore);
    // The phase is the user's setting, which later tests would find.
    object(effect)->setHostParam(linearPhase, 0.0, false, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    ChannelsAndSteps, VstLinearPhaseTest,
    ::testing::Values(LinearPhaseCase{2, false}, LinearPhaseCase{2, true}, LinearPhaseCase{8, false},
                      LinearPhaseCase{8, true}, LinearPhaseCase{8, true, true, 128},
                      LinearPhaseCase{8, true, true, 256}, LinearPhaseCase{8, true, true, 1024}),
    [](const ::testing::TestParamInfo<LinearPhaseCase>& info) {
        return std::to_string(info.param.channels) + "Channels" + (info.param.atOnce ? "AtOnce" : "InSteps") +
               (info.param.vintage ? "WithVintageInBlocksOf" + std::to_string(info.param.block)
                                   : std::string());
    });

// Memory put in store gets its pages when a change that may take it is filed: a switch,
// a choice or a program, made on the effect's control thread, makes them present there before the audio
// thread sees the change; a continuous parameter's step leaves them. A switch made on the thread that runs
// the blocks makes no system call there and leaves the pages to the host's next call from another
// thread.
TEST_F(VstChangeTest, SwitchesGiveTheStoredMemoryItsPagesOffTheAudioThread) {
    using Reserve = CKOLMABlockReserve;
    // One more block of the largest class in store, put there by the next top-up.
    auto addStoredBlock = [] {
        int seeds[Reserve::kClassCount] = {};
        const Reserve::ClassInfo info = Reserve::classInfo(Reserve::kClassCount - 1);
        seeds[Reserve::kClassCount - 1] = std::max(info.count, info.target) + 1;
        Reserve::seedTargets(seeds);
    };
    addStoredBlock();
    AEffect* effect = makeRunning(48000.0, kBlock, kVstProcessPrecision64);
    ASSERT_NE(effect, nullptr);
    // The resume's own notices leave what it stored without pages.
    EXPECT_GT(notedPrefaultRanges(), 0);
    const int32_t threshold = paramIndex(effect, "1Thresh");
    const int32_t oversampling = paramIndex(effect, "Oversmp");
    const int32_t vintage = paramIndex(effect, "1Vintag");
    ASSERT_GE(threshold, 0);
    ASSERT_GE(oversampling, 0);
    ASSERT_GE(vintage, 0);
    auto onAudioThread = [&](const std::function<void()>& work) {
        std::thread audio([&] {
            process(effect, 4);
            work();
        });
        audio.join();
    };
    struct Change {
        const char* name;
        std::function<void()> apply;
        bool prefaults;
    };
    const Change changes[] = {
        {"threshold step", [&] { effect->setParameter(effect, threshold, 0.3f); }, false},
        {"vintage on", [&] { effect->setParameter(effect, vintage, 1.0f); }, true},
        {"oversampling 4x", [&] { effect->setParameter(effect, oversampling, 0.75f); }, true},
        {"program 1", [&] { dispatch(effect, effSetProgram, 0, 1); }, true},
    };
    // Each change made on the effect's control thread, the one that made and resumed it.
    for (const Change& change : changes) {
        onAudioThread([] {});
        addStoredBlock();
        const int64_t before = prefaultCallsOfThisThread();
        change.apply();
        EXPECT_EQ(notedPrefaultRanges() == 0, change.prefaults) << change.name;
        EXPECT_EQ(prefaultCallsOfThisThread() > before, change.prefaults) << change.name;
    }

    // The store's new block, put there by a call from another thread, is still without its pages
    // when the audio thread makes its switches.
    addStoredBlock();
    onControlThread([] { CKOLMABlockReserve::topUp(); });
    ASSERT_GT(notedPrefaultRanges(), 0);
    int64_t audioThreadCalls = -1;
    onAudioThread([&] {
        const int64_t before = prefaultCallsOfThisThread();
        effect->setParameter(effect, oversampling, 1.0f);
        dispatch(effect, effSetProgram, 0, 2);
        process(effect, 4);
        audioThreadCalls = prefaultCallsOfThisThread() - before;
    });
    EXPECT_EQ(audioThreadCalls, 0);
    EXPECT_GT(notedPrefaultRanges(), 0);
    onControlThread([&] {
        dispatch(effect, effGetVendorVersion);
        EXPECT_GT(prefaultCallsOfThisThread(), 0);
    });
    EXPECT_EQ(notedPrefaultRanges(), 0);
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
    // The orders the graphs take; the larger ones wait for a set-up that takes them.
    for (int order = realFFT::kMinOrder; order <= realFFT::kMaxOrder; ++order)
        EXPECT_EQ(realFFT::isPlanned(order), order <= realFFT::kCommonMaxOrder)
            << "order " << order << " after the resume";
}

// A host plays automation, chooses a program and asks for values, texts and program names on its
// audio thread, between two blocks, while another thread holds a lock of the instance: the control
// lock (as the user-interface thread does while it applies a program, a chunk or a setting), the
// registry's lock (as a reader of the program names does) or the lock of the parameter it
// automates; also after a block that moved the latency, and with every lock free. Every call
// returns while the lock is held, without a call of the C heap and without an entry of the control
// lock that could wait, on this effect and on one whose locks are free. The host reads its values
// back at once. Once the lock is released the changes are heard from the first block on, in the
// order the host made them: the effect plays as one whose host made the same calls just before that
// block, with nothing held. The host hears nothing of its own changes.
enum class Held { nothing, controlLock, registryLock, paramLock };

class VstBetweenBlocksTest : public VstChangeTest, public ::testing::WithParamInterface<Held> {};

TEST_P(VstBetweenBlocksTest, RequestsNeverWaitNorReachTheHeapAndAreHeardInOrder) {
    const Held held = GetParam();
    // The effect whose lock the test holds, one that gets the same calls once the lock is free, and
    // one that gets none, to show that the calls are heard at all.
    AEffect* locked = makeRunning(48000.0, kBlock, kVstProcessPrecision64);
    AEffect* unlocked = makeRunning(48000.0, kBlock, kVstProcessPrecision64);
    AEffect* untouched = makeRunning(48000.0, kBlock, kVstProcessPrecision64);
    ASSERT_TRUE(locked && unlocked && untouched);
    const AEffect* const effects[] = {locked, unlocked, untouched};
    const int32_t threshold = paramIndex(locked, "1Thresh");
    const int32_t ratio = paramIndex(locked, "1Ratio");
    ASSERT_GE(threshold, 0);
    ASSERT_GE(ratio, 0);
    constexpr int32_t kProgram = 4;
    ASSERT_GT(locked->numPrograms, kProgram);
    // Linear-phase filters, so that the latency moves in a block while the lock is held.
    onControlThread([&] {
        for (const AEffect* effect : effects) {
            AEffect* played = const_cast<AEffect*>(effect);
            object(played)->setHostParam(linearPhaseParam(played), 1.0, false, 0.0);
        }
    });
    const auto hostCalls = [&](AEffect* effect) {
        effect->setParameter(effect, threshold, 0.3f);
        dispatch(effect, effSetProgram, 0, kProgram);
        effect->setParameter(effect, threshold, 0.7f);
        effect->setParameter(effect, ratio, 0.6f);
    };
    struct Answers {
        float threshold = 0.0f;
        intptr_t program = -1;
        intptr_t automatable = -1;
        std::string programName, indexedName, display, label;
    };
    const auto requests = [&](AEffect* effect) {
        Answers answers;
        answers.threshold = effect->getParameter(effect, threshold);
        answers.program = dispatch(effect, effGetProgram);
        answers.automatable = dispatch(effect, effCanBeAutomated, threshold);
        answers.programName = text(effect, effGetProgramName);
        answers.indexedName = text(effect, effGetProgramNameIndexed, kProgram);
        answers.display = text(effect, effGetParamDisplay, threshold);
        answers.label = text(effect, effGetParamLabel, threshold);
        return answers;
    };
    const auto editsOf = [&](const AEffect* effect) {
        int edits = 0;
        for (const HostCall& call : host().calls)
            if (call.effect == effect &&
                (call.opcode == audioMasterAutomate || call.opcode == audioMasterBeginEdit ||
                 call.opcode == audioMasterEndEdit || call.opcode == audioMasterUpdateDisplay))
                ++edits;
        return edits;
    };
    const auto blockEntries = [&](const AEffect* effect) {
        return object(const_cast<AEffect*>(effect))->paramCollector()->controlLock.audioBlockEntries();
    };
    host().calls.clear();

    // The blocks of the three effects, fed the same tone; the largest difference of the locked
    // effect's output from each other's. Instances whose buffers lie differently in memory differ
    // by rounding (the vector forms' bounds); a change heard a block early or late, or out of order,
    // differs by far more.
    constexpr double kSameOutput = 1e-9;
    double fromUnlocked = 0.0, fromUntouched = 0.0;
    const auto play = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            for (int c = 0; c < kChangeChannels; ++c)
                for (int32_t i = 0; i < kBlock; ++i)
                    in[size_t(c)][size_t(i)] = 0.8 * std::sin(0.03 * double(c + 1) * double(position + i));
            position += kBlock;
            std::vector<double> outputs[3];
            for (int e = 0; e < 3; ++e) {
                AEffect* effect = const_cast<AEffect*>(effects[e]);
                effect->processDoubleReplacing(effect, inPointers.data(), outPointers.data(), kBlock);
                for (int c = 0; c < effect->numOutputs; ++c)
                    outputs[e].insert(outputs[e].end(), out[size_t(c)].begin(),
                                      out[size_t(c)].begin() + kBlock);
            }
            for (size_t s = 0; s < outputs[0].size(); ++s) {
                fromUnlocked = std::max(fromUnlocked, std::fabs(outputs[0][s] - outputs[1][s]));
                fromUntouched = std::max(fromUntouched, std::fabs(outputs[0][s] - outputs[2][s]));
            }
        }
    };

    std::mutex lock;
    std::condition_variable changed;
    enum class Stage { start, held, called, released, done } stage = Stage::start;
    const auto moveTo = [&](Stage next) {
        std::lock_guard<std::mutex> guard(lock);
        stage = next;
        changed.notify_all();
    };
    const auto waitFor = [&](Stage awaited) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return stage >= awaited; });
    };
    int64_t heapCalls[2] = {-1, -1};
    Answers whileHeld, unlockedAnswers;
    int32_t latencyWhileHeld = 0;
    double fromUnlockedWhileHeld = -1.0;
    std::thread audio([&] {
        play(8);
        if (!waitFor(Stage::held)) return;
        // The blocks until the filters' latency has come through the graph.
        for (int b = 0; b < 16 && object(locked)->audioEnv()->latency.load() == 0; ++b) play(1);
        latencyWhileHeld = object(locked)->audioEnv()->latency.load();
        {
            test::HeapCallCount count;
            hostCalls(locked);
            whileHeld = requests(locked);
            heapCalls[0] = count.calls();
        }
        if (held == Held::nothing) {
            // Nothing to wait for: the other effect gets the same calls before the same block.
            test::HeapCallCount count;
            hostCalls(unlocked);
            unlockedAnswers = requests(unlocked);
            heapCalls[1] = count.calls();
        }
        play(4);
        fromUnlockedWhileHeld = fromUnlocked;
        moveTo(Stage::called);
        if (!waitFor(Stage::released)) return;
        if (held != Held::nothing) {
            test::HeapCallCount count;
            hostCalls(unlocked);
            unlockedAnswers = requests(unlocked);
            heapCalls[1] = count.calls();
        }
        play(16);
        moveTo(Stage::done);
    });

    CAudioWrapperVST* core = object(locked);
    std::optional<CAudioControlLockGuard> holdingControl;
    std::optional<CCriticalSectionLock> holdingSection;
    switch (held) {
    case Held::nothing:
        break;
    case Held::controlLock:
        holdingControl.emplace(core->paramCollector()->controlLock);
        break;
    case Held::registryLock:
        holdingSection.emplace(core->registry()->lock);
        break;
    case Held::paramLock:
        holdingSection.emplace(core->extParamList()->member(threshold)->param()->lock);
        break;
    }
    moveTo(Stage::held);
    const bool returned = waitFor(Stage::called);
    holdingControl.reset();
    holdingSection.reset();
    EXPECT_TRUE(returned) << "the audio thread's calls wait for the lock";
    if (returned) {
        EXPECT_NE(latencyWhileHeld, 0) << "a block moved the latency while the lock was held";
        // A build that routes the framework's pool to malloc hands the texts' and the changes' pool
        // requests to the heap.
        if (!TML_POOL_USE_MALLOC) {
            EXPECT_EQ(heapCalls[0], 0);
        }
        EXPECT_EQ(whileHeld.threshold, 0.7f);
        EXPECT_EQ(whileHeld.program, kProgram);
        EXPECT_EQ(whileHeld.automatable, 1);
        EXPECT_LT(fromUnlockedWhileHeld, kSameOutput) << "nothing was heard while the lock was held";
    }
    moveTo(Stage::released);
    EXPECT_TRUE(waitFor(Stage::done));
    audio.join();
    if (!TML_POOL_USE_MALLOC) {
        EXPECT_EQ(heapCalls[1], 0) << "on the effect whose locks are free";
    }
    EXPECT_EQ(blockEntries(locked), 0);
    EXPECT_EQ(blockEntries(unlocked), 0);
    EXPECT_LT(fromUnlocked, kSameOutput)
        << "heard from the first block after the release, in the host's order";
    EXPECT_GT(fromUntouched, 1e-3) << "the calls are heard";
    // The texts read the parameter and the registry when they are free; the program's name is the
    // one the host chose.
    EXPECT_EQ(unlockedAnswers.program, kProgram);
    EXPECT_EQ(unlockedAnswers.programName, unlockedAnswers.indexedName);
    EXPECT_FALSE(unlockedAnswers.programName.empty());
    EXPECT_EQ(requests(locked).display, unlockedAnswers.display);
    EXPECT_EQ(requests(locked).programName, unlockedAnswers.programName);
    if (held != Held::paramLock) {
        EXPECT_EQ(whileHeld.display, unlockedAnswers.display) << "the host's display shows its value at once";
        EXPECT_EQ(whileHeld.label, unlockedAnswers.label);
    }
    if (held != Held::registryLock) {
        EXPECT_EQ(whileHeld.indexedName, unlockedAnswers.indexedName);
    }
    EXPECT_EQ(editsOf(locked), 0);
    EXPECT_EQ(editsOf(unlocked), 0);
}

INSTANTIATE_TEST_SUITE_P(WhatAnotherThreadHolds, VstBetweenBlocksTest,
                         ::testing::Values(Held::nothing, Held::controlLock, Held::registryLock,
                                           Held::paramLock),
                         [](const ::testing::TestParamInfo<Held>& info) {
                             switch (info.param) {
                             case Held::nothing:
                                 return "Nothing";
                             case Held::controlLock:
                                 return "TheControlLock";
                             case Held::registryLock:
                                 return "TheRegistryLock";
                             case Held::paramLock:
                                 return "TheParametersLock";
                             }
                             return "";
                         });

// Hosts whose audio thread is not the thread that made the effect: the audio thread resumes the
// effect itself before its first block (the user-interface thread having called the effect since,
// or not), or a loader thread that has ended opened and resumed it. While the user-interface
// thread holds the control lock, as it does while it applies a program or a chunk, the audio
// thread's calls between its blocks (automation, a program, the values and texts it reads back)
// return at once, without a call of the C heap and without an entry of the control lock that
// could wait; once the lock is free, the changes are made in the host's order.
enum class Start { resumedOnTheAudioThreadAfterACall, resumedOnTheAudioThread, openedOnAnEndedThread };

class VstThreadRoleTest : public VstChangeTest, public ::testing::WithParamInterface<Start> {};

TEST_P(VstThreadRoleTest, TheAudioThreadsCallsNeverWaitWhoeverResumedTheEffect) {
    const Start start = GetParam();
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    const int32_t threshold = paramIndex(effect, "1Thresh");
    const int32_t ratio = paramIndex(effect, "1Ratio");
    ASSERT_GE(threshold, 0);
    ASSERT_GE(ratio, 0);
    constexpr int32_t kProgram = 3;
    ASSERT_GT(effect->numPrograms, kProgram);
    const auto openAndResume = [&] {
        dispatch(effect, effOpen);
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        dispatch(effect, effSetBlockSize, 0, kBlock);
        dispatch(effect, effSetProcessPrecision, 0, kVstProcessPrecision64);
        dispatch(effect, effMainsChanged, 0, 1);
        dispatch(effect, effStartProcess);
    };
    if (start == Start::openedOnAnEndedThread) std::thread(openAndResume).join();

    std::mutex lock;
    std::condition_variable changed;
    enum class Stage { start, played, held, called, released, done } stage = Stage::start;
    const auto moveTo = [&](Stage next) {
        std::lock_guard<std::mutex> guard(lock);
        stage = next;
        changed.notify_all();
    };
    const auto waitFor = [&](Stage awaited) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return stage >= awaited; });
    };
    int64_t heapCalls = -1;
    float thresholdWhileHeld = 0.0f;
    intptr_t programWhileHeld = -1;
    std::thread audio([&] {
        if (start != Start::openedOnAnEndedThread) openAndResume();
        process(effect, 8);
        moveTo(Stage::played);
        if (!waitFor(Stage::held)) return;
        char text[kVstMaxProgNameLen + 1];
        {
            test::HeapCallCount count;
            effect->setParameter(effect, threshold, 0.3f);
            dispatch(effect, effSetProgram, 0, kProgram);
            effect->setParameter(effect, threshold, 0.7f);
            effect->setParameter(effect, ratio, 0.6f);
            thresholdWhileHeld = effect->getParameter(effect, threshold);
            programWhileHeld = dispatch(effect, effGetProgram);
            dispatch(effect, effCanBeAutomated, threshold);
            dispatch(effect, effGetParamDisplay, threshold, 0, text);
            dispatch(effect, effGetProgramName, 0, 0, text);
            heapCalls = count.calls();
        }
        process(effect, 4);
        moveTo(Stage::called);
        if (!waitFor(Stage::released)) return;
        process(effect, 4);
        moveTo(Stage::done);
    });

    CAudioWrapperVST* core = object(effect);
    const bool played = waitFor(Stage::played);
    EXPECT_TRUE(played);
    // The user-interface thread's own call, as hosts make one now and then.
    if (start == Start::resumedOnTheAudioThreadAfterACall) dispatch(effect, effGetProgram);
    std::optional<CAudioControlLockGuard> holding(std::in_place, core->paramCollector()->controlLock);
    moveTo(Stage::held);
    const bool returned = waitFor(Stage::called);
    holding.reset();
    moveTo(Stage::released);
    EXPECT_TRUE(returned) << "the audio thread's calls wait for the control lock";
    EXPECT_TRUE(waitFor(Stage::done));
    audio.join();
    if (!returned) return;
    // A build that routes the framework's pool to malloc hands the changes' pool requests to the heap.
    if (!TML_POOL_USE_MALLOC) {
        EXPECT_EQ(heapCalls, 0);
    }
    EXPECT_EQ(thresholdWhileHeld, 0.7f);
    EXPECT_EQ(programWhileHeld, kProgram);
    EXPECT_EQ(core->paramCollector()->controlLock.audioBlockEntries(), 0);
    // The release made the waiting changes, the program before the later values.
    EXPECT_EQ(core->registry()->getCurrentPreset(), kProgram);
    EXPECT_NEAR(core->extParamList()->member(threshold)->lastNormValue(), 0.7, 1e-6);
    EXPECT_NEAR(core->extParamList()->member(ratio)->lastNormValue(), 0.6, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(WhoResumedTheEffect, VstThreadRoleTest,
                         ::testing::Values(Start::resumedOnTheAudioThreadAfterACall,
                                           Start::resumedOnTheAudioThread, Start::openedOnAnEndedThread),
                         [](const ::testing::TestParamInfo<Start>& info) {
                             switch (info.param) {
                             case Start::resumedOnTheAudioThreadAfterACall:
                                 return "ResumedOnTheAudioThreadAfterACall";
                             case Start::resumedOnTheAudioThread:
                                 return "ResumedOnTheAudioThread";
                             case Start::openedOnAnEndedThread:
                                 return "OpenedOnAnEndedThread";
                             }
                             return "";
                         });
