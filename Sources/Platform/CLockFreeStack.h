#pragma once
// A lock-free LIFO list of free memory blocks. The head is a pointer and a change counter updated
// together with one 16-byte compare-and-swap, so a block that is popped, reused and pushed again
// between another thread's read and its swap cannot be mistaken for the head it read (ABA).
// A free block's first eight bytes hold its link.
#include <cstdint>

namespace tml {

class CLockFreeStack {
public:
    struct Entry {
        Entry* next;
    };

    CLockFreeStack() = default;
    CLockFreeStack(const CLockFreeStack&) = delete;
    CLockFreeStack& operator=(const CLockFreeStack&) = delete;

    void push(Entry* entry);
    Entry* pop();
    // Empties the list without touching its entries (used when the memory behind them is released).
    void reset();
    // Number of entries; only meaningful while no other thread changes the list.
    int countUnsafe() const;
    Entry* peekUnsafe() const { return m_head.top; }

private:
    struct alignas(16) Head {
        Entry* top;
        uint64_t tag;
    };
    Head m_head{nullptr, 0};
};

} // namespace tml
