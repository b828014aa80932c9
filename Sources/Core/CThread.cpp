/*
 * Runs a subclass's run() on a pthread and keeps a locked, process-wide map from thread id to
 * name. runThread() creates the events, starts threadProc and waits until the new thread has
 * published its id; only then does it register the name and mark the object running. stopThread()
 * signals, joins, then removes the name. A failed start leaves m_running false, so a later stop
 * does nothing.
 */
#include "Core/CThread.h"

#include "Core/CMap.h"
#include "Core/CSystem.h"
#include "Platform/CCriticalSection.h"
#include "Platform/CFloatingPointGuard.h"

#include <cerrno>
#include <sched.h>
#include <unistd.h>

namespace tml {

namespace {

struct ThreadNameRegistry {
    CCriticalSection lock;
    CMap<int32_t, CString> names;
};

ThreadNameRegistry& registry() {
    static ThreadNameRegistry r;
    return r;
}

} // namespace

void registerThreadName(uint32_t threadId, const CString& name) {
    ThreadNameRegistry& r = registry();
    CCriticalSectionLock guard(r.lock);
    // A second registration for the same id replaces its name.
    r.names.findOrInsert(int32_t(threadId))->value() = name;
}

void unregisterThreadName(uint32_t threadId) {
    ThreadNameRegistry& r = registry();
    CCriticalSectionLock guard(r.lock);
    r.names.remove(int32_t(threadId));
}

bool findThreadName(uint32_t threadId, CString& name) {
    ThreadNameRegistry& r = registry();
    CCriticalSectionLock guard(r.lock);
    auto* node = r.names.find(int32_t(threadId));
    if (!node) return false;
    // Copied under the lock, because another thread may remove the entry as soon as it is
    // released.
    name = node->value();
    return true;
}

CThread::CThread(const CString& name) : m_name(name) {}

CThread::~CThread() {
    stopThread();
}

CErrorList* CThread::runThread(bool timeCritical) {
    if (m_running)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CThread_runThread_AlreadyRunning Thread is already running.");

    for (CAutoResetEvent* event : {&m_updateEvent, &m_stopEvent}) {
        if (const int code = event->create())
            return TML_ERROR(
                CString::empty(),
                "@tmlstr_CThread_runThread_createEvent Unable to create a thread update event (error %1)",
                CString::fromInt(code));
    }

    // Zero means not yet started; without this reset a second start would see the previous run's
    // id and not wait.
    m_startedId.store(0);
    if (const int code = pthread_create(&m_thread, nullptr, &CThread::threadProc, this))
        return TML_ERROR(CString::empty(), "@tmlstr_CThread_runThread_createThread Thread creation error %1",
                         CString::fromInt(code));
    m_startedId.wait(0);
    m_threadId = m_startedId.load();

    if (timeCritical) {
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
        // Real-time scheduling needs a privilege that hosts rarely have; without it the thread
        // keeps its normal priority.
        pthread_setschedparam(m_thread, SCHED_FIFO, &param);
    }

    if (!m_name.isEmpty()) registerThreadName(m_threadId, m_name);
    m_running = true;
    return nullptr;
}

void CThread::stopThread() {
    // A run that has already returned still counts as running, so its thread is joined here too.
    if (!m_running) return;
    // Must precede the join, which would otherwise wait forever for a run that loops until this
    // event.
    m_stopEvent.set();
    pthread_join(m_thread, nullptr);
    m_thread = pthread_t{};
    if (!m_name.isEmpty()) unregisterThreadName(m_threadId);
    m_running = false;
}

void* CThread::threadProc(void* param) {
    CFloatingPointGuard floatingPoint;
    CThread* thread = static_cast<CThread*>(param);
    thread->m_startedId.store(uint32_t(gettid()));
    thread->m_startedId.notify_one();

    // Nobody receives the error of a run: it is logged and shown in the fatal-error window from
    // this thread.
    if (CErrorList* error = thread->run()) CSystem::showErrorWindow(error);
    return nullptr;
}

} // namespace tml
