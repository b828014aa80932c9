#pragma once
// Base of a job with its own thread. The subclass supplies run(); its owner
// starts the thread with runThread() and ends it with stopThread() or by destroying the object.
// stopThread() signals the stop event and waits until run() has returned, so a run that loops
// watches the stop event (stopEvent(), also pollable together with descriptors) and returns when
// it is signalled. A derived class stops the thread in its own destructor, before it frees
// anything that its run uses.
//
// runThread(), stopThread() and the destructor belong to the owner's thread; run() executes on the
// new thread, which may start before runThread() has returned.
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Platform/CAutoResetEvent.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace tml {

class CThread : public CCheckedObject {
public:
    explicit CThread(const CString& name);
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    ~CThread() override;

    // Starts the thread. A time-critical thread asks for real-time scheduling; a system that
    // refuses it leaves the thread at normal priority.
    [[nodiscard]] CErrorList* runThread(bool timeCritical);
    // Signals the stop event and waits for the thread's end; nothing when not running.
    void stopThread();

    // Set from a successful runThread() until stopThread(), also after run() has returned.
    bool isRunning() const { return m_running; }
    // The system's id of the thread last started (0 before the first start).
    uint32_t threadId() const { return m_threadId; }
    const CString& name() const { return m_name; }

    // A wake-up signal for run(); nothing in the framework sets it.
    CAutoResetEvent& updateEvent() { return m_updateEvent; }
    // Set by stopThread(). A signal that a run did not consume is still set at the next start.
    CAutoResetEvent& stopEvent() { return m_stopEvent; }

protected:
    // The thread's work. An error it returns is reported on the thread and deleted.
    [[nodiscard]] virtual CErrorList* run() = 0;

private:
    static void* threadProc(void* param);

    uint32_t m_threadId = 0;
    CAutoResetEvent m_updateEvent;
    CAutoResetEvent m_stopEvent;
    pthread_t m_thread{};
    bool m_running = false;
    CString m_name;
    // The new thread publishes its id here before it calls run(); runThread() waits for it.
    std::atomic<uint32_t> m_startedId{0};
};

// The process-wide register of the names of running threads, keyed by thread id.
void registerThreadName(uint32_t threadId, const CString& name);
void unregisterThreadName(uint32_t threadId);
// Copies the name registered for the id into name; false when there is none (diagnostics).
bool findThreadName(uint32_t threadId, CString& name);

} // namespace tml
