#pragma once
// The message loop of one thread: a queue of messages posted to the thread's windows and the
// timers of those windows on a monotonic clock, delivered by pump() on that thread.
//
// Posting (post) works from any thread and only queues; delivery happens only in pump(), on the
// loop's own thread, in the order of posting. A message whose window has been destroyed by the time
// it comes up is dropped. Timers fire no more often than their elapse time: an expired timer gives
// one timer message (windowMessage::kTimer, wParam = its identifier) per pump, however many periods
// have passed, and its next expiry is one period later (one period after the pump when it fell
// behind by more than that).
//
// This class holds everything but the clock and the way the loop is driven. A backend supplies
// now() (milliseconds of a monotonic clock) and may react to posts from other threads
// (onMessagePosted, e.g. to wake a thread that waits for input); its destructor calls close()
// first, so that no post reaches a backend that is half destroyed. CHeadlessMessageLoop is driven
// by explicit pump() calls and a clock that its owner advances.
//
// The queue is a ring that holds kInitialQueue messages from the start and doubles when a post finds
// it full; a thread that runs audio blocks never makes it grow (AudioThreadMark.h), so that its posts
// never reach the heap: such a post fails with kQueueFull instead, which only a loop that has not
// been pumped for a long while can give.
//
// A loop belongs to the thread that constructs it and becomes that thread's current loop; when it
// is destroyed, the loop that was current before it is current again. Windows made while a loop is
// current belong to it; once the loop is gone, posts to them fail and they have no timers.
#include "Platform/WindowTypes.h"

#include <map>
#include <mutex>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tml {

class CMessageLoop {
public:
    // The most posted messages a loop holds; posts beyond fail with windowError::kQueueFull.
    static constexpr int kMaxPostedMessages = 10000;
    // The messages the queue holds before it first grows.
    static constexpr int kInitialQueue = 256;
    // Shorter timer periods run at this one.
    static constexpr uint32_t kMinimumElapseMs = 10;

    CMessageLoop(const CMessageLoop&) = delete;
    CMessageLoop& operator=(const CMessageLoop&) = delete;
    virtual ~CMessageLoop();

    // The calling thread's loop, or null.
    static CMessageLoop* current();
    pid_t ownerThread() const { return m_owner; }

    // Queues a message for the window's loop. Any thread. 0, or kInvalidWindow, kNoMessageLoop,
    // kQueueFull.
    static int post(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Sets, or resets with a new phase, the window's timer with that identifier: it expires first
    // one period from now. Any thread. 0, or kInvalidWindow, kNoMessageLoop.
    static int setTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs);
    // Removes the timer; 0, or kInvalidWindow, kNoMessageLoop, or kInvalidArgument for a timer
    // that does not exist.
    static int killTimer(WindowHandle window, uintptr_t id);
    // Queues the quit message (windowMessage::kQuit) on the calling thread's loop, behind what is
    // queued: the pump that reaches it delivers it to no window and records it (quitPosted). 0, or
    // kNoMessageLoop, kQueueFull.
    static int postQuit(int exitCode);
    // True once a pump has reached a quit message, with the exit code of the first one.
    bool quitPosted(int* exitCode = nullptr) const;

    // Delivers, on the owner thread, the messages that were queued when it was called (in order),
    // then one timer message for each timer that has expired by now() (earliest first). Messages
    // posted meanwhile wait for the next pump. Each delivery runs under the floating-point guard.
    // The number of messages delivered, or -1 when called from another thread.
    int pump();

    int pendingMessageCount() const;
    int timerCount() const;
    // The earliest expiry of the loop's timers; false when it has none.
    bool nextTimerDue(uint64_t& dueMs) const;

    // Milliseconds of a monotonic clock.
    virtual uint64_t now() const = 0;

protected:
    CMessageLoop();
    // Ends the loop's service: its windows lose it, so posts to them fail from here on. A backend's
    // destructor calls it first; calling it again does nothing.
    void close();
    // Called after a message has been queued, on the posting thread, while the registry is locked
    // (the loop cannot go away meanwhile): short work only, and no call back into the loop.
    virtual void onMessagePosted() {}

private:
    friend class CWindowRegistry;

    struct Message {
        WindowHandle window;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    struct Timer {
        uint64_t due;
        uint32_t elapse;
        uint64_t serial; // tells a timer that was set again apart from the one seen before
    };
    using TimerKey = std::pair<WindowHandle, uintptr_t>;

    // With the registry locked.
    int enqueueLocked(const Message& message);
    // With m_lock held: takes the oldest queued message; false when none is queued.
    bool takeLocked(Message& message);
    void forgetWindow(WindowHandle window);
    // Calls the window's procedure when the window still belongs to this loop.
    bool dispatch(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    mutable std::mutex m_lock;    // the queue and the timers
    std::vector<Message> m_queue; // a ring: m_queued messages from m_first on
    size_t m_first = 0;
    size_t m_queued = 0;
    std::map<TimerKey, Timer> m_timers;
    uint64_t m_serial = 0;
    pid_t m_owner;
    CMessageLoop* m_previous;
    bool m_closed = false;
    bool m_quitPosted = false;
    int m_exitCode = 0;
};

} // namespace tml
