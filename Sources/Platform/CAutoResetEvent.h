#pragma once
// An auto-reset event: set() leaves it signalled until one waiter consumes the signal; setting a
// signalled event changes nothing. It is built on an eventfd so that a thread can wait for it
// together with sockets or other descriptors in one poll().
namespace tml {

class CAutoResetEvent {
public:
    CAutoResetEvent() = default;
    CAutoResetEvent(const CAutoResetEvent&) = delete;
    CAutoResetEvent& operator=(const CAutoResetEvent&) = delete;
    ~CAutoResetEvent();

    // Makes the event, not signalled. Returns 0 on success or the system's error code; an event
    // that is already made is kept.
    int create();
    bool isMade() const { return m_fd >= 0; }

    void set();
    // Waits until the event is signalled and consumes the signal. A negative time-out waits without
    // limit; false when the time-out passed first or the event was never made.
    bool wait(int timeoutMs);
    // Consumes the signal when there is one, without waiting.
    bool tryWait() { return wait(0); }

    // A descriptor that polls readable (POLLIN) while the event is signalled; -1 before create().
    // Wake-ups seen this way are consumed with tryWait().
    int pollHandle() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace tml
