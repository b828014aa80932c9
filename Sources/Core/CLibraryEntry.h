#pragma once
// The library entry: what the system's loader would call when the library is attached to and
// detached from a process. A shared library cannot refuse to load, and hosts load every plug-in
// while scanning, so nothing runs when the library is loaded: the first call of the host's entry
// point attaches it, once.
//
// Attaching sets up the library's process-wide objects in their fixed order (ProcessObjects),
// creates the life guard and runs the start-up (AppInit); a start-up error is shown in the
// fatal-error window, and from then on the library gives the host no effect. Detaching, at unload,
// deletes the life guard (which finalises the application object) before any of the process-wide
// objects is released; they then go in the reverse order of their set-up.
namespace tml {

class CLibraryEntry {
public:
    CLibraryEntry() = delete;

    // Attaches the library on the first call and answers, on this and every later call, whether the
    // start-up succeeded. Calls from several threads wait for the first to finish.
    static bool attach();
    // True once attach has run (whatever its result).
    static bool isAttached();
    // Deletes the life guard, when there is one. Runs at unload; calling it again does nothing.
    static void detach();
};

} // namespace tml
