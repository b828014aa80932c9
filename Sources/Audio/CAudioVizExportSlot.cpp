/*
 * Holds exported visualisation copies in one linked queue per name until readers of other
 * instances have had their time with them. Posting adds at the newest end and pruning removes from
 * the oldest; release and clearQueues drop the whole map with its entries. The queue has no lock
 * of its own, so every append or unlink relies on dataLock being held around it.
 */
#include "Audio/CAudioVizExportSlot.h"

namespace tml {

CAudioVizQueue::~CAudioVizQueue() {
    while (CAudioVizQueueEntry* entry = oldest) {
        oldest = entry->newer;
        delete entry;
    }
    newest = nullptr;
}

void CAudioVizQueue::append(CAudioVizQueueEntry* entry) {
    entry->newer = nullptr;
    entry->older = newest;
    if (newest)
        newest->newer = entry;
    else
        oldest = entry;
    newest = entry;
}

// An entry without a neighbour sat at that end, so oldest or newest moves instead. The entry must
// be in this queue.
void CAudioVizQueue::unlink(CAudioVizQueueEntry* entry) {
    if (entry->older)
        entry->older->newer = entry->newer;
    else
        oldest = entry->newer;
    if (entry->newer)
        entry->newer->older = entry->older;
    else
        newest = entry->older;
    entry->newer = nullptr;
    entry->older = nullptr;
}

CAudioVizExportSlot::~CAudioVizExportSlot() {
    delete dataQueues;
    delete listenCounts;
    delete listenDeltas;
}

void CAudioVizExportSlot::postItem(const CString& name, CAudioVizData* item, double time,
                                   int32_t expectedReaders) {
    // The entry is allocated and filled before dataLock is taken, which keeps the locked part
    // short.
    auto* entry = new CAudioVizQueueEntry();
    entry->time = time;
    entry->item = item;
    entry->expectedReaders = expectedReaders;
    CCriticalSectionLock guard(dataLock);
    if (!dataQueues) dataQueues = new DataQueues();
    dataQueues->findOrInsert(name)->value().append(entry);
}

void CAudioVizExportSlot::prune(double now) {
    // The holder's audio thread prunes; while a reader writes the entries out, it prunes next time.
    if (!dataLock.tryEnter()) return;
    if (dataQueues) {
        for (auto* node : *dataQueues) {
            CAudioVizQueue& queue = node->value();
            while (CAudioVizQueueEntry* entry = queue.oldest) {
                // The scan ends at the first entry young enough: with now at 10.0, one posted at
                // 9.2 goes and one posted at 9.25 stays.
                if (!(entry->time < now - kMaxAge)) break;
                queue.unlink(entry);
                delete entry;
            }
        }
    }
    dataLock.leave();
}

void CAudioVizExportSlot::release() {
    CCriticalSectionLock guard(dataLock);
    isFree = true;
    holderInstance = -1;
    delete dataQueues;
    dataQueues = nullptr;
}

void CAudioVizExportSlot::clearQueues() {
    CCriticalSectionLock guard(dataLock);
    delete dataQueues;
    dataQueues = nullptr;
}

} // namespace tml
