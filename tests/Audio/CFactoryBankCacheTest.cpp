// The process-wide factory banks: one bank per embedded resource whoever asks, shared until the
// last reference goes, and nothing kept for a resource that does not read.
#include "Audio/CFactoryBankCache.h"
#include "AudioTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace tml;
using namespace tml::audiotest;

namespace {

// The block of a bank of count presets "zz99:P<i>", as the library embeds a factory bank.
Bytes factoryBankBlock(int count) {
    // Each preset gets its own index in its name, so a test can pick one out after loading: with a
    // count of 3 they are zz99:P0 to zz99:P2.
    CAudioPresetBank bank;
    bank.name = "Shipped";
    for (int i = 0; i < count; ++i) {
        CAudioPreset* preset = bank.addPreset();
        preset->name = ("zz99:P" + std::to_string(i)).c_str();
        preset->entries.findOrInsert(CString("gain"))->value().assign("abc", 3);
    }
    CMemoryWriteBuffer out;
    // EXPECT is used here because ASSERT returns without a value, which a function returning Bytes
    // cannot do.
    EXPECT_EQ(takeMessage(bank.saveBlock(out)), "");
    return contentOf(out);
}

// The resource only points into the given bytes and holds no copy. The caller must keep the block
// in a variable for as long as the resource is used; a temporary would leave the pointer dangling.
CResourceData resourceOf(const Bytes& bytes) {
    CResourceData resource;
    resource.data = bytes.data();
    resource.size = int32_t(bytes.size());
    return resource;
}

} // namespace

TEST(CFactoryBankCache, EveryRequestOfOneResourceGetsOneBankUntilTheLastReleases) {
    const Bytes first = factoryBankBlock(3);
    const Bytes second = factoryBankBlock(2);
    // The cache belongs to the whole process, so the counts below are compared with this starting
    // value and not with 0.
    const int before = CFactoryBankCache::count();
    CErrorList* error = nullptr;
    const CAudioPresetBank* a = CFactoryBankCache::acquire(resourceOf(first), error);
    ASSERT_NE(a, nullptr);
    const CAudioPresetBank* b = CFactoryBankCache::acquire(resourceOf(first), error);
    const CAudioPresetBank* c = CFactoryBankCache::acquire(resourceOf(second), error);
    EXPECT_EQ(a, b);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->count(), 3);
    EXPECT_EQ(c->count(), 2);
    // The bank was called Shipped when it was saved, so the name seen here does not come from that
    // field.
    EXPECT_EQ(utf8(a->name), "Factory ROM");
    EXPECT_EQ(CFactoryBankCache::count(), before + 2);

    CFactoryBankCache::release(a);
    // The pointers a and b are the same bank with two references, so one release removes nothing
    // and b can still be read.
    EXPECT_EQ(CFactoryBankCache::count(), before + 2);
    EXPECT_EQ(utf8(b->preset(2)->name), "zz99:P2");
    CFactoryBankCache::release(b);
    CFactoryBankCache::release(c);
    EXPECT_EQ(CFactoryBankCache::count(), before);
    // A bank the cache did not give is left alone.
    CAudioPresetBank own;
    CFactoryBankCache::release(&own);
    EXPECT_EQ(CFactoryBankCache::count(), before);
}

TEST(CFactoryBankCache, AResourceThatDoesNotReadGivesItsErrorAndKeepsNothing) {
    Bytes cut = factoryBankBlock(3);
    cut.resize(cut.size() / 2);
    const int before = CFactoryBankCache::count();
    CErrorList* error = nullptr;
    EXPECT_EQ(CFactoryBankCache::acquire(resourceOf(cut), error), nullptr);
    EXPECT_NE(takeMessage(error), "");
    EXPECT_EQ(CFactoryBankCache::count(), before);
}

TEST(CFactoryBankCache, InstancesMadeOnSeveralThreadsAtOnceShareOneBank) {
    const Bytes block = factoryBankBlock(13);
    const int before = CFactoryBankCache::count();
    constexpr int kThreads = 8;
    // Each thread writes only its own element and the main thread reads after the joins, so no
    // lock is needed.
    std::vector<const CAudioPresetBank*> got(kThreads, nullptr);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Every thread counts itself down and then spins until the counter reaches 0, so the
            // eight first requests come as close together as possible.
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            CErrorList* error = nullptr;
            for (int round = 0; round < 50; ++round) {
                const CAudioPresetBank* bank = CFactoryBankCache::acquire(resourceOf(block), error);
                // The reference from round 0 is kept and the other 49 are given back at once, so
                // each thread ends with exactly one.
                if (round == 0) got[size_t(t)] = bank;
                if (round > 0) CFactoryBankCache::release(bank);
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (const CAudioPresetBank* bank : got) EXPECT_EQ(bank, got[0]);
    ASSERT_NE(got[0], nullptr);
    EXPECT_EQ(got[0]->count(), 13);
    EXPECT_EQ(CFactoryBankCache::count(), before + 1);
    // These eight releases match the eight references kept by the threads; the last one must empty
    // the cache of this bank.
    for (const CAudioPresetBank* bank : got) CFactoryBankCache::release(bank);
    EXPECT_EQ(CFactoryBankCache::count(), before);
}
