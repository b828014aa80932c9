#pragma once
// The framework's periodic timer (class tag "core:timer"): fires the event "tick" on itself, to its
// listeners, at the rate set by "fps" (ticks per second) or "interval" (seconds between ticks).
//
// Every timer owns a hidden window of the class CTimerClass, made by init on the calling thread's
// message loop; the loop's timer of that window expires at the period and the window procedure
// turns each expiry into "tick". So ticks arrive only while the creating thread pumps its message
// loop, and always on that thread; the timer needs no lock, as it is made, re-timed and ended there
// too.
//
// Rates: an "fps" at or below 0.0001 counts as 30; 60, 40 and 30 run at periods of 10, 15 and
// 20 ms, every other rate r at 1/r seconds. "interval" <= 0.0001 s is taken as 1/30 s.
// The period is rounded to whole milliseconds. Setting the same period again keeps the running
// timer's phase; a new period restarts it, so the next tick comes one new period later. A timer
// given neither attribute stays idle until one is set.
#include "Core/CObject.h"
#include "Platform/WindowTypes.h"

#include <cstdint>

namespace tml {

class CTimer : public CObject {
    TML_OBJECT_CLASS(CTimer)

public:
    // The identifier of the window's one platform timer.
    static constexpr uintptr_t kTimerId = 1;

    CTimer() = default;
    // Releases the window and its timer when deinit has not (an object deleted without its
    // lifecycle), so that no tick can reach a deleted timer.
    ~CTimer() override;

    // Makes the hidden window; fails with "Timer window creation error %1." (the registry's error
    // code), e.g. on a thread without a message loop or before CTimerClass::init.
    [[nodiscard]] CErrorList* init() override;
    // Runs the queued rate handlers; without a rate the timer stays idle.
    [[nodiscard]] CErrorList* postInit() override;
    // Stops the timer and destroys the window; no tick follows.
    [[nodiscard]] CErrorList* deinit() override;

    // The handlers of "fps" and "interval": the value read as a real (0 when it does not convert).
    [[nodiscard]] virtual CErrorList* attrFps(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrInterval(CAttrValue* value);

    // Binds "fps" and "interval" (the class of the "core:timer" row).
    static void describe(CClassBinder<CTimer>& binder);
    // The window procedure of the timer class: a timer message sends "tick" from the window's timer
    // (errors of the listeners are logged and dropped); every other message, and any message to a
    // window without a timer yet, gets the default processing (0).
    static intptr_t timerWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    // The current period in seconds (0: none), whether a platform timer is set, the hidden window.
    double period() const { return m_period; }
    bool isRunning() const { return m_running; }
    WindowHandle window() const { return m_window; }

private:
    // Re-times the timer to period seconds; fails with "Timer creation error %1." when the
    // platform timer cannot be set, leaving the new period and the timer stopped.
    [[nodiscard]] CErrorList* initTimer(double period);
    // Kills a running platform timer.
    void stopTimer();
    // Stops the timer and destroys the window.
    void releaseWindow();

    int32_t m_timerId = 0;
    WindowHandle m_window = 0;
    double m_period = 0.0;
    bool m_running = false;
};

} // namespace tml
