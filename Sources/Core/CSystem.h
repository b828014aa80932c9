#pragma once
// The services the framework takes straight from the system: posting a message to a window, the
// fatal-error window, the module path and folder, and text on the clipboard.
//
// The fatal-error window and the clipboard go through the installed CSystemBackend (a window
// system's, or the headless one that records). The fatal-error text also goes to the log sink and
// to the standard error stream, so that it is seen wherever the window cannot be.
#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Platform/WindowTypes.h"

#include <cstdint>

namespace tml {

class CSystem {
public:
    static constexpr const char* kErrorWindowClass = "ErrorWindowClass";
    static constexpr const char* kErrorWindowTitle = "Tarmilo Application Message";
    static constexpr const char* kNoDetails = "<no details>";

    CSystem() = delete;

    // Posts the message to the window's loop with wParam 0 and lParam the value sign-extended. Any
    // thread. Fails with "Post message error %1." and the loop's error code.
    [[nodiscard]] static CErrorList* sendEvent(WindowHandle window, uint32_t message, int32_t value);

    // Takes the list: logs it, shows it in the fatal-error window (a null list shows "<no
    // details>") and deletes it. Nothing is shown while another fatal-error window holds the window
    // class. Returns when the backend has shown it; the headless backend never waits.
    static void showErrorWindow(CErrorList* list);
    // The fatal-error window's procedure.
    static intptr_t errorWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The text above the error list.
    static const CString& apologyText();

    // Records the real path of the module that holds this code as the module path, and the path up
    // to and including its last "/" as the module folder. When the path cannot be found both stay
    // as they were.
    static void initModulePath();
    // Sets the module path and folder from a path, as initModulePath does with the one it finds (a
    // host that loads the code in another way, tests).
    static void setModulePath(const CString& path);
    // 16-bit once set; empty before.
    static CString modulePath();
    static CString moduleFolder();
};

// The clipboard's text as 16-bit text, or an empty (8-bit) text when it holds none or cannot be had.
void getClipboardText(CString& out);
// Puts the text on the clipboard as Unicode text (8-bit units are code points U+0000..U+00FF);
// nothing happens when the clipboard cannot be had.
void setClipboardText(const CString& text);

} // namespace tml
