#pragma once
// The system backend of a process without a window system: the fatal-error window is recorded
// instead of shown (and never blocks), the clipboard is a text held in memory, and web addresses are
// recorded instead of opened. Tests read back what was shown, copied and opened, and can make the
// clipboard unavailable or hold something other than text.
#include "Platform/CSystemBackend.h"

#include <mutex>
#include <vector>

namespace tml {

class CHeadlessSystemBackend : public CSystemBackend {
public:
    struct ErrorWindow {
        std::string title;
        std::string apology;
        std::string details;
    };

    void showErrorWindow(const std::string& title, const std::string& apology,
                         const std::string& details) override;
    bool getClipboardText(std::string& text) override;
    bool setClipboardText(const std::string& text) override;
    void openUrl(const std::string& url) override;

    std::vector<ErrorWindow> errorWindows() const;
    void clearErrorWindows();

    // What the clipboard holds: text, something else (a picture), or nothing.
    enum class ClipboardContent { Nothing, Text, Other };
    ClipboardContent clipboardContent() const;
    std::string clipboardText() const;
    void putOtherOnClipboard();
    // An unavailable clipboard (held by another program) neither gives nor takes text.
    void setClipboardAvailable(bool available);

    // The addresses given to openUrl, oldest first.
    std::vector<std::string> openedUrls() const;
    void clearOpenedUrls();

private:
    mutable std::mutex m_lock;
    std::vector<ErrorWindow> m_errorWindows;
    ClipboardContent m_content = ClipboardContent::Nothing;
    std::string m_clipboard;
    bool m_available = true;
    std::vector<std::string> m_openedUrls;
};

} // namespace tml
