#pragma once
// The running values of workers that leave the graph while the stream runs, kept for the length of
// one host block so that the workers that take their place go on from them. A routing change moves a
// channel from one channel group's chain to another's: the worker of the old chain hands in its
// state as it goes (and every worker that carries its own state over a format change hands in a
// copy), and a fresh worker of the same definition and layer, set up in the same block, takes the
// state of its own channel, else of its own group, else of any channel. Only a host block's workers
// use the store, and it is emptied at the start of each (CAudioProcessEnv::beginHostBlock), so a
// state never crosses a resume.
//
// Written and read by the thread that runs the graph only; a fixed store, no allocation.
#include <cstdint>

namespace tml {

class CAudioProcessDefBase;

class CAudioCarriedStates {
public:
    static constexpr int kCapacity = 32;
    // Enough for the largest worker state (a valve stage's kernel record).
    static constexpr int32_t kMaxBytes = 704;

    struct Entry {
        const CAudioProcessDefBase* definition = nullptr;
        int32_t element = 0;
        int32_t channel = 0;
        int32_t group = 0;
        int32_t size = 0;
        alignas(8) uint8_t bytes[kMaxBytes];
    };

    // Keeps size bytes of state for the worker of a definition, layer (element), channel and group;
    // replaces what was kept for the same worker. Nothing is kept when size is not within
    // 1 to kMaxBytes, or when the store is full.
    void keep(const CAudioProcessDefBase* definition, int32_t element, int32_t channel, int32_t group,
              const void* bytes, int32_t size);
    // The state kept for that definition and layer: of the channel, else of the group, else the
    // first kept; null when none was.
    const Entry* find(const CAudioProcessDefBase* definition, int32_t element, int32_t channel,
                      int32_t group) const;
    // Forgets every state.
    void clear() { m_count = 0; }

private:
    Entry m_entries[kCapacity];
    int m_count = 0;
};

} // namespace tml
