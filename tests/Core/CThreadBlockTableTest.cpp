// Blocks kept per thread: each thread's block stays put until the same thread stores again, and
// the entries of ended threads are freed once the table has grown.
#include "Core/CThreadBlockTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace tml;

namespace {

CMemoryBlock tableBlock(const std::string& text) {
    CMemoryBlock block;
    block.assign(text.data(), int(text.size()));
    return block;
}

std::string tableText(const CMemoryBlock& block) {
    return std::string(reinterpret_cast<const char*>(block.data()), size_t(block.size()));
}

// Longer than the inline storage, so that every block is a block of its own.
std::string longText(char c) {
    return std::string(100, c);
}

} // namespace

TEST(ThreadBlockTable, EachThreadKeepsItsBlockUntilItStoresAgain) {
    CThreadBlockTable table;
    CMemoryBlock mine = tableBlock(longText('a'));
    const CMemoryBlock& kept = table.store(mine);
    EXPECT_EQ(mine.size(), 0) << "the content moves into the table";
    const unsigned char* address = kept.data();
    EXPECT_EQ(tableText(kept), longText('a'));

    // Another thread stores twice: its blocks are its own, this thread's block stays.
    std::string otherSeen;
    std::thread other([&] {
        CMemoryBlock first = tableBlock(longText('b'));
        table.store(first);
        CMemoryBlock second = tableBlock(longText('c'));
        otherSeen = tableText(table.store(second));
    });
    other.join();
    EXPECT_EQ(otherSeen, longText('c'));
    EXPECT_EQ(kept.data(), address);
    EXPECT_EQ(tableText(kept), longText('a'));
    EXPECT_EQ(table.count(), 2);

    // This thread's next block replaces its entry.
    CMemoryBlock next = tableBlock("short");
    EXPECT_EQ(tableText(table.store(next)), "short");
    EXPECT_EQ(table.count(), 2);
}

TEST(ThreadBlockTable, EntriesOfEndedThreadsAreFreedWhenTheTableHasGrown) {
    CThreadBlockTable table;
    for (int i = 0; i < 3 * CThreadBlockTable::kPruneCount; ++i) {
        std::thread once([&] {
            CMemoryBlock block = tableBlock(longText('x'));
            table.store(block);
        });
        once.join();
    }
    EXPECT_LE(table.count(), CThreadBlockTable::kPruneCount);

    // Running threads keep their entries however many there are.
    CMemoryBlock own = tableBlock(longText('m'));
    const CMemoryBlock& kept = table.store(own);
    std::vector<std::thread> running;
    std::atomic<int> stored{0};
    std::atomic<bool> release{false};
    for (int i = 0; i < CThreadBlockTable::kPruneCount + 4; ++i)
        running.emplace_back([&] {
            CMemoryBlock block = tableBlock(longText('r'));
            table.store(block);
            ++stored;
            while (!release.load()) std::this_thread::yield();
        });
    while (stored.load() < int(running.size())) std::this_thread::yield();
    EXPECT_GE(table.count(), int(running.size()) + 1);
    EXPECT_EQ(tableText(kept), longText('m'));
    release = true;
    for (std::thread& thread : running) thread.join();
}
