#pragma once
// The window class of the timers' hidden windows, named by the start-up's base name followed by
// "Timer". The start-up registers it once, before any timer exists; it is unregistered at unload.
#include "Core/CErrorList.h"
#include "Core/CWindowClass.h"

namespace tml {

class CTimerClass : public CWindowClass<CTimerClass> {
public:
    static constexpr const char* kSuffix = "Timer";

    // Registers the class baseName + "Timer" with CTimer::timerWindowProc. Fails with "Unable to
    // register timer window class '%1': error %2." for any reason but an existing class.
    [[nodiscard]] static CErrorList* init(const CString& baseName);
};

} // namespace tml
