#pragma once
// A named visualisation slot of a collector: the modules that make items under a name hand them to
// the collector with the slot, and the user interface's listeners are counted per slot. A slot
// lives in its collector's map from its first getSlot until the collector goes, at one address.
//
// The counts change only in the collector's update (on the audio thread, or while the host does
// not process); submitData reads the export counts on the audio thread without a lock, so they are
// relaxed atomics, as is the enable parameter, which the first listener's thread makes.
//
// The slot also holds its queued items, in the collector's two generations (CAudioVizCollector).
#include "Core/CArray.h"
#include "Core/CString.h"

#include <atomic>
#include <cstdint>

namespace tml {

class CAudioParam;
class CAudioVizCollector;
class CAudioVizData;

struct CAudioVizSlot {
    // Channel groups of an instance.
    static constexpr int kGroupCount = 8;
    // The most items queued per slot; a full queue keeps the newest.
    static constexpr int32_t kMaxQueuedItems = 1024;

    using ItemArray = CArray<CAudioVizData*>;

    // The owning collector, through which a module that holds the slot submits its items.
    CAudioVizCollector* collector = nullptr;
    // The slot name: the key of the collector's map entry.
    const CString* name = nullptr;
    // Listeners of this instance plus those that read the slot through export slots; never below 0.
    std::atomic<int32_t> listenerCount{0};
    // Listeners that read the slot through export slots, in all and per channel group.
    std::atomic<int32_t> exportListenerTotal{0};
    std::atomic<int32_t> exportListeners[kGroupCount] = {};
    // The parameter named by the slot name followed by "-enable"; null until the first listener
    // arrives.
    std::atomic<CAudioParam*> enableParam{nullptr};
    // The items queued, oldest first, per generation of the collector: the audio thread appends
    // to the current one under the collector's queueLock; the other one belongs to the writer of
    // the payload. Owned; each has room for kMaxQueuedItems from the slot's making on.
    ItemArray queued[2];
    // The slot the collector made next; null for the newest.
    std::atomic<CAudioVizSlot*> next{nullptr};
};

// A listener change queued for the next update: the sum of the listen (+1) and unlisten (-1)
// requests of a slot since the last one.
struct CAudioVizListenDelta {
    CAudioVizSlot* slot = nullptr;
    int32_t delta = 0;
};

// One export slot that a listener of this instance reads under a visualisation name, with the sum
// of its requests (pending) or its applied count.
struct CAudioVizExportListenEntry {
    int32_t exportSlot = 0;
    int32_t count = 0;
};

} // namespace tml
