// The plug-in library loaded as a host loads it (a copy, dlopen), its effect made and resumed on the
// host's main thread, then driven from threads the host starts later, as a host's process threads
// are: automation and a program first, then blocks. None of those threads reaches the C heap, not even on its
// first call: a library loaded at run time would otherwise have the dynamic loader allocate its
// thread-local data on each thread's first touch of it.
#include "HeapCallCount.h"
#include "host/HostEffect.h"
#include "host/HostLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace freshhostthreadtest {

TEST(FreshHostThread, AThreadsFirstCallsAndBlocksReachNoHeap) {
    orlanhost::HostLibrary library;
    std::string error;
    ASSERT_TRUE(library.prepare(ORLAN_PLUGIN_LIBRARY, "", error)) << error;
    ASSERT_TRUE(library.load(error)) << error;
    constexpr int kBlock = 1024;
    auto host = orlanhost::HostEffect::create(library.entry(), orlanhost::HostSettings{}, 48000.0, kBlock);
    ASSERT_NE(host, nullptr);
    host->resume();
    tml::AEffect* effect = host->effect();
    ASSERT_GT(effect->numParams, 0);

    // Every buffer the blocks use is made here, on the main thread.
    std::vector<std::vector<float>> inputs(size_t(effect->numInputs), std::vector<float>(kBlock, 0.25f));
    std::vector<std::vector<float>> outputs(size_t(effect->numOutputs), std::vector<float>(kBlock));
    std::vector<float*> in, out;
    for (auto& channel : inputs) in.push_back(channel.data());
    for (auto& channel : outputs) out.push_back(channel.data());

    // Several threads, each new to the library; each sets every parameter before its first block and
    // reads one after its blocks.
    for (int thread = 0; thread < 3; ++thread) {
        int64_t heapCalls = -1;
        std::thread([&] {
            tml::test::HeapCallCount count;
            for (int32_t index = 0; index < effect->numParams; ++index)
                effect->setParameter(effect, index, effect->getParameter(effect, index));
            effect->dispatcher(effect, tml::effSetProgram, 0, 1 + thread, nullptr, 0.0f);
            for (int block = 0; block < 4; ++block)
                effect->processReplacing(effect, in.data(), out.data(), kBlock);
            (void)effect->getParameter(effect, 0);
            heapCalls = count.calls();
        }).join();
        EXPECT_EQ(heapCalls, 0) << "thread " << thread;
    }
    host.reset();
    EXPECT_TRUE(library.unload());
}

} // namespace freshhostthreadtest
