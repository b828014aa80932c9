#include "Platform/X11/CX11WindowSystem.h"

#include "Platform/CSurface.h"
#include "Platform/CWindowRegistry.h"
#include "Platform/MonotonicClock.h"
#include "Platform/X11/CX11SystemBackend.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>

namespace tml {

namespace {

// The systems whose connections are open, and the handlers that were there before the first. Xlib
// calls its process-wide handlers on whichever thread's connection failed, while another thread may
// be opening or closing an editor: the handlers read these under g_openSystemsLock. Swapping Xlib's
// handlers happens under g_handlersLock, so that the first system's install, the last one's
// restore and a kept connection's close never interleave; g_openSystemsLock is taken inside it,
// never the other way round, and neither is held across a handler of someone else's.
std::mutex g_handlersLock;
std::mutex g_openSystemsLock;
std::vector<CX11WindowSystem*> g_openSystems;
XErrorHandler g_previousErrorHandler = nullptr;
XIOErrorHandler g_previousIOErrorHandler = nullptr;

// Xlib registers every input method of the process in one list and builds its compose tables
// lazily, all without a lock of its own, even when each thread has its own connection: opening
// and closing input methods on two threads at once loses entries or frees the list twice. Every
// open and close of ours takes this lock, and takes no other inside it.
std::mutex g_inputMethodLock;

XIM openInputMethod(Display* display) {
    std::lock_guard<std::mutex> guard(g_inputMethodLock);
    return XOpenIM(display, nullptr, nullptr, nullptr);
}

void closeInputMethod(void* inputMethod) {
    if (!inputMethod) return;
    std::lock_guard<std::mutex> guard(g_inputMethodLock);
    XCloseIM(static_cast<XIM>(inputMethod));
}

// The open system whose connection that is, or null; with the handlers before ours.
CX11WindowSystem* openSystemOf(Display* display, XErrorHandler* previous = nullptr,
                               XIOErrorHandler* previousIO = nullptr) {
    std::lock_guard<std::mutex> guard(g_openSystemsLock);
    if (previous) *previous = g_previousErrorHandler;
    if (previousIO) *previousIO = g_previousIOErrorHandler;
    for (CX11WindowSystem* system : g_openSystems)
        if (system->display() == display) return system;
    return nullptr;
}

constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                            KeymapStateMask | FocusChangeMask | StructureNotifyMask;
constexpr unsigned kPointerGrabMask =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;

// Key symbols with a virtual key of their own.
struct KeyRow {
    KeySym keysym;
    uint32_t virtualKey;
};
constexpr KeyRow kKeyTable[] = {
    {XK_BackSpace, virtualKey::kBack},
    {XK_Tab, virtualKey::kTab},
    {XK_ISO_Left_Tab, virtualKey::kTab},
    {XK_Return, virtualKey::kReturn},
    {XK_KP_Enter, virtualKey::kReturn},
    {XK_Escape, virtualKey::kEscape},
    {XK_space, virtualKey::kSpace},
    {XK_Prior, virtualKey::kPageUp},
    {XK_Next, virtualKey::kPageDown},
    {XK_End, virtualKey::kEnd},
    {XK_Home, virtualKey::kHome},
    {XK_Left, virtualKey::kLeft},
    {XK_Up, virtualKey::kUp},
    {XK_Right, virtualKey::kRight},
    {XK_Down, virtualKey::kDown},
    {XK_Insert, virtualKey::kInsert},
    {XK_Delete, virtualKey::kDelete},
    {XK_Shift_L, virtualKey::kShift},
    {XK_Shift_R, virtualKey::kShift},
    {XK_Control_L, virtualKey::kControl},
    {XK_Control_R, virtualKey::kControl},
    {XK_Alt_L, virtualKey::kAlt},
    {XK_Alt_R, virtualKey::kAlt},
    {XK_Meta_L, virtualKey::kAlt},
    {XK_Meta_R, virtualKey::kAlt},
};

uint32_t virtualKeyOf(KeySym keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return virtualKey::kLetterA + uint32_t(keysym - XK_a);
    if (keysym >= XK_A && keysym <= XK_Z) return virtualKey::kLetterA + uint32_t(keysym - XK_A);
    if (keysym >= XK_0 && keysym <= XK_9) return virtualKey::kDigit0 + uint32_t(keysym - XK_0);
    if (keysym >= XK_F1 && keysym <= XK_F12) return virtualKey::kF1 + uint32_t(keysym - XK_F1);
    for (const KeyRow& row : kKeyTable)
        if (row.keysym == keysym) return row.virtualKey;
    return 0;
}

bool isDeadKey(KeySym keysym) {
    return keysym >= 0xFE50 && keysym <= 0xFE8F;
}

// UTF-8 to UTF-16; malformed bytes are skipped.
std::u16string fromUtf8(const char* text, int length) {
    std::u16string out;
    for (int i = 0; i < length;) {
        const auto lead = uint8_t(text[i]);
        int extra = lead < 0x80             ? 0
                    : (lead & 0xE0) == 0xC0 ? 1
                    : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3
                                            : -1;
        if (extra < 0 || i + extra >= length + (extra == 0 ? 1 : 0)) {
            ++i;
            continue;
        }
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (next & 0x3F);
        }
        i += valid ? extra + 1 : 1;
        if (!valid || code > 0x10FFFF) continue;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(char16_t(code));
        }
    }
    return out;
}

uint32_t modifiersOf(unsigned state) {
    return ((state & ShiftMask) ? mouseKey::kShift : 0) | ((state & ControlMask) ? mouseKey::kControl : 0);
}

// The left, middle and right buttons an event's state holds (the only ones it tells of).
uint32_t buttonsOf(unsigned state) {
    return ((state & Button1Mask) ? mouseKey::kLeft : 0) | ((state & Button2Mask) ? mouseKey::kMiddle : 0) |
           ((state & Button3Mask) ? mouseKey::kRight : 0);
}

// A shared-memory segment the server has attached: a surface's pixels, or a spare one kept for the
// next surface (CX11WindowSystem::m_spareSegments).
struct SharedSegment {
    XShmSegmentInfo info{};
    size_t size = 0;
};

// The spare segments a connection keeps at most, in bytes: the sectors of an editor at twice the
// interface scale, with its popups.
constexpr size_t kMaxSpareBytes = size_t(8) << 20;

void freeSegment(Display* display, SharedSegment* segment) {
    if (display) XShmDetach(display, &segment->info);
    shmdt(segment->info.shmaddr);
    delete segment;
}

// The connection a closed system left for the next one of the process, with what was set up on it
// (cursors, input method, atoms, the shared-memory answer and spare segments). Only a system that
// takes it uses it; the library's unload releases it.
struct KeptConnection {
    Display* display = nullptr;
    std::string name;
    int screen = 0;
    unsigned long root = 0;
    void* visual = nullptr;
    int depth = 0;
    unsigned long colormap = 0;
    bool directVisual = false;
    unsigned long arrowCursor = 0;
    unsigned long blankCursor = 0;
    void* inputMethod = nullptr;
    std::map<std::string, unsigned long> atoms;
    int shmState = -1;
    int shmEventBase = -1;
    std::vector<void*> spareSegments;
    size_t spareBytes = 0;
};

std::mutex g_keptLock;
KeptConnection g_kept;

// A kept connection whose server went away ends nothing when it is closed.
int onKeptIOError(Display*) {
    return 0;
}
void onKeptIOErrorExit(Display*, void*) {}

// Closes a kept connection and frees what was set up on it.
void closeKept(KeptConnection& kept) {
    Display* display = kept.display;
    if (!display) return;
    XSetIOErrorExitHandler(display, &onKeptIOErrorExit, nullptr);
    std::lock_guard<std::mutex> handlers(g_handlersLock);
    const XIOErrorHandler before = XSetIOErrorHandler(&onKeptIOError);
    for (void* segment : kept.spareSegments) freeSegment(display, static_cast<SharedSegment*>(segment));
    closeInputMethod(kept.inputMethod);
    if (kept.arrowCursor) XFreeCursor(display, kept.arrowCursor);
    if (kept.blankCursor) XFreeCursor(display, kept.blankCursor);
    XCloseDisplay(display);
    XSetIOErrorHandler(before);
    kept = KeptConnection{};
}

// Releases the kept connection when the library is unloaded (or the process ends).
struct KeptConnectionRelease {
    ~KeptConnectionRelease() {
        std::lock_guard<std::mutex> guard(g_keptLock);
        closeKept(g_kept);
    }
} g_keptConnectionRelease;

// The display name a new connection would use.
std::string wantedDisplayName() {
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

int onServerError(Display* display, XErrorEvent* event) {
    XErrorHandler previous = nullptr;
    // The error is of a request of the thread that pumps the system: its trap is that thread's.
    if (CX11WindowSystem* system = openSystemOf(display, &previous)) {
        system->noteServerError(event->error_code, event->request_code, event->minor_code, event->resourceid);
        return 0;
    }
    return previous ? previous(display, event) : 0;
}

// A broken connection: Xlib tells the process-wide handler first, whose default ends the process.
// Ours ends nothing for our connections and leaves the others to the handler before it. Only the
// thread that pumps a system uses its connection, so the system found stays while it is told.
int onIOError(Display* display) {
    XIOErrorHandler previous = nullptr;
    if (CX11WindowSystem* system = openSystemOf(display, nullptr, &previous)) {
        system->onConnectionLost();
        return 0;
    }
    return previous ? previous(display) : 0;
}

// Then the connection's own exit handler, which would end the process too.
void onIOErrorExit(Display*, void* self) {
    static_cast<CX11WindowSystem*>(self)->onConnectionLost();
}

} // namespace

CX11WindowSystem::CX11WindowSystem() : m_systemBackend(std::make_unique<CX11SystemBackend>(*this)) {
    m_systemBackend->install();
}

CX11WindowSystem::~CX11WindowSystem() {
    // Nobody pumps this connection any more: the clipboard goes first, and the selection with it.
    m_systemBackend->uninstall();
    m_systemBackend->release();
    shutDown();
    closeDisplay();
}

CNativeWindowSystem* CX11WindowSystem::make() {
    return new CX11WindowSystem();
}

// ---- Connection ---------------------------------------------------------------------------------

void CX11WindowSystem::adoptDisplay(_XDisplay* display) {
    m_lost = false;
    {
        std::lock_guard<std::mutex> handlers(g_handlersLock);
        bool first = false;
        {
            std::lock_guard<std::mutex> guard(g_openSystemsLock);
            first = g_openSystems.empty();
        }
        const XErrorHandler previous = first ? XSetErrorHandler(&onServerError) : nullptr;
        const XIOErrorHandler previousIO = first ? XSetIOErrorHandler(&onIOError) : nullptr;
        std::lock_guard<std::mutex> guard(g_openSystemsLock);
        if (first) {
            g_previousErrorHandler = previous;
            g_previousIOErrorHandler = previousIO;
        }
        m_display = display;
        g_openSystems.push_back(this);
    }
    XSetIOErrorExitHandler(display, &onIOErrorExit, this);
}

bool CX11WindowSystem::takeKeptDisplay() {
    KeptConnection kept;
    {
        std::lock_guard<std::mutex> guard(g_keptLock);
        if (!g_kept.display) return false;
        if (g_kept.name != wantedDisplayName()) {
            // DISPLAY names another server now.
            closeKept(g_kept);
            return false;
        }
        kept = std::move(g_kept);
        g_kept = KeptConnection{};
    }
    adoptDisplay(kept.display);
    m_screen = kept.screen;
    m_root = kept.root;
    m_visual = kept.visual;
    m_depth = kept.depth;
    m_colormap = kept.colormap;
    m_directVisual = kept.directVisual;
    m_arrowCursor = kept.arrowCursor;
    m_blankCursor = kept.blankCursor;
    m_inputMethod = kept.inputMethod;
    m_atoms = std::move(kept.atoms);
    m_shmState = kept.shmState;
    m_shmEventBase = kept.shmEventBase;
    m_shmCopiesPending = 0;
    m_spareSegments = std::move(kept.spareSegments);
    m_spareBytes = kept.spareBytes;
    // One round trip tells whether the server is still there; a lost connection is closed and a
    // new one opened.
    beginTrap();
    endTrap();
    if (!m_lost) return true;
    closeDisplay();
    return false;
}

bool CX11WindowSystem::keepDisplay() {
    Display* display = m_display;
    // Every request answered and every event dropped: nothing of this system is left for the next.
    beginTrap();
    XSync(display, True);
    endTrap();
    if (m_lost) return false;
    std::lock_guard<std::mutex> guard(g_keptLock);
    if (g_kept.display) return false; // another system's connection is kept already
    XSetIOErrorExitHandler(display, &onKeptIOErrorExit, nullptr);
    g_kept.display = display;
    g_kept.name = wantedDisplayName();
    g_kept.screen = m_screen;
    g_kept.root = m_root;
    g_kept.visual = m_visual;
    g_kept.depth = m_depth;
    g_kept.colormap = m_colormap;
    g_kept.directVisual = m_directVisual;
    g_kept.arrowCursor = m_arrowCursor;
    g_kept.blankCursor = m_blankCursor;
    g_kept.inputMethod = m_inputMethod;
    g_kept.atoms = std::move(m_atoms);
    g_kept.shmState = m_shmState;
    g_kept.shmEventBase = m_shmEventBase;
    g_kept.spareSegments = std::move(m_spareSegments);
    g_kept.spareBytes = m_spareBytes;
    m_spareSegments.clear();
    m_spareBytes = 0;
    return true;
}

void CX11WindowSystem::setConnectionsKept(bool keep) {
    s_keepConnections = keep;
}

void CX11WindowSystem::releaseKeptConnection() {
    std::lock_guard<std::mutex> guard(g_keptLock);
    closeKept(g_kept);
}

bool CX11WindowSystem::isConnectionKept() {
    std::lock_guard<std::mutex> guard(g_keptLock);
    return g_kept.display != nullptr;
}

bool CX11WindowSystem::openDisplay() {
    if (m_display) return !m_lost;
    if (takeKeptDisplay()) return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    adoptDisplay(display);

    m_screen = DefaultScreen(display);
    m_root = RootWindow(display, m_screen);
    Visual* visual = DefaultVisual(display, m_screen);
    m_visual = visual;
    m_depth = DefaultDepth(display, m_screen);
    m_colormap = DefaultColormap(display, m_screen);
    // Our pixel bytes are blue, green, red, unused: a 32-bit little-endian pixel 0xXXRRGGBB.
    int bitsPerPixel = 0;
    int formats = 0;
    if (XPixmapFormatValues* list = XListPixmapFormats(display, &formats)) {
        for (int i = 0; i < formats; ++i)
            if (list[i].depth == m_depth) bitsPerPixel = list[i].bits_per_pixel;
        XFree(list);
    }
    m_directVisual = visual->c_class == TrueColor && (m_depth == 24 || m_depth == 32) && bitsPerPixel == 32 &&
                     visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
                     visual->blue_mask == 0xFF && ImageByteOrder(display) == LSBFirst;

    // Automatic repeats come as presses without releases in between.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    m_inputMethod = openInputMethod(display);

    m_arrowCursor = XCreateFontCursor(display, XC_left_ptr);
    static const char kEmpty[8] = {};
    const Pixmap empty = XCreateBitmapFromData(display, m_root, kEmpty, 8, 8);
    XColor black{};
    m_blankCursor = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
    XFreePixmap(display, empty);
    m_shmState = -1;
    m_shmEventBase = -1;
    m_shmCopiesPending = 0;
    return true;
}

void CX11WindowSystem::closeDisplay() {
    if (!m_display) return;
    Display* display = m_display;
    if (m_lost || !s_keepConnections || !keepDisplay()) {
        for (void* segment : m_spareSegments)
            freeSegment(m_lost ? nullptr : display, static_cast<SharedSegment*>(segment));
        m_spareSegments.clear();
        m_spareBytes = 0;
        if (!m_lost) {
            closeInputMethod(m_inputMethod);
            if (m_arrowCursor) XFreeCursor(display, m_arrowCursor);
            if (m_blankCursor) XFreeCursor(display, m_blankCursor);
        }
        XCloseDisplay(display);
    }
    m_inputMethod = nullptr;
    m_arrowCursor = 0;
    m_blankCursor = 0;
    m_atoms.clear();
    std::lock_guard<std::mutex> handlers(g_handlersLock);
    XErrorHandler previous = nullptr;
    XIOErrorHandler previousIO = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_openSystemsLock);
        m_display = nullptr;
        g_openSystems.erase(std::remove(g_openSystems.begin(), g_openSystems.end(), this),
                            g_openSystems.end());
        if (!g_openSystems.empty()) return;
        previous = g_previousErrorHandler;
        previousIO = g_previousIOErrorHandler;
        // A handler of someone else's that a failing connection finds from now on is theirs.
        g_previousErrorHandler = nullptr;
        g_previousIOErrorHandler = nullptr;
    }
    // Put the handlers back, unless another one was installed after ours.
    const XErrorHandler current = XSetErrorHandler(previous);
    if (current != &onServerError) XSetErrorHandler(current);
    const XIOErrorHandler currentIO = XSetIOErrorHandler(previousIO);
    if (currentIO != &onIOError) XSetIOErrorHandler(currentIO);
}

void CX11WindowSystem::noteServerError(int code, int request, int minor, unsigned long resource) {
    if (m_trapDepth > 0) {
        if (!m_trappedError) m_trappedError = code;
    } else {
        log("X11: error %d of request %d.%d on resource 0x%lx ignored", code, request, minor, resource);
    }
}

void CX11WindowSystem::onConnectionLost() {
    if (m_lost) return;
    m_lost = true;
    log("X11: the connection to the display was lost");
}

void CX11WindowSystem::beginTrap() {
    if (m_trapDepth++ == 0) m_trappedError = 0;
}

int CX11WindowSystem::endTrap() {
    if (usable()) XSync(m_display, False);
    const int error = m_trappedError;
    if (--m_trapDepth == 0) m_trappedError = 0;
    return m_lost ? windowError::kNoDisplay : error;
}

unsigned long CX11WindowSystem::atom(const char* name) {
    auto it = m_atoms.find(name);
    if (it != m_atoms.end()) return it->second;
    const Atom value = XInternAtom(m_display, name, False);
    m_atoms[name] = value;
    return value;
}

bool CX11WindowSystem::queryTree(unsigned long xid, unsigned long& root, unsigned long& parent,
                                 std::vector<unsigned long>* children) {
    Window rootRead = 0, parentRead = 0;
    Window* list = nullptr;
    unsigned count = 0;
    beginTrap();
    const Status ok = XQueryTree(m_display, xid, &rootRead, &parentRead, &list, &count);
    const int error = endTrap();
    const bool read = ok && !error;
    if (read && children) children->assign(list, list + (list ? count : 0));
    if (list) XFree(list);
    root = rootRead;
    parent = parentRead;
    return read;
}

unsigned long CX11WindowSystem::rootChildOf(unsigned long xid) {
    unsigned long current = xid;
    for (int depth = 0; depth < 64 && current; ++depth) {
        unsigned long root = 0, parent = 0;
        if (!queryTree(current, root, parent, nullptr)) return 0;
        if (parent == root) return current;
        current = parent;
    }
    return 0;
}

std::vector<unsigned long> CX11WindowSystem::rootStacking() {
    unsigned long root = 0, parent = 0;
    std::vector<unsigned long> stacking;
    if (!queryTree(m_root, root, parent, &stacking)) stacking.clear();
    return stacking;
}

unsigned long CX11WindowSystem::clientTopOf(unsigned long xid) {
    const Atom wmState = atom("WM_STATE");
    Window current = xid;
    for (int depth = 0; depth < 64 && current; ++depth) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        beginTrap();
        const int status = XGetWindowProperty(m_display, current, wmState, 0, 0, False, AnyPropertyType,
                                              &type, &format, &count, &after, &data);
        if (data) XFree(data);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned childCount = 0;
        const Status ok = XQueryTree(m_display, current, &root, &parent, &children, &childCount);
        const int error = endTrap();
        if (children) XFree(children);
        if (error || !ok) return 0;
        if (status == Success && type != None) return current;
        if (parent == root) return current;
        current = parent;
    }
    return 0;
}

void CX11WindowSystem::watchHost(unsigned long host) {
    HostWatch& watch = m_hosts[host];
    if (watch.users++ > 0) {
        checkHost(host);
        return;
    }
    followHostChain(host);
    checkHostPosition(host);
    checkHost(host);
}

void CX11WindowSystem::followHostChain(unsigned long host, bool again) {
    auto it = m_hosts.find(host);
    if (it == m_hosts.end() || !usable()) return;
    std::vector<unsigned long> chain;
    Window current = host;
    for (int depth = 0; depth < 64 && current; ++depth) {
        // Our own mask on the host's windows (the host's and the window manager's masks stay as
        // they are), selected before the parent is read: a reparenting after the read is heard.
        beginTrap();
        XSelectInput(m_display, current, StructureNotifyMask | PropertyChangeMask);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        const Status ok = XQueryTree(m_display, current, &root, &parent, &children, &count);
        const int error = endTrap();
        if (children) XFree(children);
        if (error || !ok) break;
        chain.push_back(current);
        if (parent == root) break;
        current = parent;
    }
    std::vector<unsigned long> dropped;
    for (unsigned long xid : it->second.watched)
        if (std::find(chain.begin(), chain.end(), xid) == chain.end()) dropped.push_back(xid);
    it->second.watched = std::move(chain);
    unwatchWindows(dropped);
    followHostTop(host, again);
}

void CX11WindowSystem::unwatchWindows(const std::vector<unsigned long>& windows) {
    if (!usable() || windows.empty()) return;
    beginTrap();
    for (unsigned long xid : windows) {
        bool used = false;
        for (const auto& [host, watch] : m_hosts)
            used = used || std::find(watch.watched.begin(), watch.watched.end(), xid) != watch.watched.end();
        if (!used) XSelectInput(m_display, xid, NoEventMask);
    }
    endTrap();
}

void CX11WindowSystem::followHostTop(unsigned long host, bool again) {
    const unsigned long top = clientTopOf(host);
    if (!top) return;
    for (auto& [window, native] : m_native) {
        const WindowState* state = windowState(window);
        const bool child = native.kind == NativeWindowKind::Child && state && state->parent == host;
        if (native.transientHost != host && !child) continue;
        if (native.hostTop == top && !again) continue;
        native.hostTop = top;
        // Written again also when unchanged: a window manager that let the host's top level go and
        // manages it anew (a host that unmaps and maps it at once) knows our windows as transient
        // for it only once it reads the hint again (openbox).
        if (native.kind != NativeWindowKind::Child) XSetTransientForHint(m_display, native.xid, top);
    }
}

void CX11WindowSystem::keepAboveHost(unsigned long host) {
    auto it = m_hosts.find(host);
    if (it == m_hosts.end() || it->second.watched.empty() || !usable()) return;
    const Window hostFrame = it->second.watched.back();
    std::map<Window, const Native*> frames; // the root's child that holds each of ours
    for (const auto& [window, native] : m_native)
        if (native.kind != NativeWindowKind::Child && native.mapped && hostOf(window) == host)
            if (const Window frame = rootChildOf(native.xid)) frames[frame] = &native;
    if (frames.empty()) return;
    // Bottom to top: ours that lie below the host's top level, restacked in that order, keep their
    // order above it.
    std::vector<std::pair<Window, const Native*>> below;
    bool hostFound = false;
    for (const Window child : rootStacking()) {
        if ((hostFound = child == hostFrame)) break;
        if (auto frame = frames.find(child); frame != frames.end()) below.emplace_back(*frame);
    }
    if (!hostFound || below.empty()) return;
    // Each goes just above the one before it, the first just above the host's top level, and no
    // higher: a window of another program that lies above the host's stays above ours. A window
    // the window manager frames is restacked through it, as a client asks (a configure request
    // relative to the client window below, which Xlib sends the window manager when the server
    // refuses a sibling that is not one), the others directly among the root's children.
    Window siblingFrame = hostFrame;
    Window siblingClient = clientTopOf(host);
    beginTrap();
    for (const auto& [frame, native] : below) {
        if (!native->framed) {
            XWindowChanges changes{};
            changes.sibling = siblingFrame;
            changes.stack_mode = Above;
            XConfigureWindow(m_display, native->xid, CWSibling | CWStackMode, &changes);
        } else if (siblingClient) {
            XWindowChanges changes{};
            changes.sibling = siblingClient;
            changes.stack_mode = Above;
            XReconfigureWMWindow(m_display, native->xid, m_screen, CWSibling | CWStackMode, &changes);
        } else {
            XRaiseWindow(m_display, native->xid);
        }
        siblingFrame = frame;
        siblingClient = native->xid;
    }
    endTrap();
}

void CX11WindowSystem::unwatchHost(unsigned long host) {
    auto it = m_hosts.find(host);
    if (it == m_hosts.end() || --it->second.users > 0) return;
    const std::vector<unsigned long> watched = std::move(it->second.watched);
    m_hosts.erase(it);
    unwatchWindows(watched);
}

void CX11WindowSystem::checkHost(unsigned long host) {
    if (usable()) onHostShown(host, isHostShown(host));
}

bool CX11WindowSystem::isHostShown(unsigned long host) {
    XWindowAttributes attributes{};
    beginTrap();
    const Status ok = XGetWindowAttributes(m_display, host, &attributes);
    const int error = endTrap();
    // A host's window that is gone shows nothing; its Child goes with it (DestroyNotify).
    return ok && !error && attributes.map_state == IsViewable && !isHostFrameFolded(host);
}

bool CX11WindowSystem::frameExtentsOf(unsigned long xid, long extents[4]) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    beginTrap();
    const int status = XGetWindowProperty(m_display, xid, atom("_NET_FRAME_EXTENTS"), 0, 4, False,
                                          XA_CARDINAL, &type, &format, &count, &after, &data);
    const int error = endTrap();
    const bool read = !error && status == Success && data && format == 32 && count == 4;
    for (int i = 0; i < 4; ++i)
        extents[i] = read ? std::clamp(reinterpret_cast<const long*>(data)[i], 0L, 4096L) : 0;
    if (data) XFree(data);
    return read;
}

bool CX11WindowSystem::isHostFrameFolded(unsigned long host) {
    auto it = m_hosts.find(host);
    if (it == m_hosts.end() || it->second.watched.empty()) return false;
    const Window frame = it->second.watched.back();
    const Window top = clientTopOf(host);
    long extents[4] = {};
    if (!top || top == frame || !frameExtentsOf(top, extents)) return false;
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    beginTrap();
    const Status geometry = XGetGeometry(m_display, frame, &root, &x, &y, &width, &height, &border, &depth);
    if (endTrap() || !geometry) return false;
    // Left, right, top, bottom: a frame no larger than its decorations holds none of the client.
    return long(width) <= extents[0] + extents[1] || long(height) <= extents[2] + extents[3];
}

bool CX11WindowSystem::nativeHostFrame(NativeParentId host, WindowRect& frame) {
    if (!host || !usable()) return false;
    const Window top = clientTopOf(host);
    if (!top) return false;
    int x = 0, y = 0;
    Window under = 0, root = 0;
    int gx = 0, gy = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    beginTrap();
    const Bool translated = XTranslateCoordinates(m_display, top, m_root, 0, 0, &x, &y, &under);
    const Status geometry = XGetGeometry(m_display, top, &root, &gx, &gy, &width, &height, &border, &depth);
    if (endTrap() || !translated || !geometry) return false;
    long extents[4] = {};
    frameExtentsOf(top, extents);
    frame = WindowRect{int32_t(x - extents[0]), int32_t(y - extents[2]),
                       int32_t(long(width) + extents[0] + extents[1]),
                       int32_t(long(height) + extents[2] + extents[3])};
    return true;
}

void CX11WindowSystem::checkHostPosition(unsigned long host) {
    if (!usable()) return;
    int x = 0, y = 0;
    Window child = 0;
    beginTrap();
    const Bool translated = XTranslateCoordinates(m_display, host, m_root, 0, 0, &x, &y, &child);
    const int error = endTrap();
    auto it = m_hosts.find(host);
    if (error || !translated || it == m_hosts.end()) return;
    HostWatch& watch = it->second;
    const bool placed = watch.placed;
    const int dx = x - watch.x;
    const int dy = y - watch.y;
    watch.placed = true;
    watch.x = x;
    watch.y = y;
    if (placed) onHostMoved(host, dx, dy);
}

void CX11WindowSystem::handleHostEvent(XEvent& event) {
    const int type = event.type;
    const bool reparented = type == ReparentNotify || type == DestroyNotify;
    // The window manager marks the client top level (WM_STATE) once it manages it, which may be
    // after our top levels were made transient for the window above it.
    const bool marked = type == PropertyNotify && Atom(event.xproperty.atom) == atom("WM_STATE");
    if (!reparented && !marked && type != ConfigureNotify && type != MapNotify && type != UnmapNotify) return;
    // Each event about one window of a watched chain: the window it is selected on (the synthetic
    // ConfigureNotify of a window manager is sent to the client top level, which is watched).
    const Window about = event.xany.window;
    std::vector<unsigned long> affected;
    for (const auto& [host, watch] : m_hosts)
        if (std::find(watch.watched.begin(), watch.watched.end(), about) != watch.watched.end())
            affected.push_back(host);
    for (unsigned long host : affected) {
        // A window of the chain went elsewhere (the host embeds its window in another, the window
        // manager frames the top level or lets it go): the chain above it is another now.
        if (reparented) followHostChain(host, true);
        if (marked) {
            followHostTop(host, true);
            continue;
        }
        auto watch = m_hosts.find(host);
        const bool topLevelEvent =
            watch != m_hosts.end() && !watch->second.watched.empty() && watch->second.watched.back() == about;
        // A configure of the window manager's frame may fold it to its title bar or unfold it
        // (openbox's animation of a minimise and a restore, a shade). Our windows hide before the
        // host's window moves, so that none is placed on the frame's way, and show after it moved,
        // beside its place at the end.
        const bool asked = type != ConfigureNotify || (topLevelEvent && !event.xconfigure.send_event);
        const bool shown = asked && isHostShown(host);
        if (asked && !shown) onHostShown(host, false);
        if (type == ConfigureNotify || type == ReparentNotify) checkHostPosition(host);
        if (shown) onHostShown(host, true);
        // The host's top level was restacked (raised, or framed anew on top of the others): ours
        // stay above it.
        if ((type == ConfigureNotify && !event.xconfigure.send_event && topLevelEvent) || type == MapNotify ||
            reparented)
            keepAboveHost(host);
    }
}

unsigned long CX11WindowSystem::xidOf(WindowHandle window) const {
    auto it = m_native.find(window);
    return it == m_native.end() ? 0 : it->second.xid;
}

WindowHandle CX11WindowSystem::windowOf(unsigned long xid) const {
    auto it = m_byXid.find(xid);
    return it == m_byXid.end() ? 0 : it->second;
}

CX11WindowSystem::Native* CX11WindowSystem::nativeOf(WindowHandle window) {
    auto it = m_native.find(window);
    return it == m_native.end() ? nullptr : &it->second;
}

// ---- Windows ------------------------------------------------------------------------------------

int CX11WindowSystem::nativeCreateWindow(WindowHandle window, const NativeWindowParams& params) {
    if (!openDisplay()) return windowError::kNoDisplay;
    Display* display = m_display;
    const bool child = params.kind == NativeWindowKind::Child;
    XSetWindowAttributes attributes{};
    unsigned long mask = CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask | CWBitGravity;
    attributes.background_pixmap = None; // the procedure paints every pixel
    attributes.border_pixel = 0;
    attributes.colormap = m_colormap;
    attributes.event_mask = kEventMask;
    attributes.bit_gravity = NorthWestGravity;
    if (params.kind == NativeWindowKind::Popup) {
        attributes.override_redirect = True;
        mask |= CWOverrideRedirect;
    }
    const Window parent = child ? Window(params.parent) : m_root;
    beginTrap();
    const Window xid =
        XCreateWindow(display, parent, params.bounds.x, params.bounds.y,
                      unsigned(std::max(params.bounds.width, 1)), unsigned(std::max(params.bounds.height, 1)),
                      0, m_depth, InputOutput, static_cast<Visual*>(m_visual), mask, &attributes);
    if (const int error = endTrap()) {
        // A window whose parent has gone was never made; nothing to destroy.
        return error;
    }

    Native native;
    native.xid = xid;
    native.kind = params.kind;
    native.isNoFocus = params.kind == NativeWindowKind::Dialog && params.isNoFocus;
    if (child) {
        native.hostTop = clientTopOf(params.parent);
    } else {
        // Above the host's client top level (a window opened from the embedded one), else above
        // the window of ours it was opened from.
        unsigned long host = params.parent;
        const Native* owner = params.owner ? nativeOf(params.owner) : nullptr;
        if (!host && owner && owner->kind == NativeWindowKind::Child)
            if (const WindowState* state = windowState(params.owner)) host = state->parent;
        unsigned long above = host ? clientTopOf(host) : 0;
        if (above)
            native.transientHost = host;
        else if (owner && owner->kind != NativeWindowKind::Child)
            above = owner->xid;
        native.hostTop = above;
        if (above) XSetTransientForHint(display, xid, above);

        const Atom type = atom("_NET_WM_WINDOW_TYPE");
        const Atom kind = atom(params.kind == NativeWindowKind::Popup ? "_NET_WM_WINDOW_TYPE_POPUP_MENU"
                                                                      : "_NET_WM_WINDOW_TYPE_DIALOG");
        XChangeProperty(display, xid, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&kind), 1);
        if (!params.isTaskbar) {
            const Atom skip = atom("_NET_WM_STATE_SKIP_TASKBAR");
            XChangeProperty(display, xid, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&skip), 1);
        }
        if (params.kind == NativeWindowKind::Dialog) {
            // Flags: decorations given; decorations: none.
            const long hints[5] = {2, 0, 0, 0, 0};
            const Atom motif = atom("_MOTIF_WM_HINTS");
            XChangeProperty(display, xid, motif, motif, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(hints), 5);
            Atom closeRequest = atom("WM_DELETE_WINDOW");
            XSetWMProtocols(display, xid, &closeRequest, 1);
            if (params.isNoFocus) {
                // The window manager leaves the focus where it is when the user clicks here.
                if (XWMHints* hints = XAllocWMHints()) {
                    hints->flags = InputHint;
                    hints->input = False;
                    XSetWMHints(display, xid, hints);
                    XFree(hints);
                }
            }
        }
        native.x = params.bounds.x;
        native.y = params.bounds.y;
        native.width = std::max(params.bounds.width, 1);
        native.height = std::max(params.bounds.height, 1);
        askPosition(xid, params.bounds.x, params.bounds.y);
    }
    if (m_inputMethod)
        native.inputContext =
            XCreateIC(static_cast<XIM>(m_inputMethod), XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                      XNClientWindow, xid, XNFocusWindow, xid, nullptr);
    m_native[window] = native;
    m_byXid[xid] = window;
    nativeSetTitle(window, params.title);
    applyCursor(native, window);
    if (child) watchHost(params.parent);
    XFlush(display);
    return 0;
}

void CX11WindowSystem::nativeDestroyWindow(WindowHandle window) {
    auto it = m_native.find(window);
    if (it == m_native.end()) return;
    const Native native = it->second;
    m_native.erase(it);
    m_byXid.erase(native.xid);
    if (m_motion.window == window) m_motion = PendingMotion{};
    if (native.kind == NativeWindowKind::Child) {
        if (const WindowState* state = windowState(window)) unwatchHost(state->parent);
    }
    if (!usable()) return;
    if (native.inputContext) XDestroyIC(static_cast<XIC>(native.inputContext));
    if (native.gc) XFreeGC(m_display, reinterpret_cast<GC>(native.gc));
    // A window that the server destroyed with the host's window gives an error, which is logged.
    XDestroyWindow(m_display, native.xid);
    XFlush(m_display);
}

void CX11WindowSystem::applyCursor(const Native& native, WindowHandle window) {
    if (!usable()) return;
    const bool arrow = CWindowRegistry::classCursor(window) == WindowCursor::Arrow;
    const Cursor cursor = !isCursorShown() ? m_blankCursor : arrow ? m_arrowCursor : None;
    if (cursor)
        XDefineCursor(m_display, native.xid, cursor);
    else
        XUndefineCursor(m_display, native.xid);
}

void CX11WindowSystem::nativeShowWindow(WindowHandle window, bool show, bool activate) {
    Native* native = nativeOf(window);
    if (!native || !usable()) return;
    if (show) {
        native->focusWhenMapped = activate && !native->isNoFocus;
        // A top level comes up above the others, also when it comes back with the host's window
        // (the window manager has framed that again by then, and stacks ours over it).
        if (native->kind != NativeWindowKind::Child)
            XMapRaised(m_display, native->xid);
        else
            XMapWindow(m_display, native->xid);
    } else {
        native->focusWhenMapped = false;
        XUnmapWindow(m_display, native->xid);
    }
    XFlush(m_display);
}

void CX11WindowSystem::askPosition(unsigned long xid, int32_t x, int32_t y) {
    // The window manager places it where we ask: a window that states no position would go where
    // the window manager likes (openbox: the screen's top left corner).
    XSizeHints* size = XAllocSizeHints();
    if (!size) return;
    size->flags = USPosition | PPosition;
    size->x = x;
    size->y = y;
    XSetWMNormalHints(m_display, xid, size);
    XFree(size);
}

void CX11WindowSystem::nativeSetBounds(WindowHandle window, const WindowRect& bounds, bool move, bool size) {
    Native* native = nativeOf(window);
    if (!native || !usable()) return;
    // A top level is not asked again for the place or size it has, or is on its way to: every
    // request of a framed window brings a report from the window manager, and a renderer that takes
    // a report's place as the window's asks for it once more.
    if (move && native->kind != NativeWindowKind::Child) {
        if (bounds.x == native->x && bounds.y == native->y) {
            move = false;
        } else {
            native->x = bounds.x;
            native->y = bounds.y;
            // A title drag asks for a place at every motion, and a busy window manager reports them
            // long after; one that drops a request never reports it, so the oldest go at some point.
            constexpr size_t kAskedKept = 512;
            native->asked.emplace_back(bounds.x, bounds.y);
            native->askedAtMs = monotonicMilliseconds();
            if (native->asked.size() > kAskedKept) native->asked.erase(native->asked.begin());
            askPosition(native->xid, bounds.x, bounds.y);
        }
    }
    const unsigned width = unsigned(std::max(bounds.width, 1));
    const unsigned height = unsigned(std::max(bounds.height, 1));
    if (size && native->kind != NativeWindowKind::Child) {
        if (int32_t(width) == native->width && int32_t(height) == native->height) size = false;
        native->width = int32_t(width);
        native->height = int32_t(height);
    }
    if (!move && !size) return;
    if (move && size)
        XMoveResizeWindow(m_display, native->xid, bounds.x, bounds.y, width, height);
    else if (move)
        XMoveWindow(m_display, native->xid, bounds.x, bounds.y);
    else if (size)
        XResizeWindow(m_display, native->xid, width, height);
    XFlush(m_display);
}

void CX11WindowSystem::onPositionReport(WindowHandle window, Native& native, int32_t x, int32_t y,
                                        bool byWindowManager) {
    std::vector<std::pair<int32_t, int32_t>>& asked = native.asked;
    const auto match = std::find(asked.begin(), asked.end(), std::make_pair(x, y));
    if (match != asked.end()) {
        // What we asked for, done: the requests before it are done or dropped. The window goes on
        // to where we asked last.
        asked.erase(asked.begin(), match + 1);
        return;
    }
    if (x == native.x && y == native.y) return;
    // While our requests are on their way, the server and the window manager are working through
    // them: a place reported that we did not ask for is the window manager's own answer to one of
    // them (openbox keeps a window that would go off the screen partly on it), or a late copy of a
    // report that came already (a window manager may report a window's place again at any time, and
    // a busy one long after it moved it; a restack reports the place the window had then).
    constexpr int64_t kRequestsOnTheirWayMs = 1000;
    const bool requestsOnTheirWay =
        !asked.empty() && monotonicMilliseconds() - native.askedAtMs < kRequestsOnTheirWayMs;
    if (!native.mapped) {
        // Before the window is shown the window manager is still placing it (openbox moves a window
        // that would appear partly off the screen): its report is the window's place, though no move
        // of the user's, unless it is one of those above.
        if (!requestsOnTheirWay) {
            native.x = x;
            native.y = y;
        }
        return;
    }
    // Any other report is never a place to go to by itself. While our own drag holds the pointer,
    // the drag decides where the window goes.
    if (captureWindow() || requestsOnTheirWay) return;
    // Only where the window is now tells whether the window manager has moved it on its own.
    int32_t nowX = 0, nowY = 0;
    if (!serverPlace(native.xid, nowX, nowY)) return;
    if ((nowX == native.x && nowY == native.y) ||
        std::find(asked.begin(), asked.end(), std::make_pair(nowX, nowY)) != asked.end())
        return;
    native.x = nowX;
    native.y = nowY;
    asked.clear();
    // The user's place for it, when the user can have moved it: not while the window or its host's
    // window is hidden or on its way to or from being minimised (openbox minimises the host's
    // dialogs with it, and reports their places meanwhile).
    if (byWindowManager && isWindowShown(window) && !isHostHidden(hostOf(window)) &&
        wmStateOf(native.xid) == NormalState)
        onMovedByUser(window, nowX, nowY);
}

bool CX11WindowSystem::serverPlace(unsigned long xid, int32_t& x, int32_t& y) {
    if (!usable()) return false;
    int readX = 0, readY = 0;
    Window under = 0;
    beginTrap();
    const Bool translated = XTranslateCoordinates(m_display, xid, m_root, 0, 0, &readX, &readY, &under);
    if (endTrap() || !translated) return false;
    x = readX;
    y = readY;
    return true;
}

long CX11WindowSystem::wmStateOf(unsigned long xid) {
    const Atom wmState = atom("WM_STATE");
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    beginTrap();
    const int status = XGetWindowProperty(m_display, xid, wmState, 0, 1, False, wmState, &type, &format,
                                          &count, &after, &data);
    const int error = endTrap();
    long state = -1;
    if (!error && status == Success && data && format == 32 && count >= 1)
        state = reinterpret_cast<const long*>(data)[0];
    if (data) XFree(data);
    return state;
}

void CX11WindowSystem::nativeSetTitle(WindowHandle window, const std::string& title) {
    Native* native = nativeOf(window);
    if (!native || !usable() || native->kind == NativeWindowKind::Child) return;
    XStoreName(m_display, native->xid, title.c_str());
    XChangeProperty(m_display, native->xid, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
}

bool CX11WindowSystem::nativeWindowRect(WindowHandle window, WindowRect& screenRect) {
    Native* native = nativeOf(window);
    if (!native || !usable()) return false;
    int x = 0, y = 0;
    Window under = 0;
    Window root = 0;
    int gx = 0, gy = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    // A top level is where we put it, or the window manager said it put it. The server's answer
    // may be of a moment in the middle of the window manager's work (openbox reparents a window
    // into a frame at the screen's top left corner and moves the frame into place afterwards),
    // and a renderer that took it would move the window there.
    const bool child = native->kind == NativeWindowKind::Child;
    beginTrap();
    const Bool translated =
        !child || XTranslateCoordinates(m_display, native->xid, m_root, 0, 0, &x, &y, &under);
    const Status geometry =
        XGetGeometry(m_display, native->xid, &root, &gx, &gy, &width, &height, &border, &depth);
    if (endTrap() || !translated || !geometry) return false;
    if (!child) {
        x = native->x;
        y = native->y;
    }
    screenRect = WindowRect{x, y, int32_t(width), int32_t(height)};
    return true;
}

void CX11WindowSystem::nativeScreenRect(WindowRect& rect) {
    if (!openDisplay()) {
        rect = WindowRect{};
        return;
    }
    rect = WindowRect{0, 0, DisplayWidth(m_display, m_screen), DisplayHeight(m_display, m_screen)};
}

void CX11WindowSystem::nativeWorkArea(WindowRect& rect) {
    nativeScreenRect(rect);
    if (!usable()) return;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(m_display, m_root, atom("_NET_WORKAREA"), 0, 4, False, XA_CARDINAL,
                                          &type, &format, &count, &after, &data);
    if (status == Success && data && format == 32 && count >= 4) {
        const long* values = reinterpret_cast<const long*>(data);
        rect = WindowRect{int32_t(values[0]), int32_t(values[1]), int32_t(values[2]), int32_t(values[3])};
    }
    if (data) XFree(data);
}

void CX11WindowSystem::nativeWindowsBelow(WindowHandle window, std::vector<WindowHandle>& below) {
    Native* native = nativeOf(window);
    if (!native || !usable()) return;
    const Window self = rootChildOf(native->xid);
    if (!self) return;
    const std::vector<unsigned long> stacking = rootStacking();
    // Each of our windows under the root's child that holds it.
    std::multimap<Window, WindowHandle> ours;
    for (const auto& [handle, entry] : m_native)
        if (const Window top = rootChildOf(entry.xid)) ours.emplace(top, handle);
    const auto at = std::find(stacking.begin(), stacking.end(), self);
    if (at == stacking.end()) return;
    for (auto i = at; i != stacking.begin();) {
        auto range = ours.equal_range(*--i);
        for (auto it = range.first; it != range.second; ++it) below.push_back(it->second);
    }
}

// ---- Pointer and focus --------------------------------------------------------------------------

void CX11WindowSystem::nativeSetCapture(WindowHandle window) {
    Native* native = nativeOf(window);
    if (!native || !usable()) return;
    XGrabPointer(m_display, native->xid, False, kPointerGrabMask, GrabModeAsync, GrabModeAsync, None, None,
                 CurrentTime);
    XFlush(m_display);
}

void CX11WindowSystem::nativeReleaseCapture() {
    if (!usable()) return;
    XUngrabPointer(m_display, CurrentTime);
    XFlush(m_display);
}

bool CX11WindowSystem::nativeCursorPos(int32_t& x, int32_t& y) {
    if (!openDisplay()) return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(m_display, m_root, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return false;
    x = rootX;
    y = rootY;
    return true;
}

void CX11WindowSystem::nativeSetCursorPos(int32_t x, int32_t y) {
    if (!openDisplay()) return;
    XWarpPointer(m_display, None, m_root, 0, 0, 0, 0, x, y);
    XFlush(m_display);
}

void CX11WindowSystem::nativeShowCursor(bool show) {
    if (!usable()) return;
    for (const auto& [window, native] : m_native) applyCursor(native, window);
    XFlush(m_display);
}

void CX11WindowSystem::nativeInputState(InputState& state) {
    if (!openDisplay()) return;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(m_display, m_root, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask)) return;
    state.alt = (mask & Mod1Mask) != 0;
    state.ctrl = (mask & ControlMask) != 0;
    state.shift = (mask & ShiftMask) != 0;
    state.buttonL = (mask & Button1Mask) != 0;
    state.buttonR = (mask & Button3Mask) != 0;
    state.buttonM = (mask & Button2Mask) != 0;
}

void CX11WindowSystem::nativeSetFocus(WindowHandle window) {
    Native* native = nativeOf(window);
    if (!native || !usable() || native->isNoFocus) return;
    if (!native->mapped) {
        native->focusWhenMapped = true;
        return;
    }
    beginTrap();
    XSetInputFocus(m_display, native->xid, RevertToParent, CurrentTime);
    endTrap();
}

void CX11WindowSystem::nativeReturnFocus(WindowHandle window) {
    Native* native = nativeOf(window);
    if (!native || !usable() || !native->hostTop) return;
    beginTrap();
    XSetInputFocus(m_display, native->hostTop, RevertToParent, CurrentTime);
    endTrap();
}

// ---- Input --------------------------------------------------------------------------------------

void CX11WindowSystem::nativeProcessInput() {
    m_systemBackend->reapLaunched();
    if (!usable()) return;
    while (usable() && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        handleEvent(event);
    }
    flushMotion();
}

void CX11WindowSystem::flushMotion() {
    const PendingMotion motion = m_motion;
    m_motion = PendingMotion{};
    const Native* native = motion.window ? nativeOf(motion.window) : nullptr;
    if (!native) return;
    int32_t x = 0, y = 0;
    clientPoint(*native, motion.x, motion.y, motion.rootX, motion.rootY, x, y);
    onButtonsHeld(motion.window, motion.buttons, x, y);
    // The window may be gone with a release's handling.
    if (nativeOf(motion.window)) onPointerMove(motion.window, x, y, motion.modifiers);
}

void CX11WindowSystem::clientPoint(const Native& native, int32_t eventX, int32_t eventY, int32_t rootX,
                                   int32_t rootY, int32_t& x, int32_t& y) const {
    if (native.kind == NativeWindowKind::Child) {
        x = eventX;
        y = eventY;
        return;
    }
    x = rootX - native.x;
    y = rootY - native.y;
}

void CX11WindowSystem::handleEvent(XEvent& event) {
    if (m_shmEventBase >= 0 && event.type == m_shmEventBase + ShmCompletion) {
        if (m_shmCopiesPending > 0) --m_shmCopiesPending;
        return;
    }
    if (m_systemBackend->handleEvent(event)) return;
    if (event.type == KeymapNotify) {
        forgetReleasedKeys(event.xkeymap.key_vector);
        return;
    }
    const WindowHandle window = windowOf(event.xany.window);
    if (!window) {
        handleHostEvent(event);
        return;
    }
    if (event.type == MotionNotify) {
        if (m_motion.window && m_motion.window != window) flushMotion();
        const XMotionEvent& m = event.xmotion;
        m_motion =
            PendingMotion{window, m.x, m.y, m.x_root, m.y_root, modifiersOf(m.state), buttonsOf(m.state)};
        return;
    }
    // Everything else keeps its place after the moves before it.
    flushMotion();
    switch (event.type) {
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent& b = event.xbutton;
        const bool down = event.type == ButtonPress;
        const uint32_t modifiers = modifiersOf(b.state);
        if (b.button == Button4 || b.button == Button5) {
            if (down)
                onWheel(window,
                        b.button == Button4 ? windowMessage::kWheelDelta : -windowMessage::kWheelDelta,
                        b.x_root, b.y_root, modifiers);
            break;
        }
        MouseButton button;
        switch (b.button) {
        case Button1:
            button = MouseButton::Left;
            break;
        case Button2:
            button = MouseButton::Middle;
            break;
        case Button3:
            button = MouseButton::Right;
            break;
        case 8:
            button = MouseButton::X1;
            break;
        case 9:
            button = MouseButton::X2;
            break;
        default: // 6 and 7 scroll sideways
            return;
        }
        const Native* native = nativeOf(window);
        if (!native) break;
        int32_t x = 0, y = 0;
        clientPoint(*native, b.x, b.y, b.x_root, b.y_root, x, y);
        // The state is the one before this event: a press of a button still held here lost its
        // release.
        onButtonsHeld(window, buttonsOf(b.state), x, y);
        if (nativeOf(window)) onButton(window, button, down, x, y, uint64_t(b.time), modifiers);
        break;
    }
    case LeaveNotify:
        // A grab of another client (the host's menus and drags) takes the pointer from us, and the
        // end of our own capture with the pointer elsewhere leaves as well; only the start of our
        // own capture, which keeps the pointer, is no leave.
        if (event.xcrossing.detail != NotifyInferior &&
            !(event.xcrossing.mode == NotifyGrab && captureWindow()))
            onPointerLeave(window);
        break;
    case FocusIn:
    case FocusOut: {
        const XFocusChangeEvent& f = event.xfocus;
        if (f.detail == NotifyInferior || f.detail == NotifyPointer || f.detail == NotifyPointerRoot ||
            f.mode == NotifyGrab || f.mode == NotifyUngrab)
            break;
        if (event.type == FocusIn) {
            onFocusChange(window);
            break;
        }
        // Where did it go? One of ours, or anything else.
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        onFocusChange(windowOf(focus));
        break;
    }
    case KeyPress:
    case KeyRelease:
        handleKey(window, event);
        break;
    case Expose: {
        const WindowRect rect{event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height};
        invalidate(window, &rect);
        break;
    }
    case ConfigureNotify:
        if (Native* native = nativeOf(window); native && native->kind != NativeWindowKind::Child) {
            // A window manager's own report is in root coordinates; the server's is in those of
            // the parent, which are the root's only while no frame holds the window.
            const bool byWindowManager = event.xconfigure.send_event && native->framed;
            if (event.xconfigure.send_event || !native->framed)
                onPositionReport(window, *native, event.xconfigure.x, event.xconfigure.y, byWindowManager);
        }
        // The window may be gone with the procedure's handling of a move.
        if (nativeOf(window)) onResized(window, event.xconfigure.width, event.xconfigure.height);
        break;
    case ReparentNotify:
        if (Native* native = nativeOf(window); native && native->kind != NativeWindowKind::Child) {
            native->framed = event.xreparent.parent != m_root;
            if (!native->framed) {
                native->x = event.xreparent.x;
                native->y = event.xreparent.y;
            }
        }
        break;
    case MapNotify:
        if (Native* native = nativeOf(window)) {
            native->mapped = true;
            if (native->focusWhenMapped) {
                native->focusWhenMapped = false;
                beginTrap();
                XSetInputFocus(m_display, native->xid, RevertToParent, CurrentTime);
                endTrap();
                onFocusChange(window);
            }
        }
        break;
    case UnmapNotify:
        if (Native* native = nativeOf(window)) native->mapped = false;
        break;
    case DestroyNotify:
        // Destroyed by the server with the host's window: nothing of it is left to destroy.
        if (event.xdestroywindow.window == event.xany.window) {
            if (const Native* native = nativeOf(window); native && native->kind == NativeWindowKind::Child) {
                if (const WindowState* state = windowState(window)) unwatchHost(state->parent);
            }
            m_byXid.erase(event.xdestroywindow.window);
            m_native.erase(window);
            onNativeDestroyed(window);
        }
        break;
    case ClientMessage:
        if (Atom(event.xclient.message_type) == atom("WM_PROTOCOLS") && event.xclient.format == 32 &&
            Atom(event.xclient.data.l[0]) == atom("WM_DELETE_WINDOW"))
            onCloseRequest(window);
        break;
    default:
        break;
    }
}

void CX11WindowSystem::forgetReleasedKeys(const char keys[32]) {
    // The server's keys held as the focus or the pointer came to one of our windows: a key let go
    // while another program's window had the focus (the release of the Escape that closed ours
    // goes there) is no longer held, and its next press is no automatic repeat.
    for (auto it = m_keysDown.begin(); it != m_keysDown.end();) {
        const unsigned code = it->first;
        const bool down = code < 256 && (uint8_t(keys[code / 8]) >> (code % 8) & 1) != 0;
        it = down ? std::next(it) : m_keysDown.erase(it);
    }
}

void CX11WindowSystem::handleKey(WindowHandle window, XEvent& event) {
    XKeyEvent& key = event.xkey;
    const bool down = event.type == KeyPress;
    const uint32_t virtualKey = virtualKeyOf(XLookupKeysym(&key, 0));
    KeySym keysym = NoSymbol;
    std::u16string text;
    char buffer[64];
    if (down) {
        const Native* native = nativeOf(window);
        if ((key.state & ControlMask) || !native || !native->inputContext) {
            // The control characters with Ctrl; Latin-1 without an input method.
            const int length = XLookupString(&key, buffer, sizeof(buffer), &keysym, nullptr);
            for (int i = 0; i < length; ++i) text.push_back(char16_t(uint8_t(buffer[i])));
        } else {
            Status status = 0;
            const int length = Xutf8LookupString(static_cast<XIC>(native->inputContext), &key, buffer,
                                                 sizeof(buffer), &keysym, &status);
            if (status == XLookupChars || status == XLookupBoth) text = fromUtf8(buffer, length);
        }
    }
    const bool dead = down && isDeadKey(keysym);
    auto held = m_keysDown.find(key.keycode);
    const bool repeated = down && held != m_keysDown.end();
    if (down) {
        m_keysDown[key.keycode] = text;
    } else if (held != m_keysDown.end()) {
        // A release types what its press typed.
        text = held->second;
        m_keysDown.erase(held);
    }
    // The modifiers held with the key, whenever the events are handled: the event's state is the
    // one before the event, so a modifier's own press counts as held and its release as let go.
    InputState modifiers;
    modifiers.alt = (key.state & Mod1Mask) != 0;
    modifiers.ctrl = (key.state & ControlMask) != 0;
    modifiers.shift = (key.state & ShiftMask) != 0;
    if (virtualKey == virtualKey::kAlt) modifiers.alt = down;
    if (virtualKey == virtualKey::kControl) modifiers.ctrl = down;
    if (virtualKey == virtualKey::kShift) modifiers.shift = down;
    onWindowKey(window, virtualKey, keyData::make(key.keycode - 8, modifiers.alt, repeated, !down), text,
                dead, &modifiers);
}

// ---- Painting and surfaces ----------------------------------------------------------------------

bool CX11WindowSystem::canShareMemory() {
    if (m_shmState >= 0) return m_shmState == 1;
    if (!openDisplay()) return false;
    // Shared memory works with a server on this machine only.
    const char* name = DisplayString(m_display);
    const bool local = name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
    m_shmState = local && m_directVisual && XShmQueryExtension(m_display) ? 1 : 0;
    m_shmEventBase = m_shmState == 1 ? XShmGetEventBase(m_display) : -1;
    return m_shmState == 1;
}

int CX11WindowSystem::allocateSurface(CSurface& surface, int32_t width, int32_t height) {
    if (!m_shmAllowed || !canShareMemory())
        return CNativeWindowSystem::allocateSurface(surface, width, height);
    const size_t size = size_t(width) * size_t(height) * 4;
    // A spare segment of at least that size, and at most twice it: the smallest such.
    SharedSegment* segment = nullptr;
    size_t found = 0;
    for (size_t i = 0; i < m_spareSegments.size(); ++i) {
        auto* spare = static_cast<SharedSegment*>(m_spareSegments[i]);
        if (spare->size >= size && spare->size / 2 <= size && (!segment || spare->size < segment->size)) {
            segment = spare;
            found = i;
        }
    }
    if (segment) {
        m_spareSegments.erase(m_spareSegments.begin() + ptrdiff_t(found));
        m_spareBytes -= segment->size;
    } else {
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) return CNativeWindowSystem::allocateSurface(surface, width, height);
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return CNativeWindowSystem::allocateSurface(surface, width, height);
        }
        segment = new SharedSegment;
        segment->size = size;
        segment->info.shmid = id;
        segment->info.shmaddr = static_cast<char*>(address);
        segment->info.readOnly = False;
        beginTrap();
        XShmAttach(m_display, &segment->info);
        const int error = endTrap();
        // The segment goes when the last process detaches it, however this one ends.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            shmdt(address);
            delete segment;
            m_shmState = 0; // a server that refuses once refuses every time
            return CNativeWindowSystem::allocateSurface(surface, width, height);
        }
    }
    setSurfacePixels(surface, reinterpret_cast<uint8_t*>(segment->info.shmaddr),
                     int(CSurface::Storage::SharedMemory), segment->info.shmid);
    surfaceAttachment(surface) = segment;
    return 0;
}

int CX11WindowSystem::attachSurface(CSurface& surface) {
    if (surfaceImage(surface)) return 0;
    if (surface.storage() == CSurface::Storage::SharedMemory) {
        XImage* image = XShmCreateImage(m_display, static_cast<Visual*>(m_visual), unsigned(m_depth), ZPixmap,
                                        reinterpret_cast<char*>(surface.pixels()),
                                        &static_cast<SharedSegment*>(surfaceAttachment(surface))->info,
                                        unsigned(surface.width()), unsigned(surface.height()));
        if (!image) return windowError::kOutOfMemory;
        surfaceImage(surface) = image;
        return 0;
    }
    // A heap surface gets its record when it is first copied, if a display is open by then.
    if (!m_display || m_lost || !m_directVisual) return 0;
    XImage* image = XCreateImage(m_display, static_cast<Visual*>(m_visual), unsigned(m_depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(surface.pixels()), unsigned(surface.width()),
                                 unsigned(surface.height()), 32, surface.stride());
    if (!image) return windowError::kOutOfMemory;
    image->byte_order = LSBFirst;
    surfaceImage(surface) = image;
    return 0;
}

void CX11WindowSystem::detachSurface(CSurface& surface) {
    if (auto* image = static_cast<XImage*>(surfaceImage(surface))) {
        // The pixels are the surface's: the record must not free them.
        image->data = nullptr;
        XDestroyImage(image);
        surfaceImage(surface) = nullptr;
    }
    if (auto* segment = static_cast<SharedSegment*>(surfaceAttachment(surface))) {
        // The surface keeps its pixels (shmdt when it goes); the server lets go of them.
        if (usable()) {
            XShmDetach(m_display, &segment->info);
            settleCopies();
        }
        segment->info.shmaddr = nullptr;
        delete segment;
        surfaceAttachment(surface) = nullptr;
    }
}

void CX11WindowSystem::releaseSurface(CSurface& surface) {
    auto* segment = static_cast<SharedSegment*>(surfaceAttachment(surface));
    if (!segment || !usable() || m_spareBytes + segment->size > kMaxSpareBytes) {
        detachSurface(surface);
        return;
    }
    // The segment stays attached for the next surface: the server must have read it first.
    if (m_shmCopiesPending > 0) settleCopies();
    if (auto* image = static_cast<XImage*>(surfaceImage(surface))) {
        image->data = nullptr;
        XDestroyImage(image);
        surfaceImage(surface) = nullptr;
    }
    surfaceAttachment(surface) = nullptr;
    setSurfacePixels(surface, nullptr, int(CSurface::Storage{}), -1); // no storage (X11 defines None)
    m_spareSegments.push_back(segment);
    m_spareBytes += segment->size;
}

unsigned long CX11WindowSystem::gcOf(Native& native) {
    if (!native.gc) native.gc = reinterpret_cast<unsigned long>(XCreateGC(m_display, native.xid, 0, nullptr));
    return native.gc;
}

void CX11WindowSystem::blitSurface(const CSurface& surface, const CPaintTarget& target, int32_t x,
                                   int32_t y) {
    Native* native = nativeOf(target.window);
    if (!native || !usable()) return;
    // Only the damaged parts inside the clip go to the server.
    const int32_t left = x + target.originX;
    const int32_t top = y + target.originY;
    const GC gc = reinterpret_cast<GC>(gcOf(*native));
    CSurface& record = const_cast<CSurface&>(surface);
    if (m_directVisual && !surfaceImage(record)) attachSurface(record);
    auto* image = static_cast<XImage*>(surfaceImage(record));
    const bool shared = image && surface.storage() == CSurface::Storage::SharedMemory;
    // The server reads the pixels when it gets to a copy, in the order of the requests: the
    // completion of the last copy of the blit tells that every one has been read.
    WindowRect held{};
    bool isHeld = false;
    auto putShared = [&](const WindowRect& area, bool report) {
        XShmPutImage(m_display, native->xid, gc, image, area.x - left, area.y - top, area.x, area.y,
                     unsigned(area.width), unsigned(area.height), report ? True : False);
        if (report) {
            ++m_shmCopiesPending;
            ++m_completionsAsked;
        }
    };
    target.forEachPart(WindowRect{left, top, surface.width(), surface.height()}, [&](const WindowRect& area) {
        ++m_copyCount;
        m_copiedPixels += uint64_t(area.width) * uint64_t(area.height);
        if (shared) {
            if (isHeld) putShared(held, false);
            held = area;
            isHeld = true;
        } else if (image) {
            XPutImage(m_display, native->xid, gc, image, area.x - left, area.y - top, area.x, area.y,
                      unsigned(area.width), unsigned(area.height));
        } else {
            putConverted(surface, native->xid, gc, area, left, top);
        }
    });
    if (isHeld) putShared(held, true);
}

void CX11WindowSystem::putConverted(const CSurface& surface, unsigned long xid, void* gc,
                                    const WindowRect& area, int32_t left, int32_t top) {
    // Another visual: the part converted pixel by pixel.
    XImage* converted = XCreateImage(m_display, static_cast<Visual*>(m_visual), unsigned(m_depth), ZPixmap, 0,
                                     nullptr, unsigned(area.width), unsigned(area.height), 32, 0);
    if (!converted) return;
    converted->data =
        static_cast<char*>(std::malloc(size_t(converted->bytes_per_line) * size_t(area.height)));
    if (!converted->data) {
        XDestroyImage(converted);
        return;
    }
    const auto* visual = static_cast<Visual*>(m_visual);
    auto channel = [](unsigned long mask, uint8_t value) -> unsigned long {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        int bits = 0;
        while ((mask >> (shift + bits)) & 1) ++bits;
        const unsigned long scaled =
            bits >= 8 ? (unsigned long)value << (bits - 8) : (unsigned long)value >> (8 - bits);
        return (scaled << shift) & mask;
    };
    for (int32_t row = 0; row < area.height; ++row) {
        const uint8_t* from =
            surface.pixels() + int64_t(area.y - top + row) * surface.stride() + int64_t(area.x - left) * 4;
        for (int32_t column = 0; column < area.width; ++column, from += 4)
            XPutPixel(converted, column, row,
                      channel(visual->red_mask, from[2]) | channel(visual->green_mask, from[1]) |
                          channel(visual->blue_mask, from[0]));
    }
    XPutImage(m_display, xid, static_cast<GC>(gc), converted, 0, 0, area.x, area.y, unsigned(area.width),
              unsigned(area.height));
    XDestroyImage(converted);
}

void CX11WindowSystem::nativeEndPaint(WindowHandle window) {
    // The copies go to the server now; their pixels stay untouched until they have completed
    // (nativeFinishCopies before the next drawing).
    if (usable()) XFlush(m_display);
}

void CX11WindowSystem::nativeFlush() {
    if (!usable()) return;
    if (m_shmCopiesPending > 0)
        settleCopies();
    else
        XFlush(m_display);
}

void CX11WindowSystem::nativeFinishCopies() {
    if (m_shmCopiesPending <= 0) return;
    if (!usable()) {
        m_shmCopiesPending = 0;
        return;
    }
    // A frame later the server has usually read them: no round trip then.
    takeCopyCompletions();
    if (m_shmCopiesPending > 0) settleCopies();
}

bool CX11WindowSystem::takeCopyCompletions() {
    if (m_shmEventBase < 0) return false;
    bool taken = false;
    XEvent event;
    while (m_shmCopiesPending > 0 && XCheckTypedEvent(m_display, m_shmEventBase + ShmCompletion, &event)) {
        --m_shmCopiesPending;
        taken = true;
    }
    return taken;
}

void CX11WindowSystem::settleCopies() {
    if (!usable()) {
        m_shmCopiesPending = 0;
        return;
    }
    XSync(m_display, False);
    // Every copy has completed: their events, now queued, must not count against later copies.
    if (m_shmEventBase >= 0) {
        XEvent event;
        while (XCheckTypedEvent(m_display, m_shmEventBase + ShmCompletion, &event)) {
        }
    }
    m_shmCopiesPending = 0;
}

} // namespace tml
