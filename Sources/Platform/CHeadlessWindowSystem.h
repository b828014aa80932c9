#pragma once
// The window system without a display, for tests and tools: windows are records with a frame of
// pixels that blits land in, a host program's windows are made with createHostWindow, and input is
// injected and turned into window messages at the next pump (processInput), in the order injected.
// Time is the thread's message loop clock (CHeadlessMessageLoop in tests); there are no threads.
//
// The screen is 1920 x 1080 with a work area of the same size unless set. Top levels and host
// windows are stacked in the order they were made; a window shown with activation, and raise,
// put one on top. The pointer starts at (0, 0) with no button or modifier held.
//
// Queries tell everything a window system keeps of a window (windowInfo), the focus, the capture,
// the update region (CNativeWindowSystem) and a log of what happened to the pointer shape and
// position (cursorLog: "hide", "show", "warp X Y"). capturePng writes a window's frame as a PNG
// file. injectFault makes one step of the system fail with a chosen error code.
#include "Platform/CNativeWindowSystem.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace tml {

class CHeadlessWindowSystem : public CNativeWindowSystem {
public:
    // The steps that injectFault can make fail.
    enum class Fault { RegisterClass, CreateWindow, CreateSurface, Allocate, Attach, InstallHook };

    // What the system keeps of one of our windows.
    struct WindowInfo {
        NativeWindowKind kind = NativeWindowKind::Dialog;
        NativeParentId parent = 0;
        WindowHandle owner = 0;
        // A Child's position within its parent, a top level's on the screen; the client size.
        WindowRect bounds;
        std::string title;
        bool isTaskbar = false;
        bool isNoFocus = false;
        uint32_t style = 0;
        uint32_t exStyle = 0;
        WindowCursor cursor = WindowCursor::Inherit;
        bool shown = false;
        // How the window was last shown.
        bool activatedOnShow = false;
    };

    // A window's pixels as blits left them: bytes blue, green, red, unused; rows top to bottom.
    struct Frame {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> pixels;
        // The pixel as 0xXXRRGGBB.
        uint32_t pixel(int32_t x, int32_t y) const;
    };

    CHeadlessWindowSystem();
    ~CHeadlessWindowSystem() override;

    // A window of another program (the host) on the screen; its id is what an embedded window
    // names as its parent.
    NativeParentId createHostWindow(int32_t width, int32_t height, int32_t x = 0, int32_t y = 0);
    // The host destroys its window: our windows inside it go with it.
    void destroyHostWindow(NativeParentId host);
    // The host hides its window (or shows it again), as an unmap and a map on a display; reported
    // at the next pump. A hidden host window and the windows inside it take no pointer.
    void showHostWindow(NativeParentId host, bool shown);
    // The host's window moves to a screen position (the host moves it, or the window manager its
    // top level); the windows inside it go with it at once, the move is reported at the next pump.
    void moveHostWindow(NativeParentId host, int32_t x, int32_t y);
    // The decorations a window manager frames the host's window with (a title bar and borders, in
    // pixels beside each edge): the host's top level as nativeHostFrame tells it. None unless set.
    void setHostFrameExtents(NativeParentId host, int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Puts one of our top levels, or a host window, on top of the stacking order.
    void raise(WindowHandle window);
    void raiseHost(NativeParentId host);

    // ---- Input, handled at the next pump --------------------------------------------------------

    // Moves the pointer to a screen position; moves injected one after the other arrive as one.
    void movePointer(int32_t x, int32_t y);
    void press(MouseButton button);
    void release(MouseButton button);
    // Wheel notches, positive away from the user.
    void wheel(int32_t notches);
    // A key on the keyboard of the window with the focus: its virtual key (0 for a key known only by
    // its text), the text it types and whether it goes down; dead: a dead key (no text).
    void key(uint32_t virtualKey, const std::u16string& text, bool down, bool dead = false);
    void setModifiers(bool shift, bool ctrl, bool alt);
    // Another program takes the focus (false), or gives it back to the window of ours that had it
    // (true).
    void activateApp(bool active);
    // The window manager asks a top level to close.
    void requestClose(WindowHandle window);

    // ---- Screen ---------------------------------------------------------------------------------

    void setScreenRect(const WindowRect& rect) { m_screen = rect; }
    void setWorkArea(const WindowRect& rect) { m_workArea = rect; }

    // ---- Queries --------------------------------------------------------------------------------

    bool windowInfo(WindowHandle window, WindowInfo& info) const;
    // The window's frame, or null.
    const Frame* frame(WindowHandle window) const;
    // Writes the window's frame as a PNG file; false when there is no frame or it cannot be
    // written.
    bool capturePng(WindowHandle window, const std::string& path) const;
    const std::vector<std::string>& cursorLog() const { return m_cursorLog; }
    void clearCursorLog() { m_cursorLog.clear(); }
    // How many copies of a surface to a window were made since the system was made (one for each
    // damaged rectangle a blit reaches), and how many pixels they copied.
    uint64_t blitCount() const { return m_blitCount; }
    uint64_t copiedPixels() const { return m_copiedPixels; }
    int32_t pointerX() const { return m_pointerX; }
    int32_t pointerY() const { return m_pointerY; }
    bool isHostWindow(NativeParentId host) const { return m_hosts.count(host) != 0; }
    int pendingInputCount() const { return int(m_input.size()); }

    // The after + 1-th next call of the step fails with code (the earlier ones succeed); each
    // injection fails one call.
    void injectFault(Fault step, int code, int after = 0);

protected:
    int checkStep(int step) override;
    int nativeCreateWindow(WindowHandle window, const NativeWindowParams& params) override;
    void nativeDestroyWindow(WindowHandle window) override;
    void nativeShowWindow(WindowHandle window, bool show, bool activate) override;
    void nativeSetBounds(WindowHandle window, const WindowRect& bounds, bool move, bool size) override;
    void nativeSetTitle(WindowHandle window, const std::string& title) override;
    bool nativeWindowRect(WindowHandle window, WindowRect& screenRect) override;
    void nativeScreenRect(WindowRect& rect) override { rect = m_screen; }
    void nativeWorkArea(WindowRect& rect) override { rect = m_workArea; }
    void nativeWindowsBelow(WindowHandle window, std::vector<WindowHandle>& below) override;
    bool nativeHostFrame(NativeParentId host, WindowRect& frame) override;
    void nativeSetCapture(WindowHandle window) override {}
    void nativeReleaseCapture() override {}
    bool nativeCursorPos(int32_t& x, int32_t& y) override;
    void nativeSetCursorPos(int32_t x, int32_t y) override;
    void nativeShowCursor(bool show) override;
    void nativeInputState(InputState& state) override;
    void nativeSetFocus(WindowHandle window) override;
    void nativeReturnFocus(WindowHandle window) override {}
    void nativeProcessInput() override;
    void blitSurface(const CSurface& surface, const CPaintTarget& target, int32_t x, int32_t y) override;

private:
    struct Native {
        WindowInfo info;
        Frame frame;
    };
    struct HostWindow {
        WindowRect rect;
        bool shown = true;
        // The window manager's decorations around it: left, top, right, bottom.
        int32_t extents[4] = {};
    };
    // An entry of the stacking order: a host window or one of our top levels.
    struct Stacked {
        bool isHost;
        uint64_t id;
        bool operator==(const Stacked&) const = default;
    };
    struct Input {
        enum Kind {
            Move,
            Button,
            Wheel,
            Key,
            Modifiers,
            ActivateApp,
            Close,
            HostShown,
            HostMoved
        } kind = Move;
        WindowHandle window = 0;
        int32_t x = 0;
        int32_t y = 0;
        MouseButton button = MouseButton::Left;
        bool down = false;
        uint32_t virtualKey = 0;
        std::u16string text;
        bool dead = false;
        bool shift = false;
        bool ctrl = false;
        bool alt = false;
        NativeParentId host = 0;
    };
    struct InjectedFault {
        int step;
        int code;
        int after;
    };

    // The screen origin of a window's client area.
    bool originOf(WindowHandle window, int32_t& x, int32_t& y) const;
    // Our shown window under a screen point, or 0 (nothing, or a host window there).
    WindowHandle windowAt(int32_t x, int32_t y) const;
    void moveToTop(const Stacked& entry);
    uint32_t modifierFlags() const;
    uint64_t now() const;
    void resizeFrame(Frame& frame, int32_t width, int32_t height);

    std::map<WindowHandle, Native> m_native;
    std::map<NativeParentId, HostWindow> m_hosts;
    std::vector<Stacked> m_stacking; // bottom to top
    NativeParentId m_lastHost = 0x200000;
    std::deque<Input> m_input;
    std::vector<InjectedFault> m_faults;
    std::vector<std::string> m_cursorLog;
    uint64_t m_blitCount = 0;
    uint64_t m_copiedPixels = 0;
    WindowRect m_screen{0, 0, 1920, 1080};
    WindowRect m_workArea{0, 0, 1920, 1080};
    int32_t m_pointerX = 0;
    int32_t m_pointerY = 0;
    // Our window the pointer was last over, for leave notifications.
    WindowHandle m_hover = 0;
    // Our window that had the focus when another program took it.
    WindowHandle m_lastFocus = 0;
    bool m_shift = false;
    bool m_ctrl = false;
    bool m_alt = false;
    bool m_buttonL = false;
    bool m_buttonR = false;
    bool m_buttonM = false;
    std::vector<uint32_t> m_keysDown;
};

} // namespace tml
