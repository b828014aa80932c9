#pragma once
// The window system under the framework's on-screen windows: the editor's main window embedded in
// the host's window, its popups and dialogs, their painting, the pointer and the keyboard.
//
// A window is a window of the registry (CWindowRegistry) whose platform part this system adds:
// createWindow makes both, destroyWindow ends both. What happens on screen goes back to the window
// procedures as window messages with the numbers and parameter encodings of WindowTypes.h,
// delivered synchronously (CWindowRegistry::send) on the thread that pumps: processInput turns
// the input that arrived since the last pump into messages, sendPaints sends one paint message to
// every shown window with something to repaint. CEditorPump runs both around the message loop.
//
// This class holds what no backend needs to do itself: update regions and the paint messages,
// double clicks, leave notifications, capture, focus and activation bookkeeping, the cursor's
// shown state, the keyboard hook and the key text of the key being delivered, surfaces and their
// list. A backend (CHeadlessWindowSystem for tests and tools, CX11WindowSystem for the editor)
// supplies the native operations and reports its input through the on... operations.
//
// One system is current per process: the one installed, else a process-wide headless one made on
// first use. Everything here runs on the user-interface thread, except installing and reading
// which system is current.
#include "Platform/CPaintTarget.h"
#include "Platform/WindowTypes.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tml {

class CSurface;

// What a window is to the window system.
enum class NativeWindowKind : uint8_t {
    // Inside a window that is not ours (the host's), moving with it; no decorations.
    Child,
    // A top level for popup lists and edit boxes: no window manager decorations or placement, above
    // the host's top level; it takes the focus when shown with activation.
    Popup,
    // Every other top level (settings, preset manager, messages, virtual keyboards): undecorated,
    // kept above the host's top level; the window manager's close request reaches its procedure.
    Dialog,
};

struct NativeWindowParams {
    // A class registered with CWindowRegistry; the window's procedure, style and pointer shape.
    std::string className;
    void* userData = nullptr;
    NativeWindowKind kind = NativeWindowKind::Dialog;
    // Child: the window it is made in (required). Top levels: a window whose top level they stay
    // above (0: the top level of owner's, if any).
    NativeParentId parent = 0;
    // Top levels: the window of ours they were opened from.
    WindowHandle owner = 0;
    // The client area: a Child's position within its parent, a top level's position on the screen.
    WindowRect bounds;
    // UTF-8; what the window manager lists for a Dialog.
    std::string title;
    // A top level with a task bar entry of its own.
    bool isTaskbar = false;
    // A Dialog that never takes the key focus: only the pointer acts on it, and the window that
    // holds the focus keeps it while the user clicks here.
    bool isNoFocus = false;
    // The caller's style values, recorded for inspection only.
    uint32_t style = 0;
    uint32_t exStyle = 0;
};

enum class MouseButton : uint8_t { Left, Middle, Right, X1, X2 };

// The modifier keys and buttons held now.
struct InputState {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool buttonL = false;
    bool buttonR = false;
    bool buttonM = false;
};

class CNativeWindowSystem {
public:
    // The keyboard hook: code 0, the virtual key and the keystroke data (keyData); non-zero when
    // it took the key.
    using KeyboardHookProc = intptr_t (*)(int32_t code, uintptr_t virtualKey, intptr_t keyData);
    // Where diagnostic lines of the window systems go (the framework's log sink).
    using LogSink = void (*)(const char* line);

    // A double click: the same button in the same window within this time and distance.
    static constexpr uint64_t kDoubleClickMs = 500;
    static constexpr int32_t kDoubleClickDistance = 2;

    CNativeWindowSystem(const CNativeWindowSystem&) = delete;
    CNativeWindowSystem& operator=(const CNativeWindowSystem&) = delete;
    virtual ~CNativeWindowSystem();

    // The system in use: the installed one, else the process-wide headless one.
    static CNativeWindowSystem& current();
    // The installed system, or null (the pump then does no input and paint steps).
    static CNativeWindowSystem* installed();
    // Installs a system (null: none) and returns the one installed before. It must outlive its
    // installation.
    static CNativeWindowSystem* install(CNativeWindowSystem* system);
    // Frees the process-wide headless system, when it was made. Only a library that is being
    // unloaded calls it, after every other static object has been released.
    static void releaseDefaultAtUnload();

    static void setLogSink(LogSink sink);
    // Formats a line for the log sink; nothing without one.
    static void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // ---- Classes --------------------------------------------------------------------------------

    // Registers a window class (CWindowRegistry::registerClass); 0 or its error.
    int registerClass(const std::string& name, WindowProc procedure, uint32_t style, WindowCursor cursor);

    // ---- Windows --------------------------------------------------------------------------------

    // Makes the window of the registry and its platform part, hidden; 0 and the handle, or the
    // error (the registry's, windowError::kNoDisplay, or the display server's, such as kBadWindow
    // for a parent that no longer exists), and then no window is left.
    int createWindow(WindowHandle& window, const NativeWindowParams& params);
    // Ends the platform part (nothing for a window the server already destroyed) and the window of
    // the registry; the registry's error.
    int destroyWindow(WindowHandle window);
    // The window has a platform part of this system.
    bool isNativeWindow(WindowHandle window) const;
    // The display server's id of the window, which other programs' windows can be made transient
    // for; 0 for none (the headless system, a window without a platform part).
    virtual unsigned long displayWindowId(WindowHandle window) const {
        (void)window;
        return 0;
    }
    // Shows or hides the window; shown with activation it takes the focus. A top level opened from
    // a window inside a host's window that is hidden now stays hidden until the host's window is
    // shown again (onHostShown).
    void showWindow(WindowHandle window, bool show, bool activate);
    // Shown, and not hidden with its host's window.
    bool isWindowShown(WindowHandle window) const;
    // The host's window a window belongs to: a Child's parent; for a top level its parent, or
    // that of the window it was opened from; 0 for none.
    NativeParentId hostOf(WindowHandle window) const;
    // Whether the host's window was last reported hidden.
    bool isHostHidden(NativeParentId host) const { return m_hiddenHosts.count(host) != 0; }
    // Moves (a Child within its parent, a top level on the screen) and resizes the window; move or
    // size false keeps that part.
    void setWindowBounds(WindowHandle window, const WindowRect& bounds, bool move, bool size);
    void setWindowTitle(WindowHandle window, const std::string& title);
    // The window's client area on the screen; false for a window that is not this system's.
    bool getWindowRect(WindowHandle window, WindowRect& screenRect);
    // The size of the client area as this system last set or heard it.
    bool getClientSize(WindowHandle window, int32_t& width, int32_t& height) const;
    // The screen, and the part of it that the desktop's panels leave free.
    void getScreenRect(WindowRect& rect);
    void getWorkArea(WindowRect& rect);
    // Our windows whose top level lies below the window's top level, nearest first (a Child's top
    // level is that of its parent).
    void windowsBelow(WindowHandle window, std::vector<WindowHandle>& below);
    // The least move that brings a top level of that size at a wanted place inside the work area
    // (one larger than the work area keeps its top left corner there): where a user's drag ends.
    WindowRect insideWorkArea(const WindowRect& wanted);
    // Where the editor places a top level of that size near a wanted place so that all of it lies
    // in the work area: the wanted place where it fits; else moved just inside. A dialog moved so
    // that it would lie over the host's window (its top level with the window manager's frame, whose
    // title bar and tools the user needs) goes beside that window instead, above, below, left or
    // right of it, whichever is nearest to the wanted place and leaves it whole inside the work
    // area; where none does, beside the editor's own window (the Child inside the same host's
    // window) in the same way, and only where that fails too it stays over the editor. A dialog
    // opened from another top level of ours that lies clear of the host's window (a confirmation of
    // a dialog the editor put beside it) keeps clear of it as well, also where it fits.
    WindowRect keptInWorkArea(WindowHandle window, const WindowRect& wanted);
    // The same for a top level of that kind, host and owner (the window of ours it is opened from,
    // or 0) that is still to be made.
    WindowRect keptInWorkArea(NativeWindowKind kind, NativeParentId host, const WindowRect& wanted,
                              WindowHandle owner = 0);

    // ---- Painting -------------------------------------------------------------------------------

    // Adds the rectangle (client pixels; null: the whole window) to the window's update region.
    // The region keeps apart up to CPaintTarget::kMaxRects rectangles that do not overlap, so that
    // a paint sends only what changed.
    void invalidate(WindowHandle window, const WindowRect* rect);
    // The bounding rectangle of the update region; false when it is empty.
    bool getUpdateRect(WindowHandle window, WindowRect& rect) const;
    // Starts a paint of the window: the target covers the update region (its bounding rectangle as
    // the clip, and its rectangles), which is then empty, and the copies still in flight are
    // waited for. False for a window that is not this system's.
    bool beginPaint(WindowHandle window, CPaintTarget& target);
    // Ends the paint: what was copied to the window is on its way to the screen.
    void endPaint(WindowHandle window, const CPaintTarget& target);
    // Makes an empty surface of this system; 0 or the error.
    int createSurface(CSurface*& surface);
    // Sends what is queued for the display server and waits until it is done with the copies in
    // flight, so that the pixels of the surfaces it shares may change or go.
    void flush();
    int surfaceCount() const { return int(m_surfaces.size()); }

    // ---- Pointer --------------------------------------------------------------------------------

    // Every pointer event goes to the window until releaseCapture.
    void setCapture(WindowHandle window);
    void releaseCapture();
    WindowHandle captureWindow() const { return m_capture; }
    // Asks for one windowMessage::kMouseLeave when the pointer next leaves the window.
    void trackLeave(WindowHandle window);
    bool isLeaveTracked(WindowHandle window) const;
    // The pointer's position on the screen; false when it cannot be read.
    bool cursorPos(int32_t& x, int32_t& y);
    // Moves the pointer; the move reaches the window under it as an ordinary mouse move.
    void setCursorPos(int32_t x, int32_t y);
    // Hides or shows the pointer over our windows.
    void showCursor(bool show);
    bool isCursorShown() const { return m_cursorShown; }
    // The modifier keys and buttons held now; while a key is being delivered, its modifiers.
    InputState queryInputState();

    // ---- Focus ----------------------------------------------------------------------------------

    // Gives the window the keyboard focus: kKillFocus to the window that had it, kSetFocus to this
    // one, and the activation messages when the active top level changes.
    void setFocus(WindowHandle window);
    WindowHandle focusWindow() const { return m_focus; }
    // Our top level that is active, or 0.
    WindowHandle activeWindow() const { return m_active; }

    // ---- Keyboard -------------------------------------------------------------------------------

    // Installs the keyboard hook (replacing one installed before) and gives focusWindow the
    // keyboard focus; a non-zero handle, or 0 when the hook cannot be installed.
    uintptr_t installKeyboardHook(KeyboardHookProc procedure, WindowHandle focusWindow);
    // Removes the hook of that handle; when one of our windows holds the focus, hands it back to
    // the host (the top level above focusWindow).
    void removeKeyboardHook(uintptr_t hook, WindowHandle focusWindow);
    bool isKeyboardHookInstalled() const { return m_hookProc != nullptr; }
    // What a hook passes on: no other hook takes the key (0).
    intptr_t callNextHook(uintptr_t hook, int32_t code, uintptr_t virtualKey, intptr_t keyData);
    // A key that the host offers (or a test injects): handed to the hook with its text and, when
    // given, the modifiers held; true when the hook took it.
    bool deliverKey(uint32_t virtualKey, intptr_t keyData, const std::u16string& text,
                    const InputState* modifiers = nullptr);
    // The text of the key being delivered, at most 8 UTF-16 units into out: the count, -1 for a
    // dead key, 0 for a key without text and for Insert, Delete, the navigation keys and the
    // modifier keys (also when the display gave them a character), and 0 outside a key's delivery
    // or for another virtual key.
    int translateKey(uint32_t virtualKey, intptr_t keyData, char16_t out[8]) const;

    // ---- Loop -----------------------------------------------------------------------------------

    // Posts the quit message to the thread's loop (CMessageLoop::postQuit).
    void postQuit(int exitCode);

    // The first step of a pump: the input that arrived since the last pump, as window messages;
    // then the copies to windows of the last pump are waited for, so that the pump may draw.
    void processInput();
    // The last step of a pump: one kPaint to every shown window whose update region is not empty;
    // what the procedure did not paint counts as painted.
    void sendPaints();

protected:
    CNativeWindowSystem() = default;

    // A backend's destructor calls it first: surfaces keep their pixels but lose their image
    // records, and every window loses its platform part.
    void shutDown();

    // ---- What a backend does --------------------------------------------------------------------

    // Fault injection of the headless system: 0 lets the step go on, else its error.
    virtual int checkStep(int step) { return 0; }
    // Steps that checkStep is asked about.
    enum Step : int {
        kStepRegisterClass,
        kStepCreateWindow,
        kStepCreateSurface,
        kStepAllocate,
        kStepAttach,
        kStepInstallHook,
        kStepCount
    };

    virtual int nativeCreateWindow(WindowHandle window, const NativeWindowParams& params) = 0;
    virtual void nativeDestroyWindow(WindowHandle window) = 0;
    virtual void nativeShowWindow(WindowHandle window, bool show, bool activate) = 0;
    virtual void nativeSetBounds(WindowHandle window, const WindowRect& bounds, bool move, bool size) = 0;
    virtual void nativeSetTitle(WindowHandle window, const std::string& title) = 0;
    virtual bool nativeWindowRect(WindowHandle window, WindowRect& screenRect) = 0;
    virtual void nativeScreenRect(WindowRect& rect) = 0;
    virtual void nativeWorkArea(WindowRect& rect) = 0;
    virtual void nativeWindowsBelow(WindowHandle window, std::vector<WindowHandle>& below) = 0;
    // The screen rectangle of the host's top level around a host's window, with the decorations the
    // window manager frames it with; false when it is not known.
    virtual bool nativeHostFrame(NativeParentId host, WindowRect& frame) {
        (void)host;
        (void)frame;
        return false;
    }
    virtual void nativeSetCapture(WindowHandle window) = 0;
    virtual void nativeReleaseCapture() = 0;
    virtual bool nativeCursorPos(int32_t& x, int32_t& y) = 0;
    virtual void nativeSetCursorPos(int32_t x, int32_t y) = 0;
    virtual void nativeShowCursor(bool show) = 0;
    virtual void nativeInputState(InputState& state) = 0;
    virtual void nativeSetFocus(WindowHandle window) = 0;
    // Gives the keyboard focus back to the host's top level above the window.
    virtual void nativeReturnFocus(WindowHandle window) = 0;
    virtual void nativeProcessInput() = 0;
    virtual void nativeEndPaint(WindowHandle window) {}
    // Surfaces: pixel memory (the heap here), the image record, its release (the pixels stay), the
    // copy to a window, and the flush.
    virtual int allocateSurface(CSurface& surface, int32_t width, int32_t height);
    virtual int attachSurface(CSurface& surface) { return 0; }
    virtual void detachSurface(CSurface& surface) {}
    // A surface lets go of its pixels: the image record goes, and a backend may keep the pixel
    // memory for a later surface (it then leaves the surface without pixels); otherwise the surface
    // frees them.
    virtual void releaseSurface(CSurface& surface) { detachSurface(surface); }
    virtual void blitSurface(const CSurface& surface, const CPaintTarget& target, int32_t x, int32_t y) = 0;
    virtual void nativeFlush() {}
    // Before surfaces are drawn into again: waits until the display server has read the pixels of
    // the copies still in flight (a backend whose copies complete at once does nothing).
    virtual void nativeFinishCopies() {}
    // A backend's access to a surface's records: its pixels with their storage, the image record and
    // the display server's attachment of shared memory.
    static void setSurfacePixels(CSurface& surface, uint8_t* pixels, int storage, int segment);
    static void*& surfaceImage(CSurface& surface);
    static void*& surfaceAttachment(CSurface& surface);
    const std::set<CSurface*>& surfaces() const { return m_surfaces; }

    // ---- What a backend reports -----------------------------------------------------------------

    // The pointer moved over (or, captured, for) the window; client coordinates; modifiers: the
    // mouseKey Shift and Control flags.
    void onPointerMove(WindowHandle window, int32_t clientX, int32_t clientY, uint32_t modifiers);
    // A button went down or up; timeMs on the backend's clock for double clicks.
    void onButton(WindowHandle window, MouseButton button, bool down, int32_t clientX, int32_t clientY,
                  uint64_t timeMs, uint32_t modifiers);
    // Which of the left, middle and right buttons the display says are held (mouseKey flags) at a
    // pointer event of the window, before the event is reported. A button held here that is up there
    // was let go where no window of ours heard it (over another program's window, or while the
    // pointer's grab had gone): its release reaches the window first, at that place, so that a drag
    // ends there instead of going on with the button up.
    void onButtonsHeld(WindowHandle window, uint32_t held, int32_t clientX, int32_t clientY);
    // A wheel turn of delta (windowMessage::kWheelDelta per notch) at a screen position.
    void onWheel(WindowHandle window, int32_t delta, int32_t screenX, int32_t screenY, uint32_t modifiers);
    void onPointerLeave(WindowHandle window);
    // The keyboard focus is now in that window of ours (0: in none of ours).
    void onFocusChange(WindowHandle window);
    void onResized(WindowHandle window, int32_t width, int32_t height);
    // The window manager asks the top level to close.
    void onCloseRequest(WindowHandle window);
    // The server destroyed the window with its parent: its platform part is gone.
    void onNativeDestroyed(WindowHandle window);
    // The host's window stopped being viewable (the host hid it, or its top level was unmapped or
    // iconified) or became viewable again. Every shown top level that belongs to it (hostOf) is
    // hidden with it, without losing its shown state, and shown again with it, at its place beside
    // it (onHostMoved).
    void onHostShown(NativeParentId host, bool shown);
    // The window manager moved a top level of ours to x, y on its own (the user dragged it or moved
    // it from the keyboard), not where we asked it to go: that is its place beside the host's window
    // from now on, and its procedure hears of it (windowMessage::kMove).
    void onMovedByUser(WindowHandle window, int32_t x, int32_t y);
    // The host's window moved on the screen by dx, dy (the host moved it, or the window manager its
    // top level). Every top level that belongs to it (hostOf) goes where the editor or the user put
    // it, moved by as much as the host's window has moved since, as far as the work area lets it (a
    // place of the editor's as keptInWorkArea keeps it, the user's as insideWorkArea does): the
    // windows the editor opened stay where they are beside it, and the procedure of each that moved
    // hears of it (windowMessage::kMove). Those hidden with it are placed when they are shown
    // again.
    void onHostMoved(NativeParentId host, int32_t dx, int32_t dy);
    // A key of our windows; true when the hook took it. modifiers, when given, are the modifier keys
    // held with the key, which queryInputState answers while the key is delivered.
    bool onKey(uint32_t virtualKey, intptr_t keyData, const std::u16string& text, bool dead,
               const InputState* modifiers = nullptr);
    // A key that the display gave one of our windows: onKey, and when no hook takes an Escape
    // going down on a top level, that window is asked to close as the window manager asks.
    bool onWindowKey(WindowHandle window, uint32_t virtualKey, intptr_t keyData, const std::u16string& text,
                     bool dead, const InputState* modifiers = nullptr);

    // What this system knows of a window.
    struct WindowState {
        NativeWindowKind kind = NativeWindowKind::Dialog;
        NativeParentId parent = 0;
        WindowHandle owner = 0;
        int32_t width = 0;
        int32_t height = 0;
        uint32_t classStyle = 0;
        bool shown = false;
        // Shown, but hidden while its host's window is.
        bool hiddenWithHost = false;
        // A top level's place as the editor or the user last set it, less how far its host's window
        // had moved by then (m_hostShifts): where it goes when the host's window moves.
        int64_t anchorX = 0;
        int64_t anchorY = 0;
        // That place is the user's (a drag by its own title, or with the window manager): when the
        // host's window takes it to the work area's edge it stops there, also over the host's window.
        bool isPlacedByUser = false;
        // A Dialog that never takes the key focus (NativeWindowParams::isNoFocus).
        bool isNoFocus = false;
        bool nativeGone = false;
        bool leaveTracked = false;
        bool hasUpdate = false;
        // The update region: its bounding rectangle, and the rectangles it is made of (none
        // overlapping; at most CPaintTarget::kMaxRects, beyond which the nearest are merged).
        WindowRect update;
        int32_t updateRectCount = 0;
        WindowRect updateRects[CPaintTarget::kMaxRects];
    };
    const WindowState* windowState(WindowHandle window) const;
    WindowState* windowState(WindowHandle window);
    const std::map<WindowHandle, WindowState>& windows() const { return m_windows; }
    // The top level a window stands for in the stacking order: itself, or 0 for a Child.
    WindowHandle topLevelOf(WindowHandle window) const;

private:
    friend class CSurface;

    // Records where the editor or the user put a top level (anchorX, anchorY); nothing for a Child.
    void anchor(WindowHandle window, WindowState& state, int32_t x, int32_t y);
    // Moves a top level of the host's window to its place beside it; with always false, only when
    // it is elsewhere.
    void placeBesideHost(WindowHandle window, const WindowState& state, NativeParentId host, bool always);
    // The screen rectangle of our window inside the host's window (the editor); false for none.
    bool editorRect(NativeParentId host, WindowRect& rect);

    // Adds a rectangle (inside the client area, not empty) to the window's update region.
    static void addUpdateRect(WindowState& state, const WindowRect& rect);
    // Empties the window's update region.
    static void clearUpdate(WindowState& state);
    // Sends a message to a window of ours when it still exists.
    void sendTo(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    uintptr_t pointerFlags(uint32_t modifiers) const;
    // The capture ended on its own (its window was hidden with the host's window, which takes the
    // pointer's grab with it): every button held is let go in the window that had it, where the
    // pointer is now, as if the user had let go there.
    void onCaptureLost();
    // Reports the release of each button held that the mask names, in the window at that place.
    void releaseButtons(WindowHandle window, uint32_t buttons, int32_t clientX, int32_t clientY);
    void forgetSurface(CSurface* surface) { m_surfaces.erase(surface); }

    std::map<WindowHandle, WindowState> m_windows;
    std::set<CSurface*> m_surfaces;
    // The host windows reported hidden.
    std::set<NativeParentId> m_hiddenHosts;
    // How far each host's window has moved since our windows of it were made.
    std::map<NativeParentId, std::pair<int64_t, int64_t>> m_hostShifts;
    WindowHandle m_capture = 0;
    WindowHandle m_focus = 0;
    WindowHandle m_active = 0;
    bool m_appActive = false;
    bool m_cursorShown = true;
    // Buttons held, as mouseKey flags.
    uint32_t m_buttons = 0;

    // The last press, for double clicks; a double click clears it, so that a third press starts
    // over.
    struct LastPress {
        WindowHandle window = 0;
        MouseButton button = MouseButton::Left;
        uint64_t timeMs = 0;
        int32_t x = 0;
        int32_t y = 0;
    } m_lastPress;

    KeyboardHookProc m_hookProc = nullptr;
    uintptr_t m_hookHandle = 0;
    uintptr_t m_hookSerial = 0;
    // The key being delivered: its virtual key, text, whether it is dead, and its modifiers.
    bool m_keyActive = false;
    uint32_t m_keyVirtual = 0;
    std::u16string m_keyText;
    bool m_keyDead = false;
    bool m_keyHasModifiers = false;
    InputState m_keyModifiers;
};

} // namespace tml
