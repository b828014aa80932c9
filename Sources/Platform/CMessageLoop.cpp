/*
 * Keeps one thread's message queue and window timers, and delivers both from pump() on that
 * thread. post, setTimer and killTimer find the target loop through the window registry, so they
 * take the registry's lock first and the loop's m_lock second. pump takes one entry at a time
 * under m_lock and lets go of it; dispatch then looks the window up under the registry's lock and
 * calls the procedure with neither lock held. A procedure can therefore post, set timers or pump
 * again, where a held std::mutex would deadlock.
 */
#include "Platform/CMessageLoop.h"

#include "Platform/AudioThreadMark.h"
#include "Platform/CFloatingPointGuard.h"
#include "Platform/CWindowRegistry.h"

#include <algorithm>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace tml {

namespace {

// The innermost loop of this thread; m_previous links it to the one to restore.
thread_local CMessageLoop* t_current = nullptr;

} // namespace

CMessageLoop::CMessageLoop() : m_queue(kInitialQueue), m_owner(gettid()), m_previous(t_current) {
    t_current = this;
}

CMessageLoop::~CMessageLoop() {
    close();
    // A loop that is not the calling thread's current one leaves t_current alone.
    if (t_current == this) t_current = m_previous;
}

void CMessageLoop::close() {
    // post holds this lock from its lookup until onMessagePosted returns, so a post is either
    // finished before the loop closes or finds no loop.
    std::lock_guard<std::mutex> guard(CWindowRegistry::lock());
    if (m_closed) return;
    m_closed = true;
    CWindowRegistry::orphanLocked(this);
}

CMessageLoop* CMessageLoop::current() {
    return t_current;
}

int CMessageLoop::post(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> guard(CWindowRegistry::lock());
    const CWindowRegistry::Window* w = CWindowRegistry::findLocked(window);
    if (!w) return windowError::kInvalidWindow;
    if (!w->loop) return windowError::kNoMessageLoop;
    // The hook runs only for a message that was really queued.
    if (const int error = w->loop->enqueueLocked(Message{window, message, wParam, lParam})) return error;
    w->loop->onMessagePosted();
    return 0;
}

int CMessageLoop::postQuit(int exitCode) {
    CMessageLoop* loop = current();
    if (!loop) return windowError::kNoMessageLoop;
    std::lock_guard<std::mutex> guard(CWindowRegistry::lock());
    // Window 0 marks the message as the loop's own. A negative code survives the casts: -1 is
    // stored as all ones and read back in pump as -1.
    return loop->enqueueLocked(Message{0, windowMessage::kQuit, uintptr_t(exitCode), 0});
}

bool CMessageLoop::quitPosted(int* exitCode) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_quitPosted && exitCode) *exitCode = m_exitCode;
    return m_quitPosted;
}

int CMessageLoop::enqueueLocked(const Message& message) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queued == m_queue.size()) {
        // Growth runs 256, 512 and so on to 8192, then 10000, where the doubling is cut off.
        if (int(m_queued) >= kMaxPostedMessages || isAudioThread()) return windowError::kQueueFull;
        std::vector<Message> grown(std::min(2 * m_queue.size(), size_t(kMaxPostedMessages)));
        // Copied oldest first, which unrolls the ring. With 256 slots and m_first 250, the message
        // at i = 6 comes from slot 0.
        for (size_t i = 0; i < m_queued; ++i) grown[i] = m_queue[(m_first + i) % m_queue.size()];
        m_queue.swap(grown);
        m_first = 0;
    }
    m_queue[(m_first + m_queued) % m_queue.size()] = message;
    ++m_queued;
    return 0;
}

bool CMessageLoop::takeLocked(Message& message) {
    if (m_queued == 0) return false;
    message = m_queue[m_first];
    m_first = (m_first + 1) % m_queue.size();
    --m_queued;
    return true;
}

int CMessageLoop::setTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs) {
    std::lock_guard<std::mutex> guard(CWindowRegistry::lock());
    const CWindowRegistry::Window* w = CWindowRegistry::findLocked(window);
    if (!w) return windowError::kInvalidWindow;
    CMessageLoop* loop = w->loop;
    if (!loop) return windowError::kNoMessageLoop;
    // A period of 3 ms is raised to 10.
    const uint32_t elapse = std::max(elapseMs, kMinimumElapseMs);
    const uint64_t now = loop->now();
    std::lock_guard<std::mutex> loopGuard(loop->m_lock);
    // Setting a timer again overwrites it under a new serial, so a pump that has already collected
    // the old expiry skips it.
    loop->m_timers[TimerKey(window, id)] = Timer{now + elapse, elapse, ++loop->m_serial};
    return 0;
}

int CMessageLoop::killTimer(WindowHandle window, uintptr_t id) {
    std::lock_guard<std::mutex> guard(CWindowRegistry::lock());
    const CWindowRegistry::Window* w = CWindowRegistry::findLocked(window);
    if (!w) return windowError::kInvalidWindow;
    CMessageLoop* loop = w->loop;
    if (!loop) return windowError::kNoMessageLoop;
    std::lock_guard<std::mutex> loopGuard(loop->m_lock);
    return loop->m_timers.erase(TimerKey(window, id)) ? 0 : windowError::kInvalidArgument;
}

void CMessageLoop::forgetWindow(WindowHandle window) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Keys sort by window and then identifier, so a window's timers lie side by side, starting at
    // identifier 0 or above.
    auto it = m_timers.lower_bound(TimerKey(window, 0));
    while (it != m_timers.end() && it->first.first == window) it = m_timers.erase(it);
}

bool CMessageLoop::dispatch(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    WindowProc procedure;
    {
        std::lock_guard<std::mutex> guard(CWindowRegistry::lock());
        const CWindowRegistry::Window* w = CWindowRegistry::findLocked(window);
        // The window may have been destroyed, or have lost its loop, since the message was queued
        // or the timer collected.
        if (!w || w->loop != this) return false;
        procedure = w->procedure;
    }
    // Windows are destroyed only on this thread, so the window outlives the call from here on
    // unless its own procedure destroys it.
    procedure(window, message, wParam, lParam);
    return true;
}

int CMessageLoop::pump() {
    if (gettid() != m_owner) return -1;
    CFloatingPointGuard guard;
    int delivered = 0;

    // One at a time, so that a loop nested in a procedure goes on in the same order.
    size_t waiting;
    {
        std::lock_guard<std::mutex> lockGuard(m_lock);
        // Counting first ends the pump even when a procedure posts a new message each time it is
        // called.
        waiting = m_queued;
    }
    for (; waiting > 0; --waiting) {
        Message message;
        {
            std::lock_guard<std::mutex> lockGuard(m_lock);
            // A pump nested in a procedure may have emptied the queue already.
            if (!takeLocked(message)) break;
            if (message.window == 0 && message.message == windowMessage::kQuit) {
                // Later quit messages leave the first exit code in place, and none counts as
                // delivered.
                if (!m_quitPosted) m_exitCode = int(intptr_t(message.wParam));
                m_quitPosted = true;
                continue;
            }
        }
        if (dispatch(message.window, message.message, message.wParam, message.lParam)) ++delivered;
    }

    const uint64_t now = this->now();
    std::vector<std::tuple<uint64_t, uint64_t, TimerKey>> expired; // due, serial, key
    {
        std::lock_guard<std::mutex> lockGuard(m_lock);
        for (const auto& [key, timer] : m_timers)
            if (timer.due <= now) expired.emplace_back(timer.due, timer.serial, key);
    }
    // Timers due at the same time go by serial: the one set earlier comes first.
    std::sort(expired.begin(), expired.end());
    for (const auto& [due, serial, key] : expired) {
        {
            // A procedure called before may have killed or reset the timer.
            std::lock_guard<std::mutex> lockGuard(m_lock);
            auto it = m_timers.find(key);
            if (it == m_timers.end() || it->second.serial != serial) continue;
            Timer& timer = it->second;
            timer.due += timer.elapse;
            // With a period of 10 and an expiry at 100, a pump at 105 leaves the next at 110; a
            // pump at 125 finds 110 already past and sets 135.
            if (timer.due <= now) timer.due = now + timer.elapse;
        }
        if (dispatch(key.first, windowMessage::kTimer, key.second, 0)) ++delivered;
    }
    return delivered;
}

int CMessageLoop::pendingMessageCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_queued);
}

int CMessageLoop::timerCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_timers.size());
}

bool CMessageLoop::nextTimerDue(uint64_t& dueMs) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_timers.empty()) return false;
    dueMs = UINT64_MAX;
    for (const auto& entry : m_timers) dueMs = std::min(dueMs, entry.second.due);
    return true;
}

} // namespace tml
