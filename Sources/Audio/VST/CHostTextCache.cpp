#include "Audio/VST/CHostTextCache.h"

#include <algorithm>
#include <cstring>

namespace tml {

void CHostTextCache::setCount(int32_t count) {
    m_count = count > 0 ? count : 0;
    m_entries.reset(m_count > 0 ? new Entry[size_t(m_count)] : nullptr);
}

void CHostTextCache::store(int32_t index, const char* text) {
    if (index < 0 || index >= m_count || !text) return;
    Entry& entry = m_entries[index];
    uint32_t sequence = entry.sequence.load(std::memory_order_relaxed);
    // Another store is writing this entry: its text is as recent as this one.
    if ((sequence & 1) ||
        !entry.sequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acquire))
        return;
    char bytes[kWords * 8] = {};
    std::strncpy(bytes, text, kMaxTextBytes);
    // Each word is released, so that a load that reads it also sees the odd sequence before it.
    for (int w = 0; w < kWords; ++w) {
        uint64_t word;
        std::memcpy(&word, bytes + 8 * w, sizeof word);
        entry.words[w].store(word, std::memory_order_release);
    }
    entry.sequence.store(sequence + 2, std::memory_order_release);
}

bool CHostTextCache::load(int32_t index, char* out, int capacity) const {
    if (!out || capacity <= 0) return false;
    out[0] = '\0';
    if (index < 0 || index >= m_count) return false;
    const Entry& entry = m_entries[index];
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const uint32_t before = entry.sequence.load(std::memory_order_acquire);
        if (before == 0) return false;
        if (before & 1) continue;
        // Each word is acquired, so that the sequence is read again after all of them.
        uint64_t words[kWords];
        for (int w = 0; w < kWords; ++w) words[w] = entry.words[w].load(std::memory_order_acquire);
        if (entry.sequence.load(std::memory_order_relaxed) != before) continue;
        char bytes[kWords * 8];
        std::memcpy(bytes, words, sizeof bytes);
        bytes[kMaxTextBytes] = '\0';
        const size_t length = std::min(std::strlen(bytes), size_t(capacity - 1));
        std::memcpy(out, bytes, length);
        out[length] = '\0';
        return true;
    }
    return false;
}

} // namespace tml
