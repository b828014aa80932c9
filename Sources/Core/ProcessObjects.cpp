#include "Core/ProcessObjects.h"

#include "Platform/CNativeWindowSystem.h"
#include "Platform/CSystemBackend.h"
#include "Platform/CWindowRegistry.h"

// The run-time library's register of clean-ups, and the handle of this library in it.
extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dso);
extern "C" void* __dso_handle;

namespace tml {

namespace {

// The window system's state outlives every other object of the library: the window class records
// unregister their classes from it at unload, and a fatal error may be shown while objects go away.
// This object is made when the library is loaded (it does nothing then), before any object that
// uses the window system, so it frees that state after all of them at unload.
struct WindowSystemRelease {
    ~WindowSystemRelease() {
        CNativeWindowSystem::releaseDefaultAtUnload();
        CWindowRegistry::releaseAtUnload();
        CSystemBackend::releaseDefaultAtUnload();
    }
};
WindowSystemRelease g_windowSystemRelease;

void runRelease(void* object) {
    static_cast<const ProcessObject*>(object)->release();
}

} // namespace

void setUpProcessObjects() {
    for (const ProcessObject* object = kProductProcessObjects; object->setUp; ++object) {
        object->setUp();
        // Registered for this library, as the compiler registers the destructors of its static
        // objects, so that it runs when the library is unloaded (or the process ends).
        if (object->release) __cxa_atexit(&runRelease, const_cast<ProcessObject*>(object), &__dso_handle);
    }
}

} // namespace tml
