#include "Platform/CLockFreeStack.h"

#include <cstring>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tml {

namespace {

using Word = unsigned __int128;

inline Word toWord(CLockFreeStack::Entry* top, uint64_t tag) {
    return (Word(tag) << 64) | Word(reinterpret_cast<uintptr_t>(top));
}

// One 16-byte compare-and-swap of the head. Written out, because compilers may route a 16-byte
// atomic builtin through a library that is allowed to use a lock.
inline bool swapHead(void* head, Word expected, Word desired) {
    uint64_t expectedLow = uint64_t(expected), expectedHigh = uint64_t(expected >> 64);
    bool swapped;
    asm volatile("lock cmpxchg16b %1"
                 : "=@ccz"(swapped), "+m"(*static_cast<Word*>(head)), "+a"(expectedLow), "+d"(expectedHigh)
                 : "b"(uint64_t(desired)), "c"(uint64_t(desired >> 64))
                 : "memory");
    return swapped;
}

// ThreadSanitizer does not see the instruction above; tell it that a push publishes the entry and
// a pop receives it.
#if defined(__SANITIZE_THREAD__)
inline void publish(void* head) {
    __tsan_release(head);
}
inline void receive(void* head) {
    __tsan_acquire(head);
}
#else
inline void publish(void*) {}
inline void receive(void*) {}
#endif

// The link of an entry that may have left the list since its address was read (see pop). The
// entry's new owner may be writing into it with plain stores meanwhile, which ThreadSanitizer would
// report; this one load is therefore kept out of its view, in a function of its own that is not
// inlined there, while the rest of pop stays checked.
#if defined(__SANITIZE_THREAD__)
#define TML_LINK_READ_UNCHECKED __attribute__((no_sanitize_thread, noinline))
#else
#define TML_LINK_READ_UNCHECKED
#endif
TML_LINK_READ_UNCHECKED CLockFreeStack::Entry* linkOf(CLockFreeStack::Entry* entry) {
    return __atomic_load_n(&entry->next, __ATOMIC_RELAXED);
}

} // namespace

// The two halves of the head are read one at a time; a torn pair (pointer of one version, counter
// of another) can never equal the current head, so the swap below fails and the loop reads again.
void CLockFreeStack::push(Entry* entry) {
    for (;;) {
        uint64_t tag = __atomic_load_n(&m_head.tag, __ATOMIC_ACQUIRE);
        Entry* top = __atomic_load_n(&m_head.top, __ATOMIC_ACQUIRE);
        __atomic_store_n(&entry->next, top, __ATOMIC_RELAXED);
        publish(&m_head);
        if (swapHead(&m_head, toWord(top, tag), toWord(entry, tag + 1))) return;
    }
}

// Reading top's link can meet the thread that popped the same entry a moment ago and now writes
// into it; the value read is then stale and the counter makes the swap fail. The entry's memory
// stays mapped for the allocator's lifetime, so the read itself is always valid. The link is read
// atomically, as push writes it (a plain load on x86-64).
CLockFreeStack::Entry* CLockFreeStack::pop() {
    for (;;) {
        uint64_t tag = __atomic_load_n(&m_head.tag, __ATOMIC_ACQUIRE);
        Entry* top = __atomic_load_n(&m_head.top, __ATOMIC_ACQUIRE);
        if (!top) return nullptr;
        Entry* next = linkOf(top);
        if (swapHead(&m_head, toWord(top, tag), toWord(next, tag + 1))) {
            receive(&m_head);
            return top;
        }
    }
}

void CLockFreeStack::reset() {
    for (;;) {
        uint64_t tag = __atomic_load_n(&m_head.tag, __ATOMIC_ACQUIRE);
        Entry* top = __atomic_load_n(&m_head.top, __ATOMIC_ACQUIRE);
        if (swapHead(&m_head, toWord(top, tag), toWord(nullptr, tag + 1))) return;
    }
}

int CLockFreeStack::countUnsafe() const {
    int n = 0;
    for (Entry* e = m_head.top; e; e = e->next) ++n;
    return n;
}

} // namespace tml
