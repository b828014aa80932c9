#pragma once
// The window class of the timers' hidden windows. The library registers it once at start-up, before
// any timer exists, and unregisters it at unload; the record lives once, as a static object.
//
// The class name is the start-up's base name followed by "Timer". When a class of that name is
// registered already (another copy of the library in the same process made it), registering counts
// as success, and this copy leaves the class in place at unload.
#include "Core/CErrorList.h"
#include "Core/CString.h"

namespace tml {

class CTimerClass {
public:
    static constexpr const char* kSuffix = "Timer";

    CTimerClass() = default;
    CTimerClass(const CTimerClass&) = delete;
    CTimerClass& operator=(const CTimerClass&) = delete;
    // Unregisters the class when this record registered it.
    ~CTimerClass();

    // Registers the class baseName + "Timer" with CTimer::timerWindowProc. Fails with "Unable to
    // register timer window class '%1': error %2." for any reason but an existing class.
    static CErrorList* init(const CString& baseName);
    // Unregisters the class when this record registered it, and forgets the name. The timers'
    // windows are gone by then; calling it again does nothing.
    static void deinit();

    // The class name the timers' windows are made from; empty before init.
    static const CString& className();
    // This record registered the class and will unregister it.
    static bool isRegistered();

private:
    static CTimerClass& record();

    CString m_className;
    bool m_registered = false;
};

} // namespace tml
