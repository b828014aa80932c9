/*
 * Holds copies of state bytes in a fixed table, one entry per definition, element and channel.
 * keep overwrites a matching entry or appends one, and find falls back to a related channel's
 * state.
 */
#include "Audio/Process/CAudioCarriedStates.h"

#include <cstring>

namespace tml {

void CAudioCarriedStates::keep(const CAudioProcessDefBase* definition, int32_t element, int32_t channel,
                               int32_t group, const void* bytes, int32_t size) {
    if (size <= 0 || size > kMaxBytes || !bytes) return;
    Entry* entry = nullptr;
    for (int i = 0; i < m_count && !entry; ++i) {
        Entry& kept = m_entries[i];
        if (kept.definition == definition && kept.element == element && kept.channel == channel)
            entry = &kept;
    }
    if (!entry) {
        // A full table drops new keys silently, but existing ones can still be updated.
        if (m_count == kCapacity) return;
        entry = &m_entries[m_count++];
    }
    entry->definition = definition;
    entry->element = element;
    entry->channel = channel;
    entry->group = group;
    entry->size = size;
    std::memcpy(entry->bytes, bytes, size_t(size));
}

const CAudioCarriedStates::Entry* CAudioCarriedStates::find(const CAudioProcessDefBase* definition,
                                                            int32_t element, int32_t channel,
                                                            int32_t group) const {
    // An exact channel wins, then the earliest entry of the group, then the earliest of the
    // element. With channel 0 in group 0 and channel 1 in group 1, asking for channel 5 of group 1
    // gives channel 1's state.
    const Entry* ofGroup = nullptr;
    const Entry* first = nullptr;
    for (int i = 0; i < m_count; ++i) {
        const Entry& kept = m_entries[i];
        if (kept.definition != definition || kept.element != element) continue;
        if (kept.channel == channel) return &kept;
        if (!ofGroup && kept.group == group) ofGroup = &kept;
        if (!first) first = &kept;
    }
    return ofGroup ? ofGroup : first;
}

} // namespace tml
