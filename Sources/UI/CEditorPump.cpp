/*
 * Drives the window layer from the host's calls, with all state kept per thread. The first attach
 * makes whatever loop and window system are lacking, pump runs input, messages and paints in that
 * order, and the last detach destroys only what attach made.
 */
#include "UI/CEditorPump.h"

#include "Core/Log.h"

namespace tml {

namespace {

struct PumpThreadState {
    // Editors attached on this thread share one loop and system; the made pointers stay null for
    // what already existed, so detach leaves that alone.
    int attachCount = 0;
    int depth = 0;
    CMessageLoop* madeLoop = nullptr;
    CNativeWindowSystem* madeSystem = nullptr;
    CNativeWindowSystem* previousSystem = nullptr;
};

thread_local PumpThreadState t_pump;

// The window systems' diagnostic lines go to the framework's log sink.
void logWindowSystemLine(const char* line) {
    logLine("%s", line);
}

} // namespace

void CEditorPump::attach(const Backend& backend) {
    PumpThreadState& state = t_pump;
    if (state.attachCount++ > 0) return;
    CNativeWindowSystem::setLogSink(&logWindowSystemLine);
    if (!CMessageLoop::current() && backend.makeLoop) state.madeLoop = backend.makeLoop();
    if (!CNativeWindowSystem::installed() && backend.makeSystem) {
        state.madeSystem = backend.makeSystem();
        state.previousSystem = CNativeWindowSystem::install(state.madeSystem);
    }
}

void CEditorPump::detach() {
    PumpThreadState& state = t_pump;
    // The count is tested before it is lowered, so a surplus detach cannot take it below zero.
    if (state.attachCount == 0 || --state.attachCount > 0) return;
    if (state.madeSystem) {
        // Put back what was there, unless someone installed another system meanwhile.
        if (CNativeWindowSystem::installed() == state.madeSystem)
            CNativeWindowSystem::install(state.previousSystem);
        delete state.madeSystem;
        state.madeSystem = nullptr;
        state.previousSystem = nullptr;
    }
    delete state.madeLoop;
    state.madeLoop = nullptr;
}

bool CEditorPump::isAttached() {
    return t_pump.attachCount > 0;
}

int CEditorPump::attachCount() {
    return t_pump.attachCount;
}

bool CEditorPump::isPumping() {
    return t_pump.depth > 0;
}

int CEditorPump::pump() {
    PumpThreadState& state = t_pump;
    // A message handler may call back into the pump; the nested call returns here, so input and
    // paints are not processed again midway.
    if (state.depth > 0) return 0;
    ++state.depth;
    if (CNativeWindowSystem* system = CNativeWindowSystem::installed()) system->processInput();
    int delivered = 0;
    if (CMessageLoop* loop = CMessageLoop::current()) delivered = loop->pump();
    // Asked for anew, because a handler run by the loop may have installed or removed a system.
    if (CNativeWindowSystem* system = CNativeWindowSystem::installed()) system->sendPaints();
    --state.depth;
    return delivered;
}

} // namespace tml
