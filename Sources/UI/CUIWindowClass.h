#pragma once
// The window class of every editor window: the main window embedded in the host's window, its
// popups and dialogs. Named by the start-up's base name followed by "UIWindow"; its windows get
// double clicks, are repainted whole when their size changes and show the arrow pointer; their
// procedure is uiWindowProc. The start-up registers it once, after the timer class and before the
// bridge class; it is unregistered at unload.
//
// (The framework's class template is Core's CWindowClass; this is the UI window class built on it.)
#include "Core/CErrorList.h"
#include "Core/CWindowClass.h"

namespace tml {

class CUIWindowClass : public CWindowClass<CUIWindowClass> {
public:
    static constexpr const char* kSuffix = "UIWindow";
    static constexpr uint32_t kStyle =
        classStyle::kDoubleClicks | classStyle::kHorizontalRedraw | classStyle::kVerticalRedraw;

    // Registers the class named baseName + "UIWindow". Fails with "Unable to register window class
    // '%1' (error %2)." for any reason but an existing class, which is used as it is.
    [[nodiscard]] static CErrorList* init(const CString& baseName);
};

} // namespace tml
