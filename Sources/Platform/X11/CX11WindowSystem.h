#pragma once
// The window system of the editor on a Linux desktop: an X11 (Xlib) connection of its own.
//
// The connection is opened at the first window or surface that needs it, never earlier (hosts load
// the library to scan it, often without a display). When the system is destroyed its windows go
// and the connection is kept, with its cursors, input method, atoms and spare shared-memory
// segments, for the next system of the process (the editor opened again), which takes it over
// after one round trip that shows the server is still there; the library's unload closes it. A
// lost connection, or one to a display other than DISPLAY names now, is closed instead. Only the
// thread that pumps the editor uses it. Errors the server reports for our requests (such as a
// window the host destroyed before ours) are logged and ignored; errors of other connections of the
// process go to the handler that was installed before ours, which is put back when our last
// connection closes. Xlib's handlers are the process's, called on the thread whose connection
// failed while editors of other threads open and close: the list they read is kept under a lock.
// A lost connection does not end the process: the system stops talking to the
// server and every later request of it fails or does nothing.
//
// Windows: a Child is made in the host's window (its id is the NativeParentId); a Popup is an
// override-redirect top level typed as a popup menu; a Dialog a top level typed as a dialog with no
// decorations, whose window manager close request reaches its procedure as the close command.
// Both top levels are transient for the host's client top level (the window that carries WM_STATE,
// not the window manager's frame around it) and stay off the task bar unless asked. While the
// host's window is not viewable (the host hid its window or its top level was iconified, with or
// without closing the editor), every top level opened from the editor is hidden too, and shown
// again when it is viewable; when the host's window moves on the screen (the host moves it, or the
// window manager its frame, which it tells the client top level with a synthetic ConfigureNotify),
// they move with it. The host's window and all its ancestors, the window manager's frame included,
// are watched for being mapped, unmapped, reparented and moved; the chain is read again whenever
// one of them is reparented (hosts open the editor in a top level of its own and embed that in
// their plug-in window afterwards, and window managers let a hidden top level go and frame it
// anew when it is shown), and our top levels stay transient for the client top level of the new
// chain, also when the window manager marks it (WM_STATE) only after they were made. A top level's position
// is the one we asked for or the window manager reported, never read back from the server in the middle of
// the window manager's placing it. The pointer grab stands for the capture, the input focus for the keyboard
// focus. Keys held are tracked for telling automatic repeats; the keyboard state the server reports as the
// focus or the pointer comes to one of our windows drops those let go elsewhere.
//
// Surfaces share their pixels with the server through MIT-SHM when the display is local and has
// the extension; otherwise they live on the heap and are sent with each copy. The segment of a
// released surface stays attached as a spare (at most 8 MiB of them) for the next surface of at
// most its size and at least half of it, which then needs no new segment nor round trip. A TrueColor visual
// of depth 24 or 32 with the masks 0xFF0000, 0xFF00 and 0xFF takes their bytes as they are; other visuals get
// converted copies.
//
// Keys of our windows go to the keyboard hook with the virtual key of a fixed table of key symbols
// (others 0), the keystroke data (scan code = key code - 8, Alt, automatic repeat, release) and the
// text the key types (with Ctrl held: the control characters of the key lookup).
//
// While the system exists its clipboard (CX11SystemBackend) is the current system backend; the
// selection's requests are answered when the system processes its input, and destroying the system
// gives the selection up.
#include "Platform/CNativeWindowSystem.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace tml {

class CMessageLoop;
class CX11SystemBackend;

class CX11WindowSystem : public CNativeWindowSystem {
public:
    CX11WindowSystem();
    ~CX11WindowSystem() override;

    // A new system for the editor pump (CEditorPump), and the message loop of its thread.
    static CNativeWindowSystem* make();

    // Opens the connection to the display named by DISPLAY when it is not open; false when no
    // server can be reached or the connection was lost.
    bool openDisplay();
    bool isDisplayOpen() const { return m_display != nullptr; }
    bool isConnectionLost() const { return m_lost; }
    // The connection, for tests that look at the server's side.
    _XDisplay* display() const { return m_display; }
    // The server's id of one of our windows, or 0; our window of a server id, or 0.
    unsigned long xidOf(WindowHandle window) const;
    WindowHandle windowOf(unsigned long xid) const;
    unsigned long displayWindowId(WindowHandle window) const override { return xidOf(window); }
    // Whether surfaces made from now on may share memory with the server (tests of both paths).
    void setSharedMemoryAllowed(bool allowed) { m_shmAllowed = allowed; }
    // The display takes shared memory surfaces.
    bool canShareMemory();
    // The clipboard of this system's connection.
    CX11SystemBackend& systemBackend() { return *m_systemBackend; }
    // Whether systems destroyed from now on keep their connection for the next one (the default);
    // a connection kept already stays until releaseKeptConnection.
    static void setConnectionsKept(bool keep);
    // Closes the kept connection, when there is one.
    static void releaseKeptConnection();
    static bool isConnectionKept();
    // The spare shared-memory segments of this system's connection.
    int spareSegmentCount() const { return int(m_spareSegments.size()); }
    // The copies of surfaces sent to windows (one for each damaged rectangle a blit reaches) and
    // their pixels, since the system was made.
    uint64_t copyCount() const { return m_copyCount; }
    uint64_t copiedPixels() const { return m_copiedPixels; }
    // The completion events asked of the server for copies from shared memory: one for each blit.
    uint64_t completionsAsked() const { return m_completionsAsked; }

    // The entries of Xlib's handlers for this system's connection. An error is kept while trapped,
    // else logged.
    void noteServerError(int code, int request, int minor, unsigned long resource);
    // The connection broke: nothing more is sent or read.
    void onConnectionLost();

protected:
    int nativeCreateWindow(WindowHandle window, const NativeWindowParams& params) override;
    void nativeDestroyWindow(WindowHandle window) override;
    void nativeShowWindow(WindowHandle window, bool show, bool activate) override;
    void nativeSetBounds(WindowHandle window, const WindowRect& bounds, bool move, bool size) override;
    void nativeSetTitle(WindowHandle window, const std::string& title) override;
    bool nativeWindowRect(WindowHandle window, WindowRect& screenRect) override;
    void nativeScreenRect(WindowRect& rect) override;
    void nativeWorkArea(WindowRect& rect) override;
    void nativeWindowsBelow(WindowHandle window, std::vector<WindowHandle>& below) override;
    bool nativeHostFrame(NativeParentId host, WindowRect& frame) override;
    void nativeSetCapture(WindowHandle window) override;
    void nativeReleaseCapture() override;
    bool nativeCursorPos(int32_t& x, int32_t& y) override;
    void nativeSetCursorPos(int32_t x, int32_t y) override;
    void nativeShowCursor(bool show) override;
    void nativeInputState(InputState& state) override;
    void nativeSetFocus(WindowHandle window) override;
    void nativeReturnFocus(WindowHandle window) override;
    void nativeProcessInput() override;
    void nativeEndPaint(WindowHandle window) override;
    int allocateSurface(CSurface& surface, int32_t width, int32_t height) override;
    int attachSurface(CSurface& surface) override;
    void detachSurface(CSurface& surface) override;
    void releaseSurface(CSurface& surface) override;
    void blitSurface(const CSurface& surface, const CPaintTarget& target, int32_t x, int32_t y) override;
    void nativeFlush() override;
    void nativeFinishCopies() override;

private:
    friend class CX11SystemBackend;
    // Takes the completion events that have arrived; true when one was a copy's.
    bool takeCopyCompletions();
    // Waits for the server to finish every request sent, then forgets the completions.
    void settleCopies();

    struct Native {
        unsigned long xid = 0;
        NativeWindowKind kind = NativeWindowKind::Dialog;
        // The host whose client top level a top level is transient for (0 when it is transient for
        // a window of ours, or for none).
        unsigned long transientHost = 0;
        // The host's top level above the window, which it hands the focus back to.
        unsigned long hostTop = 0;
        unsigned long gc = 0;
        void* inputContext = nullptr;
        // A top level's position on the screen: the last one we asked for, or where the window was
        // found after a move we did not ask for; and whether a window manager's frame holds it.
        int32_t x = 0;
        int32_t y = 0;
        // The positions we asked for whose report may still come, oldest first: a report of one of
        // them is the window manager doing what we asked, however late it comes. And when we asked
        // for the last of them (monotonic milliseconds).
        std::vector<std::pair<int32_t, int32_t>> asked;
        int64_t askedAtMs = 0;
        // A top level's size as we last asked for it.
        int32_t width = 0;
        int32_t height = 0;
        bool framed = false;
        bool mapped = false;
        bool focusWhenMapped = false;
        // Never given the input focus (its WM_HINTS say so to the window manager).
        bool isNoFocus = false;
    };
    // Motions of one pump arrive as one: the last one waits until another event or the pump's end.
    // It keeps the pointer's place in the window and on the screen at the time of the motion.
    struct PendingMotion {
        WindowHandle window = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t rootX = 0;
        int32_t rootY = 0;
        uint32_t modifiers = 0;
        // The buttons held, as mouseKey flags.
        uint32_t buttons = 0;
    };

    // The display is open and usable.
    bool usable() const { return m_display && !m_lost; }
    // Makes the connection this system's and installs the error handlers.
    void adoptDisplay(_XDisplay* display);
    // Takes over the kept connection; false when there is none or it was lost.
    bool takeKeptDisplay();
    // Leaves the open connection for the next system; false when it cannot be kept.
    bool keepDisplay();
    void closeDisplay();
    // Server errors of the requests between beginTrap and endTrap are kept (the first code) instead
    // of logged; endTrap waits for the server and gives that code, or 0.
    void beginTrap();
    int endTrap();
    unsigned long atom(const char* name);
    // The window's root and parent and, when asked for, its children in their stacking order,
    // bottom first, read under a trap; false when the window cannot be read.
    bool queryTree(unsigned long xid, unsigned long& root, unsigned long& parent,
                   std::vector<unsigned long>* children);
    // The window that is the direct child of the root above the window (its top level, or the
    // window manager's frame around it); 0 when it cannot be found.
    unsigned long rootChildOf(unsigned long xid);
    // The root's children in their stacking order, bottom first; empty when they cannot be read.
    std::vector<unsigned long> rootStacking();
    // The client top level above the window, as the window manager knows it: the first window from
    // it up that has WM_STATE, else the direct child of the root; 0 when it cannot be found.
    unsigned long clientTopOf(unsigned long xid);
    // Watches the host's window and its ancestors up to the root (the window manager's frame
    // included) for being mapped, unmapped, reparented and moved, and reports whether the host's
    // window is viewable now.
    void watchHost(unsigned long host);
    void unwatchHost(unsigned long host);
    // Reads the host's chain of ancestors again and watches it instead of the one before; again:
    // as followHostTop.
    void followHostChain(unsigned long host, bool again = false);
    // Stops watching those of the windows that no host's chain holds any more.
    void unwatchWindows(const std::vector<unsigned long>& windows);
    // Our windows of the host take its client top level as it is now: the top level a Child hands
    // the focus back to, the one our top levels stay transient for. With again, our top levels tell
    // the window manager so also where it is the same window, which it may have managed anew.
    void followHostTop(unsigned long host, bool again = false);
    // Restacks those of our top levels of the host that the host's top level now lies above (it
    // was raised, or framed anew on top) just above it, keeping their order among themselves.
    void keepAboveHost(unsigned long host);
    // The state the window manager gave a top level of ours in its WM_STATE (NormalState,
    // IconicState, WithdrawnState), or -1 when it has none.
    long wmStateOf(unsigned long xid);
    // A position report of the window manager or the server for one of our top levels.
    void onPositionReport(WindowHandle window, Native& native, int32_t x, int32_t y, bool byWindowManager);
    // Where the window's client area is on the screen now, asked of the server; false when it
    // cannot be read.
    bool serverPlace(unsigned long xid, int32_t& x, int32_t& y);
    // Reports the host's window shown or not (onHostShown).
    void checkHost(unsigned long host);
    // The host's window is viewable and the window manager's frame around its top level is not
    // folded.
    bool isHostShown(unsigned long host);
    // The window manager's frame around the host's top level holds none of it, only its
    // decorations (openbox folds the frame to its title bar while it animates a minimise or a
    // restore, and for a shaded window).
    bool isHostFrameFolded(unsigned long host);
    // The decorations' widths the window manager states for a top level (_NET_FRAME_EXTENTS: left,
    // right, top, bottom); false, and all 0, when it states none.
    bool frameExtentsOf(unsigned long xid, long extents[4]);
    // Reads where the host's window is on the screen and reports how far it moved since it was
    // read last (onHostMoved).
    void checkHostPosition(unsigned long host);
    // An event of a window that is not ours: a watched host's map, unmap, reparenting or move (the
    // server's, or the window manager's synthetic one for a move of its frame).
    void handleHostEvent(_XEvent& event);
    void applyCursor(const Native& native, WindowHandle window);
    void handleEvent(_XEvent& event);
    void flushMotion();
    // The client coordinates a pointer event reports for the window: a top level's from the
    // pointer's place on the screen and the window's place as this system knows it now, so that
    // the screen position the procedure derives from them is where the pointer was, also while a
    // move of the window is on its way (a window dragged by its title moves at every motion, and a
    // motion's window coordinates are of the place the window had when it happened); a Child's as
    // the event gives them.
    void clientPoint(const Native& native, int32_t eventX, int32_t eventY, int32_t rootX, int32_t rootY,
                     int32_t& x, int32_t& y) const;
    void handleKey(WindowHandle window, _XEvent& event);
    // Forgets the keys held that the keyboard's state (32 bytes, a bit per key code) says are up.
    void forgetReleasedKeys(const char keys[32]);
    // Sends a part of a surface through a converted copy (a visual that does not take our bytes).
    void putConverted(const CSurface& surface, unsigned long xid, void* gc, const WindowRect& area,
                      int32_t left, int32_t top);
    Native* nativeOf(WindowHandle window);
    // Tells the window manager where a top level goes (its normal hints).
    void askPosition(unsigned long xid, int32_t x, int32_t y);
    unsigned long gcOf(Native& native);

    _XDisplay* m_display = nullptr;
    bool m_lost = false;
    int m_screen = 0;
    unsigned long m_root = 0;
    void* m_visual = nullptr;
    int m_depth = 0;
    unsigned long m_colormap = 0;
    // The visual takes our pixel bytes as they are.
    bool m_directVisual = false;
    bool m_shmAllowed = true;
    int m_shmState = -1; // -1 not asked yet, 0 no, 1 yes
    unsigned long m_arrowCursor = 0;
    unsigned long m_blankCursor = 0;
    void* m_inputMethod = nullptr;
    std::map<std::string, unsigned long> m_atoms;
    std::map<WindowHandle, Native> m_native;
    std::map<unsigned long, WindowHandle> m_byXid;
    // The host windows our Child windows are in, with the windows watched for each (the host's
    // window up to the root's child) and how many of our windows are inside it.
    struct HostWatch {
        std::vector<unsigned long> watched;
        int users = 0;
        // Where the host's window was on the screen when last read.
        bool placed = false;
        int x = 0;
        int y = 0;
    };
    std::map<unsigned long, HostWatch> m_hosts;
    // Key codes held, for telling automatic repeats, with the text each typed when it went down.
    std::map<unsigned, std::u16string> m_keysDown;
    PendingMotion m_motion;
    // Copies from shared memory sent whose completion event has not come back: the server may
    // still be reading their pixels.
    int m_shmCopiesPending = 0;
    // The MIT-SHM extension's first event number; -1 before it is known.
    int m_shmEventBase = -1;
    // Spare shared-memory segments (SharedSegment records) attached to the server, and their bytes.
    std::vector<void*> m_spareSegments;
    size_t m_spareBytes = 0;
    static inline std::atomic<bool> s_keepConnections{true};
    uint64_t m_copyCount = 0;
    uint64_t m_copiedPixels = 0;
    uint64_t m_completionsAsked = 0;
    int m_trapDepth = 0;
    int m_trappedError = 0;
    std::unique_ptr<CX11SystemBackend> m_systemBackend;
};

} // namespace tml
