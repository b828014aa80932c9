#pragma once
// The desktop services that the system services hand on to a window system: showing the
// fatal-error window, the clipboard's text and opening a web address in the user's browser. Texts are UTF-8.
// The process has one backend at a time; until one is installed, a process-wide CHeadlessSystemBackend
// serves, which records instead of showing anything.
#include <string>

namespace tml {

class CSystemBackend {
public:
    virtual ~CSystemBackend() = default;

    // Shows the fatal-error window: the title, the apology text above and the error text below,
    // which the user can select and copy. Called on any thread.
    virtual void showErrorWindow(const std::string& title, const std::string& apology,
                                 const std::string& details) = 0;
    // The clipboard's text; false when the clipboard cannot be had or holds no text.
    virtual bool getClipboardText(std::string& text) = 0;
    // Replaces the clipboard's contents with the text; false when the clipboard cannot be had.
    virtual bool setClipboardText(const std::string& text) = 0;
    // Opens an "http://" or "https://" address (UTF-8) in the user's web browser without waiting
    // for it; any other address opens nothing. Called on the user-interface thread.
    virtual void openUrl(const std::string& url) = 0;

    // The backend in use.
    static CSystemBackend& current();
    // Installs a backend (null: the default headless one again) and returns the one installed
    // before (null when that was the default). The backend must outlive its installation.
    static CSystemBackend* install(CSystemBackend* backend);
    // Frees the default headless backend, when it was made. Only a library that is being unloaded
    // calls it, after every other static object has been released; no backend is used afterwards.
    static void releaseDefaultAtUnload();
};

} // namespace tml
