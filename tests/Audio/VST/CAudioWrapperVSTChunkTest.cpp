// The effect's state chunk as hosts use it: asked for from several threads at once, and handed
// back to an effect, which must give the same bytes again.
#include "VstTestHost.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace tml;
using namespace tml::vsttest;

namespace {

using Bytes = std::vector<uint8_t>;

class VstChunkTest : public VstTest {
protected:
    // effSetChunk with a copy of the bytes, as from a host's file buffer.
    static bool restore(AEffect* effect, const Bytes& chunk, bool preset) {
        Bytes copy(chunk);
        return dispatch(effect, effSetChunk, preset ? 1 : 0, intptr_t(copy.size()), copy.data()) == 1;
    }
};

// A second of a stereo drum loop at 48 kHz: a kick on every beat, a snare of noise with a hiss on
// the off-beats, so that the key filter and the de-esser have something to act on.
std::vector<float> drumSample(int channel) {
    constexpr int kRate = 48000;
    std::vector<float> samples(kRate);
    uint32_t noise = 12345u + uint32_t(channel);
    for (int i = 0; i < kRate; ++i) {
        const double t = double(i % (kRate / 4)) / kRate;
        const bool offBeat = (i / (kRate / 4)) % 2 == 1;
        noise = noise * 1664525u + 1013904223u;
        const double white = double(noise >> 8) / double(1u << 23) - 1.0;
        const double kick = 0.9 * std::sin(2.0 * 3.141592653589793 * 55.0 * t) * std::exp(-t * 18.0);
        const double snare = offBeat ? 0.5 * white * std::exp(-t * 25.0) : 0.0;
        samples[size_t(i)] = float(kick + snare);
    }
    return samples;
}

// Resumes the effect at 48 kHz and runs the drum loop through it in blocks of 512 (the channels
// beyond the loop's two silent); the RMS level of the two output channels in dBFS.
double outputLevel(AEffect* effect) {
    constexpr int32_t kBlock = 512;
    static const std::vector<float> loop[2] = {drumSample(0), drumSample(1)};
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<std::vector<float>> in(size_t(effect->numInputs), std::vector<float>(kBlock, 0.0f));
    std::vector<std::vector<float>> out(size_t(effect->numOutputs), std::vector<float>(kBlock, 0.0f));
    std::vector<float*> inputs, outputs;
    for (auto& channel : in) inputs.push_back(channel.data());
    for (auto& channel : out) outputs.push_back(channel.data());
    double sum = 0.0;
    size_t count = 0;
    for (size_t at = 0; at + kBlock <= loop[0].size(); at += kBlock) {
        for (int c = 0; c < 2; ++c) std::copy_n(loop[c].begin() + long(at), kBlock, in[size_t(c)].begin());
        effect->processReplacing(effect, inputs.data(), outputs.data(), kBlock);
        for (int c = 0; c < 2; ++c)
            for (float v : out[size_t(c)]) sum += double(v) * double(v);
        count += 2 * kBlock;
    }
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    return 10.0 * std::log10(sum / double(count) + 1e-30);
}

// The bytes of a chunk an earlier build saved.
Bytes fixture(const char* name) {
    std::ifstream file(std::string(TML_VST_FIXTURES) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

TEST_F(VstChunkTest, ThreadsAskingAtOnceKeepTheirOwnBuffers) {
    // A host's saving thread and its user-interface thread ask for the state at the same time.
    // Each answer stays whole until the same thread asks again, whatever the other one does.
    AEffect* effect = make();
    ASSERT_NE(effect, nullptr);
    const Bytes expected[2] = {chunkOf(effect, false), chunkOf(effect, true)};
    ASSERT_GT(expected[0].size(), 16u);
    ASSERT_GT(expected[1].size(), 16u);
    constexpr int kRequests = 10000;
    std::atomic<int> wrongCopies{0};
    std::atomic<int> damagedBuffers{0};
    Bytes lastCopies[2];
    auto ask = [&](int thread) {
        const uint8_t* previous = nullptr;
        size_t previousSize = 0;
        const Bytes* previousExpected = nullptr;
        for (int i = 0; i < kRequests; ++i) {
            if (previous && Bytes(previous, previous + previousSize) != *previousExpected) ++damagedBuffers;
            const bool preset = (i + thread) % 2 == 1;
            void* data = nullptr;
            const intptr_t size = dispatch(effect, effGetChunk, preset ? 1 : 0, 0, &data);
            if (size <= 0 || !data) {
                ++wrongCopies;
                previous = nullptr;
                continue;
            }
            previous = static_cast<const uint8_t*>(data);
            previousSize = size_t(size);
            previousExpected = &expected[preset ? 1 : 0];
            Bytes copy(previous, previous + previousSize);
            if (copy != *previousExpected) ++wrongCopies;
            if (i == kRequests - 1) lastCopies[thread] = std::move(copy);
        }
    };
    std::thread saving(ask, 0);
    ask(1);
    saving.join();
    EXPECT_EQ(wrongCopies.load(), 0);
    EXPECT_EQ(damagedBuffers.load(), 0);

    // The copies decode to the state they were taken from.
    AEffect* loaded = make();
    ASSERT_NE(loaded, nullptr);
    for (int thread = 0; thread < 2; ++thread) {
        const bool preset = (kRequests - 1 + thread) % 2 == 1;
        ASSERT_TRUE(restore(loaded, lastCopies[thread], preset)) << thread;
        EXPECT_EQ(chunkOf(loaded, preset), expected[preset ? 1 : 0]) << thread;
    }
}

TEST_F(VstChunkTest, RestoredChunkGivesBackTheSameBytes) {
    // Every factory program, and every exported parameter set by the host to 0, 0.5 and 1 (one
    // after the other): the chunk of the state, restored in another effect and in the same one,
    // gives back identical bytes, for the current preset and for the bank.
    AEffect* source = make();
    AEffect* target = make();
    ASSERT_TRUE(source && target);
    ASSERT_GT(source->numPrograms, 1);
    ASSERT_GT(source->numParams, 1);
    struct Row {
        int32_t program; // -1: a parameter row
        int32_t param;
        float value;
    };
    std::vector<Row> rows;
    for (int32_t p = 0; p < source->numPrograms; ++p) rows.push_back({p, -1, 0.0f});
    for (int32_t i = 0; i < source->numParams; ++i)
        for (float value : {0.0f, 0.5f, 1.0f}) rows.push_back({-1, i, value});

    for (const Row& row : rows) {
        if (row.program >= 0)
            dispatch(source, effSetProgram, 0, row.program);
        else
            source->setParameter(source, row.param, row.value);
        const std::string name =
            row.program >= 0 ? "program " + std::to_string(row.program)
                             : "parameter " + std::to_string(row.param) + " at " + std::to_string(row.value);
        for (bool preset : {true, false}) {
            SCOPED_TRACE(name + (preset ? ", preset chunk" : ", bank chunk"));
            const Bytes given = chunkOf(source, preset);
            ASSERT_GT(given.size(), 16u);
            ASSERT_TRUE(restore(target, given, preset));
            EXPECT_EQ(chunkOf(target, preset), given);
            ASSERT_TRUE(restore(source, given, preset));
            EXPECT_EQ(chunkOf(source, preset), given);
        }
    }
}

// Hosts that keep a session as the bank chunk alone (no program call on reload) get back the
// program that was current when the chunk was taken, with everything it holds: the same sound,
// the same program reported, the same program state. Programs the host chooses before or after
// the chunk still win, and bank chunks of earlier builds (a header of zeros) load as before.
TEST_F(VstChunkTest, ABankChunkBringsBackItsCurrentProgram) {
    struct Case {
        const char* name;
        int32_t program;
        int32_t param; // -1: none turned
        float value;
    };
    const Case cases[] = {{"De-Esser", 12, -1, 0.0f}, {"Drum Slam with a knob turned", 4, 3, 0.35f}};
    AEffect* fresh = make();
    ASSERT_NE(fresh, nullptr);
    const double defaultLevel = outputLevel(fresh);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AEffect* source = make();
        ASSERT_NE(source, nullptr);
        dispatch(source, effSetProgram, 0, c.program);
        if (c.param >= 0) source->setParameter(source, c.param, c.value);
        const Bytes bank = chunkOf(source, false);
        const Bytes program = chunkOf(source, true);
        const std::string name = text(source, effGetProgramName);
        const double level = outputLevel(source);
        // The case sounds unlike program 0, or the comparison below would show nothing.
        ASSERT_GT(std::fabs(level - defaultLevel), 1.0);

        AEffect* target = make();
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(restore(target, bank, false));
        EXPECT_EQ(dispatch(target, effGetProgram), c.program);
        EXPECT_EQ(text(target, effGetProgramName), name);
        EXPECT_EQ(chunkOf(target, true), program);
        EXPECT_EQ(chunkOf(target, false), bank);
        EXPECT_NEAR(outputLevel(target), level, 0.1);

        // A host that selects the program first, and one that selects another afterwards.
        AEffect* before = make();
        ASSERT_NE(before, nullptr);
        dispatch(before, effSetProgram, 0, c.program);
        ASSERT_TRUE(restore(before, bank, false));
        EXPECT_EQ(dispatch(before, effGetProgram), c.program);
        EXPECT_EQ(chunkOf(before, true), program);
        ASSERT_TRUE(restore(before, bank, false));
        dispatch(before, effSetProgram, 0, 1);
        EXPECT_EQ(dispatch(before, effGetProgram), 1);
        EXPECT_EQ(text(before, effGetProgramName), "Perky Rap");
    }

    // A bank chunk of an earlier build, saved with De-Esser current and its threshold turned half
    // way: the current program stays, program 12 holds what was saved.
    const Bytes earlier = fixture("bank-program-12-threshold-half.bin");
    ASSERT_GT(earlier.size(), 16u);
    ASSERT_EQ(Bytes(earlier.begin(), earlier.begin() + 16), Bytes(16, 0));
    AEffect* reader = make();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(restore(reader, earlier, false));
    EXPECT_EQ(dispatch(reader, effGetProgram), 0);
    EXPECT_EQ(text(reader, effGetProgramName), "Default");
    dispatch(reader, effSetProgram, 0, 12);
    EXPECT_EQ(text(reader, effGetProgramName), "De-Esser");
    EXPECT_FLOAT_EQ(reader->getParameter(reader, 3), 0.5f);
    AEffect* selecting = make();
    ASSERT_NE(selecting, nullptr);
    dispatch(selecting, effSetProgram, 0, 12);
    ASSERT_TRUE(restore(selecting, earlier, false));
    EXPECT_EQ(dispatch(selecting, effGetProgram), 12);
    EXPECT_FLOAT_EQ(selecting->getParameter(selecting, 3), 0.5f);
}
