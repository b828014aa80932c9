#include "Platform/CLockFreeStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using tml::CLockFreeStack;

TEST(CLockFreeStack, LastInFirstOut) {
    CLockFreeStack stack;
    CLockFreeStack::Entry e[3];
    EXPECT_EQ(stack.pop(), nullptr);
    for (auto& x : e) stack.push(&x);
    EXPECT_EQ(stack.countUnsafe(), 3);
    EXPECT_EQ(stack.pop(), &e[2]);
    EXPECT_EQ(stack.pop(), &e[1]);
    stack.push(&e[2]);
    EXPECT_EQ(stack.pop(), &e[2]);
    EXPECT_EQ(stack.pop(), &e[0]);
    EXPECT_EQ(stack.pop(), nullptr);
}

TEST(CLockFreeStack, ConcurrentPopPushNeverLosesOrDuplicatesEntries) {
    // Threads move entries through the stack as fast as they can; afterwards every entry must be
    // back on it exactly once. A reuse (ABA) fault loses or duplicates entries under this load.
    constexpr int kEntries = 64;
    constexpr int kThreads = 4;
    constexpr int kRounds = 50000;
    CLockFreeStack stack;
    std::vector<CLockFreeStack::Entry> entries(kEntries);
    for (auto& e : entries) stack.push(&e);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                CLockFreeStack::Entry* a = stack.pop();
                CLockFreeStack::Entry* b = stack.pop();
                if (a) stack.push(a);
                if (b) stack.push(b);
            }
        });
    for (auto& th : threads) th.join();
    // A damaged list may hold a cycle: pop no more than one entry too many.
    std::set<CLockFreeStack::Entry*> seen;
    int popped = 0;
    while (popped <= kEntries) {
        CLockFreeStack::Entry* e = stack.pop();
        if (!e) break;
        ++popped;
        seen.insert(e);
    }
    EXPECT_EQ(popped, kEntries);
    EXPECT_EQ(seen.size(), size_t(kEntries));
}
