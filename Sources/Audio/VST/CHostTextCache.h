#pragma once
// The texts last handed to the host, one per index (an exported parameter's label or display, a
// program's name), up to 23 bytes each. A thread that may not wait (the host's audio thread) answers
// from them while the object a text comes from is held by another thread.
//
// Threads: store and load are wait-free and may run on any threads at once. Of two stores to one
// index at the same moment one is kept; a load that meets a store retries a few times, then reports
// nothing. setCount runs before any other call.
#include <atomic>
#include <cstdint>
#include <memory>

namespace tml {

class CHostTextCache {
public:
    // The longest text kept, in bytes, without its terminating zero.
    static constexpr int kMaxTextBytes = 23;

    // Makes count empty entries.
    void setCount(int32_t count);
    int32_t count() const { return m_count; }
    // Keeps text (zero-terminated; cut after kMaxTextBytes) for index; an index outside the entries
    // is ignored.
    void store(int32_t index, const char* text);
    // Copies the text kept for index into out (capacity bytes, zero-terminated); false, with out
    // empty, when none is kept or it kept changing while read.
    bool load(int32_t index, char* out, int capacity) const;

private:
    static constexpr int kWords = (kMaxTextBytes + 1) / 8;
    struct Entry {
        // Even while the words are at rest, odd while a store writes them; 0 for never stored.
        std::atomic<uint32_t> sequence{0};
        std::atomic<uint64_t> words[kWords] = {};
    };

    std::unique_ptr<Entry[]> m_entries;
    int32_t m_count = 0;
};

} // namespace tml
