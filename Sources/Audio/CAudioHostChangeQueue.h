#pragma once
// The changes a host makes on its audio thread, kept for the control side. Hosts play automation
// (and now and then choose a program) on the thread that runs the blocks, between two blocks; there
// the plug-in may neither wait for the control lock nor reach the heap, so such a change is only
// noted here, and whoever holds the control lock next makes it through the parameter layer: the
// audio thread itself at the start of its next block when the lock is free, else the thread that
// holds it, before it lets it go.
//
// One slot per exported parameter and one for the program. A slot keeps the value last posted to it
// and the serial number of that posting; the slots are taken in the order of their serials, so each
// change keeps its place among the others, and a value posted twice before it is taken counts once,
// at its later place.
//
// Threads: post and the readers of pending values are wait-free and may run on any thread, also
// on several at once; take runs on one thread at a time (the holder of the control lock).
#include "Core/CPoolAllocator.h"

#include <atomic>
#include <cstdint>

namespace tml {

class CAudioHostChangeQueue {
public:
    TML_POOL_OBJECT

    // The most exported parameters a queue has slots for; the host sees no more.
    static constexpr int32_t kMaxParams = 4096;

    // A change taken from the queue: an exported parameter's normalised value, or the program.
    struct Change {
        bool isProgram;
        int32_t index; // the exported parameter's host index, or the program
        double normValue;
    };

    CAudioHostChangeQueue() = default;
    ~CAudioHostChangeQueue();
    CAudioHostChangeQueue(const CAudioHostChangeQueue&) = delete;
    CAudioHostChangeQueue& operator=(const CAudioHostChangeQueue&) = delete;

    // Makes the slots of paramCount exported parameters (at most kMaxParams), all empty. Before any
    // other call.
    void setParamCount(int32_t paramCount);
    int32_t paramCount() const { return m_paramCount; }

    // Notes a value of an exported parameter (an index outside the slots is ignored) or a program.
    void postParam(int32_t index, double normValue);
    void postProgram(int32_t program);

    // Whether a posted change waits.
    bool hasPending() const { return m_pending.load(std::memory_order_seq_cst) > 0; }
    // The value posted for the parameter and not yet taken; false when none waits.
    bool pendingParam(int32_t index, double& normValue) const;
    bool pendingProgram(int32_t& program) const;

    // Hands every waiting change to apply(const Change&), in the order of the postings, and empties
    // its slot once apply returns true, unless the slot was posted to again meanwhile: that posting
    // waits for the next take. When apply returns false, that change and those after it stay where
    // they are, for the next take. Never allocates.
    template <class Apply> void take(Apply&& apply) {
        const int32_t n = collect();
        for (int32_t i = 0; i < n; ++i) {
            const Taken& taken = m_taken[i];
            if (!apply(Change{taken.slot == m_paramCount,
                              taken.slot == m_paramCount ? int32_t(taken.value) : taken.slot, taken.value}))
                return;
            settle(taken);
        }
    }

private:
    struct Slot {
        std::atomic<double> value{0.0};
        std::atomic<uint64_t> serial{0}; // 0: empty
    };
    struct Taken {
        int32_t slot;
        uint64_t serial;
        double value;
    };

    void post(int32_t slot, double value);
    bool pendingValue(int32_t slot, double& value) const;
    // Fills m_taken with the waiting slots in the order of their serials; returns their count.
    int32_t collect();
    // Empties the slot when its serial is still the taken one.
    void settle(const Taken& taken);

    Slot* m_slots = nullptr; // m_paramCount + 1, the last the program's
    Taken* m_taken = nullptr;
    int32_t m_paramCount = 0;
    std::atomic<uint64_t> m_lastSerial{0};
    std::atomic<int32_t> m_pending{0}; // slots that hold a change
};

} // namespace tml
