#pragma once
// The editor's pump: the work of the window layer done on the host's user-interface thread
// whenever the host calls the editor (its idle calls and the other requests of that thread while
// the editor is open). Nothing runs on a thread of our own: window procedures and timers must run
// on the thread that owns the windows, which only the host's calls give us.
//
// A pump does, in order: (1) the input of the window system (the display's events, or the input a
// test injected) turned into window messages; (2) the thread's message loop (posted messages and
// expired timers); (3) one paint message to every window with something to repaint. Steps 1 and 3
// run only while a native window system is installed (CNativeWindowSystem::installed). A pump
// inside a pump does nothing.
//
// Attaching is counted per thread. The first attach of a thread makes a message loop when the
// thread has none and, when no window system is installed, makes one and installs it; the last
// detach, which the editor calls after its tree is gone, destroys what the first one made.
#include "Platform/CMessageLoop.h"
#include "Platform/CNativeWindowSystem.h"

namespace tml {

class CEditorPump {
public:
    // What the first attach of a thread makes.
    struct Backend {
        // A message loop for a thread that has none, which becomes the thread's loop.
        CMessageLoop* (*makeLoop)() = nullptr;
        // The window system of the editors.
        CNativeWindowSystem* (*makeSystem)() = nullptr;
    };

    CEditorPump() = delete;

    static void attach(const Backend& backend);
    // Nothing on a thread that is not attached.
    static void detach();
    // The calling thread is attached, and how often.
    static bool isAttached();
    static int attachCount();

    // One pump of the calling thread; the number of messages its loop delivered (0 inside a pump).
    static int pump();
    // The calling thread is inside a pump.
    static bool isPumping();
};

} // namespace tml
