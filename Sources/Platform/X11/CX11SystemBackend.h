#pragma once
// The system backend of the X11 window system: the desktop's clipboard (the CLIPBOARD selection)
// through the window system's own connection. The window system makes it current for as long as
// the system exists, which for the editor pump is from the first editor's open to the last one's
// close; what was current before shows fatal-error windows meanwhile.
//
// Setting the text takes the selection for a hidden InputOnly window; the text is then ours until
// another client takes the selection (SelectionClear). Other clients' requests for it are answered
// when the window system pumps its events, for the targets TARGETS, UTF8_STRING, TEXT (as
// UTF8_STRING) and STRING (Latin-1, other characters as "?"). A text that does not fit in one
// request to the server is refused rather than sent in parts or cut short.
//
// Reading answers our own text while we own the selection; else it asks the owner to convert the
// selection to UTF8_STRING into a property of the hidden window and waits at most
// kConversionTimeoutMs for the answer, taking only that answer from the event queue: every other
// event stays queued for the next pump. An answer sent in parts (INCR), a refusal or no answer
// give false.
//
// Web addresses are opened by xdg-open (CUrlLauncher), whose ended children the window system's
// pump reaps (reapLaunched).
//
// Everything but showing the error window must run on the thread that made the backend (the
// window system's thread); other threads get false. Destroying the backend (or release) gives up
// the selection, so that other clients do not wait on a connection nobody pumps.
#include "Platform/CSystemBackend.h"
#include "Platform/CUrlLauncher.h"

#include <cstdint>
#include <string>
#include <thread>

union _XEvent;

namespace tml {

class CX11WindowSystem;

class CX11SystemBackend final : public CSystemBackend {
public:
    static constexpr int kConversionTimeoutMs = 500;

    explicit CX11SystemBackend(CX11WindowSystem& system);
    ~CX11SystemBackend() override;

    // Makes this backend current; uninstall puts back what was current, unless another backend
    // was installed meanwhile.
    void install();
    void uninstall();
    // Gives up the selection when we still own it and destroys the hidden window.
    void release();

    void showErrorWindow(const std::string& title, const std::string& apology,
                         const std::string& details) override;
    bool getClipboardText(std::string& text) override;
    bool setClipboardText(const std::string& text) override;
    void openUrl(const std::string& url) override;
    // Reaps the ended children of openUrl; called on every pump.
    void reapLaunched() { m_launcher.reap(); }

    // An event of the window system's connection: true when it was one of the selection events of
    // the hidden window, which this backend handled.
    bool handleEvent(_XEvent& event);

    // We own the selection, as far as the events handled so far tell.
    bool isOwner() const { return m_owner; }
    // The hidden window's id, or 0 before the clipboard was first used.
    unsigned long window() const { return m_window; }
    // The longest text (in bytes of the target's encoding) that one answer can carry.
    size_t maxTransferBytes() const;

private:
    bool onOwnThread() const { return std::this_thread::get_id() == m_thread; }
    bool ensureWindow();
    void answerRequest(_XEvent& event);
    // Writes the target's data into the requestor's property; false for a target we do not give.
    bool writeTarget(unsigned long requestor, unsigned long property, unsigned long target);
    // Waits for the answer to the conversion sent as request serial; false after the time-out.
    bool waitForAnswer(unsigned long serial, _XEvent& answer);
    bool readAnswer(unsigned long property, std::string& text);

    CX11WindowSystem& m_system;
    const std::thread::id m_thread;
    // What was current before install, and what install replaced (null: the default).
    CSystemBackend* m_before = nullptr;
    CSystemBackend* m_replaced = nullptr;
    bool m_installed = false;
    unsigned long m_window = 0;
    bool m_owner = false;
    // The request that took the selection last: clears sent before it are for an earlier
    // ownership.
    unsigned long m_ownedFrom = 0;
    std::string m_text;
    CUrlLauncher m_launcher;
};

} // namespace tml
