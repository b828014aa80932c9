// The effect's state chunk as hosts use it: asked for from several threads at once, and handed
// back to an effect, which must give the same bytes again.
#include "VstTestHost.h"

#include <atomic>
#include <cstdint>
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
