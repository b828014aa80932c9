#pragma once
// One of the 48 export slots of the process (CAudioVizSlotManager): a channel group of one
// collector holds it and posts copies of its items there, per visualisation name, for the
// collectors of other instances whose user interfaces listen to the name inside the export slot.
// The remote listeners' changes wait here until the holder applies them.
//
// Locks: dataLock guards isFree, holderInstance and dataQueues; listenLock guards listenDeltas.
// listenCounts belongs to the holder (holding is exclusive, claimed under dataLock).
#include "Audio/CAudioVizData.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Platform/CCriticalSection.h"

#include <cstdint>

namespace tml {

// An exported copy waiting in an export slot's queue of one visualisation name.
struct CAudioVizQueueEntry {
    TML_POOL_OBJECT

    CAudioVizQueueEntry() = default;
    CAudioVizQueueEntry(const CAudioVizQueueEntry&) = delete;
    CAudioVizQueueEntry& operator=(const CAudioVizQueueEntry&) = delete;
    ~CAudioVizQueueEntry() { delete item; }

    // The audio environment's time when the entry was posted.
    double time = 0.0;
    // The copy; owned.
    CAudioVizData* item = nullptr;
    // The instance ids of the collectors that have written the entry into a payload.
    CArray<int32_t, 4> takenBy;
    // The remote listener count of the item's group when it was posted: the collector whose take
    // completes it destroys the entry.
    int32_t expectedReaders = 0;
    CAudioVizQueueEntry* newer = nullptr;
    CAudioVizQueueEntry* older = nullptr;
};

// The entries of one visualisation name, oldest to newest; owns them.
class CAudioVizQueue {
public:
    CAudioVizQueue() = default;
    CAudioVizQueue(const CAudioVizQueue&) = delete;
    CAudioVizQueue& operator=(const CAudioVizQueue&) = delete;
    ~CAudioVizQueue();

    // Links the entry as the newest.
    void append(CAudioVizQueueEntry* entry);
    // Unlinks the entry (the caller destroys it).
    void unlink(CAudioVizQueueEntry* entry);

    CAudioVizQueueEntry* oldest = nullptr;
    CAudioVizQueueEntry* newest = nullptr;
};

class CAudioVizExportSlot {
public:
    using NameCounts = CMap<CString, int32_t>;
    using DataQueues = CMap<CString, CAudioVizQueue>;
    // How long an exported copy waits for its readers.
    static constexpr double kMaxAge = 0.75;

    CAudioVizExportSlot() = default;
    CAudioVizExportSlot(const CAudioVizExportSlot&) = delete;
    CAudioVizExportSlot& operator=(const CAudioVizExportSlot&) = delete;
    ~CAudioVizExportSlot();

    // Appends an entry to the queue of the name and takes the item.
    void postItem(const CString& name, CAudioVizData* item, double time, int32_t expectedReaders);
    // Destroys, per name, the oldest entries posted before now - kMaxAge (an emptied queue stays).
    // Nothing while another thread holds dataLock: the holder's audio thread does not wait for a
    // reader and prunes at a later block.
    void prune(double now);
    // Frees the export slot and destroys its queues; the listener maps stay for the next holder.
    void release();
    // Destroys the queues with their entries (under dataLock).
    void clearQueues();

    CCriticalSection dataLock;
    bool isFree = true;
    int32_t holderInstance = -1;
    CCriticalSection listenLock;
    // Listener changes from elsewhere that the holder has still to apply; an entry summing to 0 is
    // removed.
    NameCounts* listenDeltas = nullptr;
    // Remote listeners per name as applied by the holder.
    NameCounts* listenCounts = nullptr;
    DataQueues* dataQueues = nullptr;
};

} // namespace tml
