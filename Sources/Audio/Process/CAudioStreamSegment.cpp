/*
 * Keeps the block queues of a segment and finds them by address. The constructor makes the first
 * queue before a channel is declared, so the array can hold one queue while queueCount is 0;
 * releaseBlocks therefore walks to the first null entry.
 */
#include "Audio/Process/CAudioStreamSegment.h"

namespace tml {

CAudioStreamSegment::CAudioStreamSegment(double sampleRate, CKOLMAContext* context)
    : sampleRate(sampleRate), context(context) {
    queues[0] = new CAudioBlockQueue();
}

CAudioStreamSegment::~CAudioStreamSegment() {
    releaseBlocks();
    for (int i = kMaxQueues - 1; i >= 0; --i) delete queues[i];
}

CAudioBlockQueue* CAudioStreamSegment::addChannel(int32_t address, int32_t group, int32_t latency) {
    if (queueCount >= kMaxQueues || address < 0 || address >= kMaxAddresses) return nullptr;
    if (consumerPlan) *consumerPlan = 0;
    CAudioBlockQueue* queue = queues[0];
    // The first channel takes over the constructor's queue; only later ones allocate and link.
    if (queueCount > 0) {
        queue = new CAudioBlockQueue();
        queues[queueCount - 1]->next = queue;
        queues[queueCount] = queue;
    }
    queue->setChannel(address, group, latency);
    while (addressCount <= address) queueByAddress[addressCount++] = nullptr;
    // Address 5 on a fresh segment has just set entries 0 to 5 to null and addressCount to 6, so
    // queueOf returns null for the gaps.
    queueByAddress[address] = queue;
    ++queueCount;
    return queue;
}

bool CAudioStreamSegment::isFilled() const {
    if (queueCount == 0) return false;
    for (int i = 0; i < queueCount; ++i)
        if (queues[i]->isEmpty()) return false;
    return true;
}

void CAudioStreamSegment::releaseBlocks() {
    for (int i = 0; i < kMaxQueues && queues[i]; ++i) queues[i]->releaseAll(context);
}

} // namespace tml
