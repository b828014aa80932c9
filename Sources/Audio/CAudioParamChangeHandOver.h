#pragma once
// The hand-over of queued changes to the audio thread: two change queues used in turn. The threads
// that queue changes fill the pending queue under the audio lock; at the start of a block the audio
// thread exchanges it for the other, empty queue, which is all it does under the lock, and walks
// the queue it took without the lock. Both queues keep their nodes, so once they have grown to the
// number of changes a block usually brings, handing changes over allocates nothing.
//
// The audio thread never waits for the lock: while another thread holds it, the changes wait for
// the next block.
#include "Audio/CAudioParamChangeQueue.h"
#include "Platform/CCriticalSection.h"

namespace tml {

class CAudioParamChangeHandOver {
public:
    TML_POOL_OBJECT

    explicit CAudioParamChangeHandOver(CCriticalSection& audioLock) : m_lock(audioLock) {}
    CAudioParamChangeHandOver(const CAudioParamChangeHandOver&) = delete;
    CAudioParamChangeHandOver& operator=(const CAudioParamChangeHandOver&) = delete;

    // The caller holds the audio lock: the queue that collects the changes for the next block.
    CAudioParamChangeQueue& pending() { return *m_pending; }

    // Audio thread: drops the references of the queue taken last time; then, when the audio lock is
    // free and the pending queue holds changes, makes the emptied queue the pending one and returns
    // the full one, which stays the audio thread's until the next take or finish. Null when nothing
    // is pending or the lock is held elsewhere.
    CAudioParamChangeQueue* take();
    // Audio thread: drops the references of the queue taken last time; its nodes stay.
    void finish();

private:
    CCriticalSection& m_lock;
    CAudioParamChangeQueue m_queues[2];
    CAudioParamChangeQueue* m_pending = &m_queues[0]; // guarded by the audio lock
    CAudioParamChangeQueue* m_taken = nullptr;        // the audio thread's
};

} // namespace tml
