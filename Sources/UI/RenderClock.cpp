#include "UI/RenderClock.h"

#include "Platform/CMessageLoop.h"

#include <cstdint>

namespace tml {

namespace {

double g_renderClock = 0.0;
bool g_renderClockStarted = false;
uint64_t g_renderClockOrigin = 0;

} // namespace

double renderClock() {
    return g_renderClock;
}

void advanceRenderClock() {
    CMessageLoop* loop = CMessageLoop::current();
    if (!loop) return;
    const uint64_t now = loop->now();
    // A loop whose time lies before the zero (another loop of the thread) starts the clock afresh.
    if (!g_renderClockStarted || now < g_renderClockOrigin) {
        g_renderClockStarted = true;
        g_renderClockOrigin = now;
    }
    g_renderClock = double(now - g_renderClockOrigin) / 1000.0;
}

void setRenderClockForTesting(double seconds) {
    g_renderClock = seconds;
}

void restartRenderClockForTesting() {
    g_renderClockStarted = false;
}

} // namespace tml
