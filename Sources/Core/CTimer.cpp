#include "Core/CTimer.h"

#include "Core/CTimerClass.h"
#include "Core/ObjectClass.h"
#include "Platform/CFloatingPointGuard.h"
#include "Platform/CMessageLoop.h"
#include "Platform/CWindowRegistry.h"

#include <cmath>
#include <cstdint>

namespace tml {

namespace {

// Two periods or rates closer than this are the same.
constexpr double kEpsilon = 2.220446049250313e-16;
// Rates and intervals at or below this fall back to their defaults.
constexpr double kMinimumRate = 0.0001;
constexpr double kDefaultFps = 30.0;
constexpr double kDefaultInterval = 1.0 / 30.0;

bool same(double a, double b) {
    return std::fabs(a - b) <= kEpsilon;
}

// The period of a rate; the three common rates run faster than asked, at round periods.
double periodOfRate(double fps) {
    if (!(fps > kMinimumRate)) fps = kDefaultFps;
    if (same(fps, 60.0)) return 0.010;
    if (same(fps, 40.0)) return 0.015;
    if (same(fps, 30.0)) return 0.020;
    return std::fabs(1.0 / fps);
}

// The nearest whole millisecond, halves up, within the platform's range.
uint32_t elapseOf(double period) {
    const double ms = std::floor(period * 1000.0 + 0.5);
    if (!(ms < double(INT32_MAX))) return uint32_t(INT32_MAX);
    return ms < 0.0 ? 0u : uint32_t(ms);
}

} // namespace

CTimer::~CTimer() {
    releaseWindow();
}

void CTimer::releaseWindow() {
    stopTimer();
    if (!m_window) return;
    // The window no longer leads here, also should it outlive this call (destroyed on another
    // thread than its own).
    CWindowRegistry::setUserData(m_window, nullptr);
    CWindowRegistry::destroyWindow(m_window);
    m_window = 0;
}

void CTimer::describe(CClassBinder<CTimer>& binder) {
    TML_BIND_ATTR(binder, "fps", attrFps);
    TML_BIND_ATTR(binder, "interval", attrInterval);
}

CErrorList* CTimer::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    int error = 0;
    // A hidden window, nothing but the target of the timer's messages.
    const WindowHandle window = CWindowRegistry::createWindow(CTimerClass::registryName(), nullptr, &error);
    if (!window)
        return TML_ERROR(fullName(), "@tmlstr_CTimer_init_CreateWindow Timer window creation error %1.",
                         CString::fromInt(error));
    m_window = window;
    CWindowRegistry::setUserData(window, this);
    m_period = 0.0;
    return nullptr;
}

CErrorList* CTimer::postInit() {
    TML_CHECK_OWNER(CObject::postInit(), fullName());
    // No rate was given: the timer stays idle until one is set.
    if (m_period == 0.0) stopTimer();
    return nullptr;
}

CErrorList* CTimer::deinit() {
    releaseWindow();
    return CObject::deinit();
}

CErrorList* CTimer::attrFps(CAttrValue* value) {
    if (CErrorList* error = initTimer(periodOfRate(value->getReal()))) return TML_PASS(error, fullName());
    return nullptr;
}

CErrorList* CTimer::attrInterval(CAttrValue* value) {
    double interval = value->getReal();
    if (!(interval > kMinimumRate)) interval = kDefaultInterval;
    if (CErrorList* error = initTimer(interval)) return TML_PASS(error, fullName());
    return nullptr;
}

void CTimer::stopTimer() {
    if (!m_running) return;
    CMessageLoop::killTimer(m_window, uintptr_t(m_timerId));
    m_running = false;
}

CErrorList* CTimer::initTimer(double period) {
    // The same period keeps a running timer with its phase.
    if (same(period, m_period)) return nullptr;
    m_period = period;
    stopTimer();
    if (period <= 0.0) return nullptr;

    const int error = CMessageLoop::setTimer(m_window, kTimerId, elapseOf(period));
    if (error != 0)
        return TML_ERROR(fullName(), "@tmlstr_CTimer_initTimer_createTimer Timer creation error %1.",
                         CString::fromInt(error));
    m_timerId = int32_t(kTimerId);
    m_running = true;
    return nullptr;
}

intptr_t CTimer::timerWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    (void)wParam;
    (void)lParam;
    CFloatingPointGuard floatingPoint;
    CTimer* timer = static_cast<CTimer*>(CWindowRegistry::userData(window));
    if (!timer || message != windowMessage::kTimer) return 0;

    static const CString kTick("tick");
    // A listener may destroy the timer: nothing of it is read after the delivery.
    const CString owner(timer->fullName());
    if (CErrorList* error = timer->notifyEvent(kTick, false))
        CErrorList::logAndDelete(TML_PASS(error, owner));
    return 0;
}

} // namespace tml
