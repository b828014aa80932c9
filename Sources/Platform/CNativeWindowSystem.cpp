/*
 * Keeps the state of our windows that does not depend on the display, and turns what a backend
 * reports into window messages. Calls from the program check a window's WindowState and go on to
 * the native functions; the on... functions take input from the backend, update focus, capture and
 * buttons, and send messages through sendTo. Invalidated areas gather in the state until
 * sendPaints asks for painting. A message can run a procedure that destroys windows, so loops that
 * send collect handles first and look each window up again.
 */
#include "Platform/CNativeWindowSystem.h"

#include "Platform/CHeadlessWindowSystem.h"
#include "Platform/CMessageLoop.h"
#include "Platform/CSurface.h"
#include "Platform/CWindowRegistry.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tml {

namespace {

// Null stands for the default system, which current() makes on first use.
std::atomic<CNativeWindowSystem*> g_installedSystem{nullptr};
std::atomic<CNativeWindowSystem::LogSink> g_logSink{nullptr};

// The default system once made, for releaseDefaultAtUnload.
CHeadlessWindowSystem* g_madeDefaultSystem = nullptr;

CHeadlessWindowSystem& defaultSystem() {
    // Not destroyed with the static objects: windows and surfaces of static objects may go after it.
    // An unloaded library frees it last (releaseDefaultAtUnload).
    static CHeadlessWindowSystem& system = *(g_madeDefaultSystem = new CHeadlessWindowSystem);
    return system;
}

// The union of two rectangles, either of which may be empty.
WindowRect unite(const WindowRect& a, const WindowRect& b) {
    // An empty rectangle must not take part: one at (0, 0) would stretch the union of a rectangle
    // at (500, 500) back to the origin.
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    // Edges are kept in 64 bits because x + width can exceed int32_t.
    const int64_t left = std::min(a.x, b.x);
    const int64_t top = std::min(a.y, b.y);
    const int64_t right = std::max(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    const int64_t bottom = std::max(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    return WindowRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

// Rectangles that only touch have no intersection: {0, 0, 10, 10} and {10, 0, 5, 5} give left =
// right = 10, hence an empty result.
WindowRect intersect(const WindowRect& a, const WindowRect& b) {
    const int64_t left = std::max(a.x, b.x);
    const int64_t top = std::max(a.y, b.y);
    const int64_t right = std::min(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    const int64_t bottom = std::min(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    if (right <= left || bottom <= top) return WindowRect{};
    return WindowRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

// The message numbers of a button's down, up and double click.
struct ButtonMessages {
    uint32_t down;
    uint32_t up;
    uint32_t doubleClick;
    // The button's bit in m_buttons and in the flags that pointer messages carry.
    uint32_t flag;
};

// X1 and X2 share their message numbers and differ only in the flag; onButton adds to wParam which
// of them it was.
ButtonMessages messagesOf(MouseButton button) {
    switch (button) {
    case MouseButton::Left:
        return {windowMessage::kLButtonDown, windowMessage::kLButtonUp, windowMessage::kLButtonDoubleClick,
                mouseKey::kLeft};
    case MouseButton::Right:
        return {windowMessage::kRButtonDown, windowMessage::kRButtonUp, windowMessage::kRButtonDoubleClick,
                mouseKey::kRight};
    case MouseButton::Middle:
        return {windowMessage::kMButtonDown, windowMessage::kMButtonUp, windowMessage::kMButtonDoubleClick,
                mouseKey::kMiddle};
    case MouseButton::X1:
        return {windowMessage::kXButtonDown, windowMessage::kXButtonUp, windowMessage::kXButtonDoubleClick,
                mouseKey::kXButton1};
    case MouseButton::X2:
        return {windowMessage::kXButtonDown, windowMessage::kXButtonUp, windowMessage::kXButtonDoubleClick,
                mouseKey::kXButton2};
    }
    return {};
}

// Keys that never give text, whatever the display's keyboard map says.
bool isKeyWithoutText(uint32_t virtualKey) {
    return virtualKey == virtualKey::kInsert || virtualKey == virtualKey::kDelete ||
           (virtualKey >= virtualKey::kPageUp && virtualKey <= virtualKey::kDown) ||
           virtualKey == virtualKey::kShift || virtualKey == virtualKey::kControl ||
           virtualKey == virtualKey::kAlt;
}

} // namespace

CNativeWindowSystem::~CNativeWindowSystem() {
    // A backend has called shutDown; what is left here is bookkeeping.
    CNativeWindowSystem* self = this;
    // Uninstalls this system only if it is the installed one. A failed exchange writes the
    // installed pointer into self, which is why self is a local variable.
    g_installedSystem.compare_exchange_strong(self, nullptr);
}

CNativeWindowSystem& CNativeWindowSystem::current() {
    CNativeWindowSystem* system = g_installedSystem.load(std::memory_order_acquire);
    return system ? *system : defaultSystem();
}

CNativeWindowSystem* CNativeWindowSystem::installed() {
    return g_installedSystem.load(std::memory_order_acquire);
}

// Returns the system installed before, so that the caller can put it back; null returns to the
// default. No ownership changes hands.
CNativeWindowSystem* CNativeWindowSystem::install(CNativeWindowSystem* system) {
    return g_installedSystem.exchange(system, std::memory_order_acq_rel);
}

// Has to come after the last use of the default system: the static reference in defaultSystem
// stays bound to the deleted object and does not make another.
void CNativeWindowSystem::releaseDefaultAtUnload() {
    delete g_madeDefaultSystem;
    g_madeDefaultSystem = nullptr;
}

void CNativeWindowSystem::setLogSink(LogSink sink) {
    g_logSink.store(sink);
}

void CNativeWindowSystem::log(const char* format, ...) {
    // Read once, so that a sink taken away by another thread between the test and the call cannot
    // leave a null pointer to call.
    const LogSink sink = g_logSink.load();
    if (!sink) return;
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    // Text beyond 511 characters is cut; the line is terminated in any case.
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    sink(line);
}

// Must run while the backend's overrides can still be called, so from its own destructor: by the
// time the base destructor runs, virtual calls no longer reach the derived class. Surfaces go
// first, while the windows they may be attached to still exist.
void CNativeWindowSystem::shutDown() {
    for (CSurface* surface : m_surfaces) {
        detachSurface(*surface);
        // The surface object is not deleted here and may outlive the system, so its way back is
        // cut.
        surface->m_system = nullptr;
    }
    m_surfaces.clear();
    if (m_capture) nativeReleaseCapture();
    m_capture = 0;
    for (auto& [window, state] : m_windows)
        if (!state.nativeGone) nativeDestroyWindow(window);
    // Only the states go. The registry's windows remain, and destroyWindow can still end them,
    // since it hands a handle without a state straight to the registry.
    m_windows.clear();
    m_focus = 0;
    m_active = 0;
    m_hookProc = nullptr;
    m_hookHandle = 0;
}

// ---- Classes and windows ------------------------------------------------------------------------

int CNativeWindowSystem::registerClass(const std::string& name, WindowProc procedure, uint32_t style,
                                       WindowCursor cursor) {
    // checkStep gives 0 to go on or an error code that ends the step before anything has changed;
    // the headless system injects its faults here.
    if (const int error = checkStep(kStepRegisterClass)) return error;
    return CWindowRegistry::registerClass(name, procedure, style, cursor);
}

const CNativeWindowSystem::WindowState* CNativeWindowSystem::windowState(WindowHandle window) const {
    auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : &it->second;
}

CNativeWindowSystem::WindowState* CNativeWindowSystem::windowState(WindowHandle window) {
    auto it = m_windows.find(window);
    return it == m_windows.end() ? nullptr : &it->second;
}

// Gives the window itself when it is one of our top levels, and 0 for a Child or an unknown
// handle, so it also serves as a test.
WindowHandle CNativeWindowSystem::topLevelOf(WindowHandle window) const {
    const WindowState* state = windowState(window);
    return state && state->kind != NativeWindowKind::Child ? window : 0;
}

int CNativeWindowSystem::createWindow(WindowHandle& window, const NativeWindowParams& params) {
    // Stays 0 on each failing path; the handle is handed out only once the registry's window, the
    // state and the backend's window all exist.
    window = 0;
    if (const int error = checkStep(kStepCreateWindow)) return error;
    if (params.kind == NativeWindowKind::Child && params.parent == 0) return windowError::kInvalidArgument;
    int error = 0;
    // The registry comes first because its handle is the key for the state and for the backend.
    const WindowHandle handle = CWindowRegistry::createWindow(params.className, params.userData, &error);
    if (!handle) return error;
    WindowState& state = m_windows[handle];
    state.kind = params.kind;
    state.parent = params.parent;
    state.owner = params.owner;
    state.width = std::max(params.bounds.width, 0);
    state.height = std::max(params.bounds.height, 0);
    state.classStyle = CWindowRegistry::classStyle(handle);
    // Only a Dialog can refuse the focus; the parameter is ignored for the other kinds.
    state.isNoFocus = params.kind == NativeWindowKind::Dialog && params.isNoFocus;
    // Needs the kind, parent and owner set above, because anchor looks for the host through them.
    anchor(handle, state, params.bounds.x, params.bounds.y);
    // When the backend fails, the state and the registry's window are both taken back, so no
    // half-made window remains.
    if (const int nativeError = nativeCreateWindow(handle, params)) {
        m_windows.erase(handle);
        CWindowRegistry::destroyWindow(handle);
        return nativeError;
    }
    window = handle;
    return 0;
}

int CNativeWindowSystem::destroyWindow(WindowHandle window) {
    auto it = m_windows.find(window);
    if (it != m_windows.end()) {
        // Released while the backend's window still exists.
        if (m_capture == window) releaseCapture();
        const bool hadFocus = m_focus == window;
        if (!it->second.nativeGone) nativeDestroyWindow(window);
        // A host's window is watched while our window is inside it.
        if (it->second.kind == NativeWindowKind::Child) {
            // Both records describe the host as seen from this Child. Without it, a window placed
            // later starts from a shift of zero.
            m_hiddenHosts.erase(it->second.parent);
            m_hostShifts.erase(it->second.parent);
        }
        m_windows.erase(it);
        if (m_lastPress.window == window) m_lastPress = LastPress{};
        if (m_active == window) m_active = 0;
        // Cleared directly and not through onFocusChange, so the dying window gets no focus or
        // activation message. m_appActive stays as it is: if another window of ours takes the
        // focus next, no kActivateApp goes out.
        if (hadFocus) m_focus = 0;
    }
    // Reached also for a handle that has no state here.
    return CWindowRegistry::destroyWindow(window);
}

bool CNativeWindowSystem::isNativeWindow(WindowHandle window) const {
    const WindowState* state = windowState(window);
    return state && !state->nativeGone;
}

void CNativeWindowSystem::showWindow(WindowHandle window, bool show, bool activate) {
    WindowState* state = windowState(window);
    if (!state || state->nativeGone) return;
    const bool wasShown = state->shown;
    // Records what the caller asked for, even if the host keeps the window off the screen;
    // onHostShown relies on it to know which windows to bring back.
    state->shown = show;
    // A window opened while its host's window is hidden appears with it.
    state->hiddenWithHost = show && state->kind != NativeWindowKind::Child && !m_hiddenHosts.empty() &&
                            isHostHidden(hostOf(window));
    if (!state->hiddenWithHost) nativeShowWindow(window, show, activate);
    // Only the change from hidden to shown asks for a full repaint; showing a shown window again
    // does not.
    if (show && !wasShown) invalidate(window, nullptr);
    // A window that is not visible cannot keep the focus, so it is told that it lost it.
    if ((!show || state->hiddenWithHost) && m_focus == window) onFocusChange(0);
}

bool CNativeWindowSystem::isWindowShown(WindowHandle window) const {
    const WindowState* state = windowState(window);
    return state && state->shown && !state->hiddenWithHost && !state->nativeGone;
}

// Climbs the owners until one has a parent: a confirmation owned by a dialog owned by an editor
// inside host H gives H. An unknown owner, or a chain that ends without a parent, gives 0.
NativeParentId CNativeWindowSystem::hostOf(WindowHandle window) const {
    // The owners form a short chain (a confirmation opened from a dialog opened from the editor);
    // the bound only guards against a cycle.
    for (int depth = 0; depth < 64 && window; ++depth) {
        const WindowState* state = windowState(window);
        if (!state) return 0;
        if (state->parent) return state->parent;
        window = state->owner;
    }
    return 0;
}

void CNativeWindowSystem::onHostShown(NativeParentId host, bool shown) {
    // Goes on only for a real change. With shown true the host must be among the hidden ones, with
    // shown false it must not be; a repeated report ends here.
    if (!host || shown != isHostHidden(host)) return;
    if (shown)
        m_hiddenHosts.erase(host);
    else
        m_hiddenHosts.insert(host);
    // A drag in a window of the host's window ends as the window goes: the user's release will land
    // elsewhere.
    if (!shown && m_capture && hostOf(m_capture) == host) onCaptureLost();
    // Collected before any is touched, since the calls below send messages whose procedures may
    // add or remove windows. Showing picks those hidden with the host, hiding those still visible;
    // windows the program itself hid are in neither group.
    std::vector<WindowHandle> affected;
    for (const auto& [window, state] : m_windows)
        if (state.kind != NativeWindowKind::Child && state.shown && !state.nativeGone &&
            state.hiddenWithHost == shown && hostOf(window) == host)
            affected.push_back(window);
    for (WindowHandle window : affected) {
        WindowState* state = windowState(window);
        if (!state || state->nativeGone) continue; // gone with an earlier one's messages
        state->hiddenWithHost = !shown;
        // Back at its place beside the host's window, wherever the window manager left it while
        // it hid (openbox moves the frame of a window it minimises far and back).
        if (shown) placeBesideHost(window, *state, host, true);
        // No activation is asked for, so a host that comes back does not pull the focus to our
        // windows.
        nativeShowWindow(window, shown, false);
        if (shown)
            invalidate(window, nullptr);
        else if (m_focus == window)
            onFocusChange(0);
    }
}

// Stores the position as if the host had never moved. If the host has moved by 100 since, a window
// put at x = 500 gets anchorX 400; once the shift reaches 150, placeBesideHost wants it at 550.
void CNativeWindowSystem::anchor(WindowHandle window, WindowState& state, int32_t x, int32_t y) {
    // A Child's position is relative to its parent, so it travels with it and needs no anchor.
    if (state.kind == NativeWindowKind::Child) return;
    const NativeParentId host = hostOf(window);
    // Without a host this looks up 0, which onHostMoved never enters, so the shift counts as zero.
    auto shift = m_hostShifts.find(host);
    state.anchorX = x - (shift == m_hostShifts.end() ? 0 : shift->second.first);
    state.anchorY = y - (shift == m_hostShifts.end() ? 0 : shift->second.second);
}

// Moves a top level to its anchor plus the host's shift. With always set, the position goes to the
// backend even when it looks unchanged; kMove is sent only for a real change.
void CNativeWindowSystem::placeBesideHost(WindowHandle window, const WindowState& state, NativeParentId host,
                                          bool always) {
    WindowRect rect;
    if (!getWindowRect(window, rect)) return;
    // Where the editor or the user put it, moved as far as the host's window has moved since, kept
    // inside the work area as placing it does. Each move starts from that place again: a window
    // pushed back at the work area's edge returns to its place when the host's window comes back.
    const auto shift = m_hostShifts.find(host);
    const int64_t shiftX = shift == m_hostShifts.end() ? 0 : shift->second.first;
    const int64_t shiftY = shift == m_hostShifts.end() ? 0 : shift->second.second;
    // Keeps an extreme sum within int32_t, where a plain cast would wrap to the other side.
    const auto clampCoordinate = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    const WindowRect wanted{clampCoordinate(state.anchorX + shiftX), clampCoordinate(state.anchorY + shiftY),
                            rect.width, rect.height};
    // A window the user placed is only pushed inside the work area; one the program placed may
    // also be put beside the host's window or the editor.
    const WindowRect place = state.isPlacedByUser ? insideWorkArea(wanted) : keptInWorkArea(window, wanted);
    const bool moved = place.x != rect.x || place.y != rect.y;
    if (!always && !moved) return;
    // Only the position is passed on as changed; the size stays as it was.
    nativeSetBounds(window, WindowRect{place.x, place.y, rect.width, rect.height}, true, false);
    // Its procedure takes the new place as the window's, as it does a move of the user's: a renderer
    // that went on from the place before would put the window back there when it lays it out again.
    if (moved) sendTo(window, windowMessage::kMove, 0, pointParam(place.x, place.y));
}

// The screen rectangle of the first live Child found in the host; false when there is none.
bool CNativeWindowSystem::editorRect(NativeParentId host, WindowRect& rect) {
    if (!host) return false;
    for (const auto& [window, state] : m_windows)
        if (state.kind == NativeWindowKind::Child && state.parent == host && !state.nativeGone)
            return nativeWindowRect(window, rect);
    return false;
}

WindowRect CNativeWindowSystem::keptInWorkArea(WindowHandle window, const WindowRect& wanted) {
    const WindowState* state = windowState(window);
    // An unknown window is treated as a Popup without a host, so its rectangle is only clamped.
    if (!state) return keptInWorkArea(NativeWindowKind::Popup, 0, wanted);
    return keptInWorkArea(state->kind, hostOf(window), wanted, state->owner);
}

namespace {

// The least move that brings a rectangle inside the work area; one larger than the work area keeps
// its top left corner there.
WindowRect clampedInto(const WindowRect& work, const WindowRect& wanted) {
    const auto inside = [](int64_t v, int64_t size, int64_t start, int64_t length) {
        // The lower bound is applied last and so wins. On a work area of 1920, a width of 300
        // wanted at 1800 goes to 1620; a width of 2000 gives -80 and then 0, which keeps the left
        // edge visible.
        return std::max<int64_t>(start, std::min<int64_t>(start + length - size, v));
    };
    return WindowRect{int32_t(inside(wanted.x, wanted.width, work.x, work.width)),
                      int32_t(inside(wanted.y, wanted.height, work.y, work.height)), wanted.width,
                      wanted.height};
}

// Where a rectangle pushed to kept goes beside the avoided one instead: above, below, left or right
// of it, whichever lies whole inside the work area and nearest to where it was wanted. False when
// none does.
bool besideInWorkArea(const WindowRect& work, const WindowRect& avoided, const WindowRect& wanted,
                      const WindowRect& kept, WindowRect& place) {
    const int64_t right = int64_t(avoided.x) + avoided.width;
    const int64_t bottom = int64_t(avoided.y) + avoided.height;
    // Each side leaves one coordinate of kept alone. Take a work area of 1920 x 1080, avoided
    // {1400, 300, 500, 400} and wanted {1800, 400, 300, 200}, so kept is at (1620, 400). Above is
    // (1620, 100), below (1620, 700), left (1100, 400); right starts at 1900 and does not fit.
    // Above and below are equally far from the wanted place, and above wins because it is listed
    // first.
    const std::pair<int64_t, int64_t> sides[] = {
        {kept.x, int64_t(avoided.y) - wanted.height}, // above
        {kept.x, bottom},                             // below
        {int64_t(avoided.x) - wanted.width, kept.y},  // left
        {right, kept.y},                              // right
    };
    bool found = false;
    int64_t bestDistance = 0;
    for (const auto& [x, y] : sides) {
        if (x < work.x || y < work.y || x + wanted.width > int64_t(work.x) + work.width ||
            y + wanted.height > int64_t(work.y) + work.height)
            continue;
        // Measured from the wanted place and not from kept; squares are enough for comparing.
        const int64_t dx = x - wanted.x;
        const int64_t dy = y - wanted.y;
        const int64_t distance = dx * dx + dy * dy;
        // Using >= keeps the earlier side on a tie, so the order of the list decides.
        if (found && distance >= bestDistance) continue;
        found = true;
        bestDistance = distance;
        place = WindowRect{int32_t(x), int32_t(y), wanted.width, wanted.height};
    }
    return found;
}

} // namespace

WindowRect CNativeWindowSystem::insideWorkArea(const WindowRect& wanted) {
    WindowRect work;
    getWorkArea(work);
    return clampedInto(work, wanted);
}

// Clamps the wanted rectangle and, for a Dialog with a host, looks for a place that leaves the
// host's window or the editor uncovered. The size never changes, and with no better place the
// clamped one is the answer.
WindowRect CNativeWindowSystem::keptInWorkArea(NativeWindowKind kind, NativeParentId host,
                                               const WindowRect& wanted, WindowHandle owner) {
    WindowRect work;
    getWorkArea(work);
    const WindowRect kept = clampedInto(work, wanted);
    if (kind != NativeWindowKind::Dialog || !host) return kept;
    WindowRect avoided[2];
    int count = 0;
    // count is both the number of rectangles and the next free index: a failed query leaves its
    // slot to the next one.
    if (nativeHostFrame(host, avoided[count])) ++count;
    if (kept.x == wanted.x && kept.y == wanted.y) {
        // Where it fits it stays, over the editor too, unless it comes from a top level of ours
        // that the editor or the user put clear of the host's window: there the user's eyes are
        // away from the host's window, and its title bar and the editor's buttons stay uncovered.
        WindowRect from;
        // The dialog is moved aside only if everything holds: the host's frame is known, the owner
        // is a top level of ours with a rectangle, that rectangle is clear of the frame, and the
        // wanted place overlaps it. Otherwise it stays where it was asked to be.
        if (count == 0 || !topLevelOf(owner) || !getWindowRect(owner, from) ||
            !intersect(from, avoided[0]).isEmpty() || intersect(kept, avoided[0]).isEmpty())
            return kept;
        WindowRect place;
        return besideInWorkArea(work, avoided[0], wanted, kept, place) ? place : kept;
    }
    // Pushed back by the work area's edge: clear of the host's whole window with its title bar and
    // tools where the work area has room beside it, else at least clear of the editor's controls.
    if (editorRect(host, avoided[count])) ++count;
    // In order of preference: the host's frame, then the editor. A place that is clear of the
    // current rectangle, or can be made so, ends the search; only when no side has room is the
    // next, normally smaller, rectangle tried.
    for (int i = 0; i < count; ++i) {
        if (intersect(kept, avoided[i]).isEmpty()) return kept;
        WindowRect place;
        if (besideInWorkArea(work, avoided[i], wanted, kept, place)) return place;
    }
    return kept;
}

void CNativeWindowSystem::onMovedByUser(WindowHandle window, int32_t x, int32_t y) {
    WindowState* state = windowState(window);
    if (!state || state->kind == NativeWindowKind::Child || state->nativeGone) return;
    // The new place becomes the anchor, so later moves of the host start from where the user left
    // the window.
    anchor(window, *state, x, y);
    // From now on placeBesideHost only clamps the window and no longer moves it out of the host's
    // way.
    state->isPlacedByUser = true;
    sendTo(window, windowMessage::kMove, 0, pointParam(x, y));
}

void CNativeWindowSystem::onHostMoved(NativeParentId host, int32_t dx, int32_t dy) {
    if (!host || (dx == 0 && dy == 0)) return;
    // The first move creates the entry at (0, 0). Shifts add up from there, so a host moved by 10
    // and then by -10 brings its windows back to their anchors.
    auto& [shiftX, shiftY] = m_hostShifts[host];
    shiftX += dx;
    shiftY += dy;
    // Those hidden with the host's window go to their places when it is shown again.
    std::vector<WindowHandle> affected;
    // Hidden windows are left out without losing the move: the sum in m_hostShifts already
    // contains it.
    for (const auto& [window, state] : m_windows)
        if (state.kind != NativeWindowKind::Child && !state.nativeGone && !state.hiddenWithHost &&
            hostOf(window) == host)
            affected.push_back(window);
    for (WindowHandle window : affected)
        if (const WindowState* state = windowState(window)) // gone with an earlier one's messages
            placeBesideHost(window, *state, host, false);
}

void CNativeWindowSystem::setWindowBounds(WindowHandle window, const WindowRect& bounds, bool move,
                                          bool size) {
    WindowState* state = windowState(window);
    if (!state || state->nativeGone) return;
    // A move to where the window is (a renderer that read its origin puts it there again) keeps its
    // place beside the host's window, also where the work area's edge holds it.
    WindowRect now;
    // For a window anchored at x = 1800 but held at 1620 by the edge, a request for 1620 changes
    // nothing, and the anchor stays 1800. If the current place cannot be read, the request counts
    // as a move.
    if (move && (!nativeWindowRect(window, now) || now.x != bounds.x || now.y != bounds.y)) {
        anchor(window, *state, bounds.x, bounds.y);
        // Moved while it holds the pointer: the user drags it by its own title.
        if (m_capture == window) state->isPlacedByUser = true;
    }
    nativeSetBounds(window, bounds, move, size);
    // The size is recorded before the call returns, so getClientSize and invalidate already work
    // with it. Negative sizes become 0, as in createWindow.
    if (size) onResized(window, std::max(bounds.width, 0), std::max(bounds.height, 0));
}

void CNativeWindowSystem::setWindowTitle(WindowHandle window, const std::string& title) {
    const WindowState* state = windowState(window);
    if (state && !state->nativeGone) nativeSetTitle(window, title);
}

bool CNativeWindowSystem::getWindowRect(WindowHandle window, WindowRect& screenRect) {
    const WindowState* state = windowState(window);
    if (!state || state->nativeGone) return false;
    return nativeWindowRect(window, screenRect);
}

bool CNativeWindowSystem::getClientSize(WindowHandle window, int32_t& width, int32_t& height) const {
    // Answered from our own record, so it still works after the backend's window has gone.
    const WindowState* state = windowState(window);
    if (!state) return false;
    width = state->width;
    height = state->height;
    return true;
}

void CNativeWindowSystem::getScreenRect(WindowRect& rect) {
    nativeScreenRect(rect);
}

void CNativeWindowSystem::getWorkArea(WindowRect& rect) {
    nativeWorkArea(rect);
}

void CNativeWindowSystem::windowsBelow(WindowHandle window, std::vector<WindowHandle>& below) {
    below.clear();
    if (!isNativeWindow(window)) return;
    nativeWindowsBelow(window, below);
}

// ---- Painting -----------------------------------------------------------------------------------

void CNativeWindowSystem::invalidate(WindowHandle window, const WindowRect* rect) {
    WindowState* state = windowState(window);
    if (!state || state->nativeGone) return;
    // No rectangle means the whole client area. Parts outside it are cut off, and what becomes
    // empty adds nothing.
    const WindowRect client{0, 0, state->width, state->height};
    const WindowRect added = rect ? intersect(*rect, client) : client;
    if (added.isEmpty()) return;
    addUpdateRect(*state, added);
}

// Keeps the damage in two forms: update, the box around everything, and updateRects, at most
// kMaxRects rectangles that do not overlap, so that no pixel is listed twice.
void CNativeWindowSystem::addUpdateRect(WindowState& state, const WindowRect& rect) {
    if (!state.hasUpdate) clearUpdate(state);
    state.update = state.hasUpdate ? unite(state.update, rect) : rect;
    state.hasUpdate = true;
    WindowRect* rects = state.updateRects;
    int32_t& count = state.updateRectCount;
    auto area = [](const WindowRect& r) { return int64_t(r.width) * r.height; };
    WindowRect added = rect;
    for (;;) {
        // A rectangle that overlaps the added one is taken out and merged into it, until none does.
        bool merged = false;
        for (int32_t i = 0; i < count; ++i) {
            if (intersect(rects[i], added).isEmpty()) continue;
            // The union may reach rectangles that were clear before, so the search starts over.
            // With {0, 0, 10, 10} and {20, 0, 10, 10} stored, adding {5, 0, 20, 10} gives {0, 0,
            // 25, 10} and then {0, 0, 30, 10}, the only one left.
            added = unite(added, rects[i]);
            // The last entry fills the gap, since the order carries no meaning. Each merge
            // shortens the list, so the loop ends.
            rects[i] = rects[--count];
            merged = true;
            break;
        }
        if (merged) continue;
        if (count < CPaintTarget::kMaxRects) {
            rects[count++] = added;
            return;
        }
        // Full: merged with the rectangle whose union grows least.
        int32_t best = 0;
        int64_t bestGrowth = INT64_MAX;
        for (int32_t i = 0; i < count; ++i) {
            // Counts the pixels that a merge would repaint needlessly. For an added {10, 0, 10,
            // 10}, the neighbour {0, 0, 10, 10} costs 200 - 100 - 100 = 0, while {90, 0, 10, 10}
            // costs 900 - 200 = 700.
            const int64_t growth = area(unite(rects[i], added)) - area(rects[i]) - area(added);
            if (growth < bestGrowth) {
                bestGrowth = growth;
                best = i;
            }
        }
        // Goes round once more, as this union may overlap others; the slot it frees guarantees
        // room.
        added = unite(added, rects[best]);
        rects[best] = rects[--count];
    }
}

void CNativeWindowSystem::clearUpdate(WindowState& state) {
    state.hasUpdate = false;
    state.update = WindowRect{};
    state.updateRectCount = 0;
}

bool CNativeWindowSystem::getUpdateRect(WindowHandle window, WindowRect& rect) const {
    const WindowState* state = windowState(window);
    if (!state || !state->hasUpdate) {
        // Emptied so that a caller who ignores the result does not go on with an old rectangle.
        rect = WindowRect{};
        return false;
    }
    rect = state->update;
    return true;
}

bool CNativeWindowSystem::beginPaint(WindowHandle window, CPaintTarget& target) {
    WindowState* state = windowState(window);
    if (!state || state->nativeGone) return false;
    if (isNativeWindow(window)) nativeFinishCopies();
    target.window = window;
    target.originX = 0;
    target.originY = 0;
    // With nothing pending the clip is empty. For two small areas in opposite corners the clip
    // spans nearly the whole window; the rectangles copied below then tell which parts really need
    // painting.
    target.clip = state->hasUpdate ? state->update : WindowRect{};
    target.rectCount = 0;
    // One rectangle is the clip itself.
    if (state->hasUpdate && state->updateRectCount > 1) {
        target.rectCount = state->updateRectCount;
        for (int32_t i = 0; i < state->updateRectCount; ++i) target.rects[i] = state->updateRects[i];
    }
    clearUpdate(*state);
    return true;
}

void CNativeWindowSystem::endPaint(WindowHandle window, const CPaintTarget& target) {
    if (isNativeWindow(window)) nativeEndPaint(window);
}

int CNativeWindowSystem::createSurface(CSurface*& surface) {
    surface = nullptr;
    if (const int error = checkStep(kStepCreateSurface)) return error;
    surface = new CSurface(this);
    // Registered so that shutDown can detach it if it still exists then.
    m_surfaces.insert(surface);
    return 0;
}

void CNativeWindowSystem::flush() {
    nativeFlush();
}

int CNativeWindowSystem::allocateSurface(CSurface& surface, int32_t width, int32_t height) {
    // Four bytes for each pixel, widened before multiplying: 40000 x 40000 pixels need 6.4 billion
    // bytes, too many for an int. The memory is not cleared, so its first contents are undefined.
    const size_t size = size_t(width) * size_t(height) * 4;
    auto* pixels = static_cast<uint8_t*>(std::malloc(size));
    if (!pixels) return windowError::kOutOfMemory;
    setSurfacePixels(surface, pixels, int(CSurface::Storage::Heap), -1);
    return 0;
}

void CNativeWindowSystem::setSurfacePixels(CSurface& surface, uint8_t* pixels, int storage, int segment) {
    surface.m_pixels = pixels;
    surface.m_storage = CSurface::Storage(storage);
    surface.m_segment = segment;
}

// Returns a reference, so that a backend can store its pointer here as well as read it.
void*& CNativeWindowSystem::surfaceImage(CSurface& surface) {
    return surface.m_image;
}

void*& CNativeWindowSystem::surfaceAttachment(CSurface& surface) {
    return surface.m_attachment;
}

void CNativeWindowSystem::sendPaints() {
    // Painting may create or destroy windows, so the handles are gathered first. Windows that are
    // not visible keep their damage until they are shown.
    std::vector<WindowHandle> dirty;
    for (const auto& [window, state] : m_windows)
        if (state.hasUpdate && state.shown && !state.hiddenWithHost && !state.nativeGone)
            dirty.push_back(window);
    for (WindowHandle window : dirty) {
        if (!windowState(window)) continue; // destroyed by an earlier paint
        sendTo(window, windowMessage::kPaint, 0, 0);
        // What the procedure left unpainted counts as painted, so that it is not asked again.
        if (WindowState* state = windowState(window)) clearUpdate(*state);
    }
}

// ---- Pointer ------------------------------------------------------------------------------------

void CNativeWindowSystem::setCapture(WindowHandle window) {
    if (!isNativeWindow(window)) return;
    // Replaces an earlier holder without telling it.
    m_capture = window;
    nativeSetCapture(window);
}

void CNativeWindowSystem::releaseCapture() {
    if (!m_capture) return;
    // Cleared before the backend is called, so that a loss reported during the call finds no
    // capture and releases no buttons.
    m_capture = 0;
    nativeReleaseCapture();
}

void CNativeWindowSystem::trackLeave(WindowHandle window) {
    // Good for one leave message only: onPointerLeave lowers the flag, and the window has to ask
    // again.
    if (WindowState* state = windowState(window)) state->leaveTracked = true;
}

bool CNativeWindowSystem::isLeaveTracked(WindowHandle window) const {
    const WindowState* state = windowState(window);
    return state && state->leaveTracked;
}

bool CNativeWindowSystem::cursorPos(int32_t& x, int32_t& y) {
    return nativeCursorPos(x, y);
}

void CNativeWindowSystem::setCursorPos(int32_t x, int32_t y) {
    nativeSetCursorPos(x, y);
}

void CNativeWindowSystem::showCursor(bool show) {
    // Calls are not counted: after two hides a single show brings the pointer back.
    if (show == m_cursorShown) return;
    m_cursorShown = show;
    nativeShowCursor(show);
}

InputState CNativeWindowSystem::queryInputState() {
    InputState state;
    nativeInputState(state);
    // While a key is being delivered, the modifiers that came with it replace the live ones, which
    // may have changed since the key was pressed.
    if (m_keyActive && m_keyHasModifiers) {
        state.alt = m_keyModifiers.alt;
        state.ctrl = m_keyModifiers.ctrl;
        state.shift = m_keyModifiers.shift;
    }
    return state;
}

uintptr_t CNativeWindowSystem::pointerFlags(uint32_t modifiers) const {
    // Of the modifiers only Shift and Control are let through; the buttons come from m_buttons,
    // which onButton keeps.
    return uintptr_t(m_buttons | (modifiers & (mouseKey::kShift | mouseKey::kControl)));
}

void CNativeWindowSystem::sendTo(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Lets callers send several messages in a row without checking whether an earlier one
    // destroyed the window.
    if (!windowState(window)) return;
    CWindowRegistry::send(window, message, wParam, lParam);
}

void CNativeWindowSystem::onPointerMove(WindowHandle window, int32_t clientX, int32_t clientY,
                                        uint32_t modifiers) {
    sendTo(window, windowMessage::kMouseMove, pointerFlags(modifiers), pointParam(clientX, clientY));
}

void CNativeWindowSystem::onButton(WindowHandle window, MouseButton button, bool down, int32_t clientX,
                                   int32_t clientY, uint64_t timeMs, uint32_t modifiers) {
    const WindowState* state = windowState(window);
    if (!state) return;
    const ButtonMessages messages = messagesOf(button);
    // The flags tell the state after the event, as the message describes it.
    if (down)
        m_buttons |= messages.flag;
    else
        m_buttons &= ~messages.flag;
    uint32_t message = down ? messages.down : messages.up;
    if (down) {
        // A double click needs the class style, the same window and button, and a press close in
        // time and place. The test timeMs >= last.timeMs keeps the unsigned difference from
        // wrapping when times run backwards.
        const LastPress& last = m_lastPress;
        const bool isDouble = (state->classStyle & classStyle::kDoubleClicks) != 0 && last.window == window &&
                              last.button == button && timeMs >= last.timeMs &&
                              timeMs - last.timeMs <= kDoubleClickMs &&
                              std::abs(clientX - last.x) <= kDoubleClickDistance &&
                              std::abs(clientY - last.y) <= kDoubleClickDistance;
        if (isDouble) {
            message = messages.doubleClick;
            // Forgetting the press makes a quick third one a plain down again, and the possible
            // start of another double click.
            m_lastPress = LastPress{};
        } else {
            m_lastPress = LastPress{window, button, timeMs, clientX, clientY};
        }
    }
    uintptr_t wParam = pointerFlags(modifiers);
    // The flags stay in the low word, and the other word says which X button it was, as both share
    // one message.
    if (button == MouseButton::X1 || button == MouseButton::X2)
        wParam = wordParam(uint16_t(wParam), button == MouseButton::X1 ? xButton::kFirst : xButton::kSecond);
    sendTo(window, message, wParam, pointParam(clientX, clientY));
}

void CNativeWindowSystem::onButtonsHeld(WindowHandle window, uint32_t held, int32_t clientX,
                                        int32_t clientY) {
    // Only these three buttons are compared, so an X button missing from held is not taken as
    // released. With left and right down in m_buttons and only right in held, left is released.
    constexpr uint32_t kReported = mouseKey::kLeft | mouseKey::kMiddle | mouseKey::kRight;
    const uint32_t lost = m_buttons & kReported & ~held;
    if (lost) releaseButtons(window, lost, clientX, clientY);
}

void CNativeWindowSystem::onCaptureLost() {
    const WindowHandle window = m_capture;
    if (!window) return;
    // Given up before the releases are sent, so that the procedure no longer sees itself as the
    // holder.
    releaseCapture();
    int32_t x = 0, y = 0;
    WindowRect rect;
    // Turns the screen position into a client one: a pointer at (500, 300) over a window at (450,
    // 280) becomes (50, 20).
    if (cursorPos(x, y) && getWindowRect(window, rect)) {
        x -= rect.x;
        y -= rect.y;
    }
    releaseButtons(window, m_buttons, x, y);
}

// Sends the up messages that the user's own releases will not bring, so that a drag can end. The
// time of 0 has no effect, because onButton looks at the time only for presses.
void CNativeWindowSystem::releaseButtons(WindowHandle window, uint32_t buttons, int32_t clientX,
                                         int32_t clientY) {
    for (const MouseButton button :
         {MouseButton::Left, MouseButton::Right, MouseButton::Middle, MouseButton::X1, MouseButton::X2}) {
        // Each release may end the window, and the buttons its procedure let go meanwhile count.
        if ((buttons & m_buttons & messagesOf(button).flag) && windowState(window))
            onButton(window, button, false, clientX, clientY, 0, 0);
    }
}

void CNativeWindowSystem::onWheel(WindowHandle window, int32_t delta, int32_t screenX, int32_t screenY,
                                  uint32_t modifiers) {
    // The signed delta travels as 16 bits: -120 becomes 0xFF88 and has to be read back as int16_t.
    // Unlike the other pointer messages, this one carries screen coordinates.
    const uintptr_t wParam = wordParam(uint16_t(pointerFlags(modifiers)), uint16_t(int16_t(delta)));
    sendTo(window, windowMessage::kMouseWheel, wParam, pointParam(screenX, screenY));
}

void CNativeWindowSystem::onPointerLeave(WindowHandle window) {
    WindowState* state = windowState(window);
    if (!state || !state->leaveTracked) return;
    // Lowered before sending, so that a procedure may call trackLeave again while it handles the
    // message.
    state->leaveTracked = false;
    sendTo(window, windowMessage::kMouseLeave, 0, 0);
}

// ---- Focus --------------------------------------------------------------------------------------

void CNativeWindowSystem::setFocus(WindowHandle window) {
    if (!isNativeWindow(window)) return;
    // A click on a window that takes no focus leaves the focus, and the key focus of the window
    // that has it, where they are.
    if (const WindowState* state = windowState(window); state && state->isNoFocus) return;
    nativeSetFocus(window);
    // Our record follows at once; if the backend later reports the same focus, onFocusChange finds
    // nothing changed and sends nothing.
    onFocusChange(window);
}

// Sends, in this order, the loss and gain of the focus, the activation of top levels, and the
// activation of the whole program. The members are set before the messages that announce them, so
// a procedure that asks sees the new state.
void CNativeWindowSystem::onFocusChange(WindowHandle window) {
    if (window && !windowState(window)) window = 0;
    const WindowHandle old = m_focus;
    if (old != window) {
        m_focus = window;
        if (old) sendTo(old, windowMessage::kKillFocus, uintptr_t(window), 0);
        // The old window's procedure may have moved the focus on; that nested call has then sent
        // its own messages, and this one would be out of date.
        if (window && m_focus == window) sendTo(window, windowMessage::kSetFocus, uintptr_t(old), 0);
    }
    // Activation follows the focus among our top levels; a Child (the embedded main window) has
    // none of its own.
    const WindowHandle top = topLevelOf(m_focus);
    // When the focus goes from a dialog to the embedded Child, top is 0: the dialog is deactivated
    // and nothing is activated in its place.
    if (top != m_active) {
        const WindowHandle previous = m_active;
        m_active = top;
        if (previous) sendTo(previous, windowMessage::kActivate, 0, 0);
        if (top && m_active == top) sendTo(top, windowMessage::kActivate, 1, 0);
    }
    // From one of our windows to another m_focus stays nonzero, so nothing is sent. Only gaining
    // the first focus or losing the last one is announced to the top levels.
    const bool appActive = m_focus != 0;
    if (appActive != m_appActive) {
        m_appActive = appActive;
        std::vector<WindowHandle> tops;
        for (const auto& [handle, state] : m_windows)
            if (state.kind != NativeWindowKind::Child && !state.nativeGone) tops.push_back(handle);
        for (WindowHandle handle : tops) sendTo(handle, windowMessage::kActivateApp, appActive ? 1 : 0, 0);
    }
}

void CNativeWindowSystem::onResized(WindowHandle window, int32_t width, int32_t height) {
    WindowState* state = windowState(window);
    if (!state) return;
    // True for any change in width, shrinking included; the same goes for taller and the height.
    const bool wider = width != state->width;
    const bool taller = height != state->height;
    state->width = width;
    state->height = height;
    // Pending damage is cut to the new client area and the list built anew. Shrinking from 200 to
    // 100 wide turns {80, 0, 50, 10} into {80, 0, 20, 10} and drops a rectangle at x = 150.
    if (state->hasUpdate) {
        const WindowRect client{0, 0, width, height};
        const int32_t count = state->updateRectCount;
        WindowRect kept[CPaintTarget::kMaxRects];
        for (int32_t i = 0; i < count; ++i) kept[i] = intersect(state->updateRects[i], client);
        clearUpdate(*state);
        for (int32_t i = 0; i < count; ++i)
            if (!kept[i].isEmpty()) addUpdateRect(*state, kept[i]);
    }
    if ((wider && (state->classStyle & classStyle::kHorizontalRedraw)) ||
        (taller && (state->classStyle & classStyle::kVerticalRedraw)))
        invalidate(window, nullptr);
}

void CNativeWindowSystem::onCloseRequest(WindowHandle window) {
    // Only a request: nothing is destroyed here, and the window's procedure decides.
    sendTo(window, windowMessage::kSysCommand, windowMessage::kCloseCommand, 0);
}

void CNativeWindowSystem::onNativeDestroyed(WindowHandle window) {
    WindowState* state = windowState(window);
    if (!state) return;
    // The state stays until destroyWindow, which then leaves out the backend's part. Until then
    // the calls that need a native window treat this one as absent.
    state->nativeGone = true;
    state->shown = false;
    state->hasUpdate = false;
    // The backend is not asked to release anything, since the window that held the capture is
    // gone.
    if (m_capture == window) m_capture = 0;
    if (m_focus == window) onFocusChange(0);
}

// ---- Keyboard -----------------------------------------------------------------------------------

uintptr_t CNativeWindowSystem::installKeyboardHook(KeyboardHookProc procedure, WindowHandle focusWindow) {
    if (!procedure || checkStep(kStepInstallHook) != 0) return 0;
    // There is one hook at a time. A new one replaces the old, whose handle no longer matches and
    // is ignored by removeKeyboardHook.
    m_hookProc = procedure;
    m_hookHandle = ++m_hookSerial;
    if (focusWindow && m_focus != focusWindow) setFocus(focusWindow);
    return m_hookHandle;
}

void CNativeWindowSystem::removeKeyboardHook(uintptr_t hook, WindowHandle focusWindow) {
    if (!hook || hook != m_hookHandle) return;
    m_hookProc = nullptr;
    m_hookHandle = 0;
    // The focus is handed back only if one of our windows has it; otherwise this would disturb a
    // program that has taken it meanwhile.
    if (m_focus && isNativeWindow(focusWindow)) {
        nativeReturnFocus(focusWindow);
        onFocusChange(0);
    }
}

intptr_t CNativeWindowSystem::callNextHook(uintptr_t hook, int32_t code, uintptr_t virtualKey,
                                           intptr_t keyData) {
    // With a single hook there is no next one to call.
    return 0;
}

bool CNativeWindowSystem::onWindowKey(WindowHandle window, uint32_t virtualKey, intptr_t keyData,
                                      const std::u16string& text, bool dead, const InputState* modifiers) {
    // The hook has the first say; Escape closes a window only if the hook did not take it.
    if (onKey(virtualKey, keyData, text, dead, modifiers)) return true;
    // Only a fresh press counts. Otherwise an Escape held down to close a dialog would, by
    // repeating, go on to close the window underneath.
    if (virtualKey != virtualKey::kEscape || keyData::isReleased(keyData) ||
        (uint32_t(keyData) & keyData::kRepeated))
        return false;
    const WindowState* state = windowState(window);
    // Only a window opened from another one: a stand-alone main window stays.
    if (!state || state->kind == NativeWindowKind::Child || state->nativeGone ||
        (!state->parent && !state->owner))
        return false;
    onCloseRequest(window);
    return true;
}

bool CNativeWindowSystem::deliverKey(uint32_t virtualKey, intptr_t keyData, const std::u16string& text,
                                     const InputState* modifiers) {
    return onKey(virtualKey, keyData, text, false, modifiers);
}

bool CNativeWindowSystem::onKey(uint32_t virtualKey, intptr_t keyData, const std::u16string& text, bool dead,
                                const InputState* modifiers) {
    const KeyboardHookProc procedure = m_hookProc;
    if (!procedure) return false;
    // Sets the key's modifiers for queryInputState, then runs the plain delivery below through a
    // second call without them. The old values are put back afterwards, since this key may have
    // arrived while another was being handled.
    if (modifiers) {
        const bool hadModifiers = m_keyHasModifiers;
        const InputState saved = m_keyModifiers;
        m_keyHasModifiers = true;
        m_keyModifiers = *modifiers;
        const bool taken = onKey(virtualKey, keyData, text, dead, nullptr);
        m_keyHasModifiers = hadModifiers;
        m_keyModifiers = saved;
        return taken;
    }
    // The key's text stays readable (translateKey) while the hook's target handles it; a key
    // delivered meanwhile puts it back afterwards.
    const bool wasActive = m_keyActive;
    const uint32_t savedVirtual = m_keyVirtual;
    const std::u16string savedText = m_keyText;
    const bool savedDead = m_keyDead;
    m_keyActive = true;
    m_keyVirtual = virtualKey;
    m_keyText = text;
    m_keyDead = dead;
    // A nonzero result means the hook took the key and it goes no further.
    const intptr_t result = procedure(0, uintptr_t(virtualKey), keyData);
    m_keyActive = wasActive;
    m_keyVirtual = savedVirtual;
    m_keyText = savedText;
    m_keyDead = savedDead;
    return result != 0;
}

// Gives the text of the key being delivered: its number of UTF-16 units, 0 for none, or -1 for a
// dead key. It works only inside the hook's call and only for that same key.
int CNativeWindowSystem::translateKey(uint32_t virtualKey, intptr_t keyData, char16_t out[8]) const {
    if (!m_keyActive || virtualKey != m_keyVirtual) return 0;
    if (m_keyDead) return -1;
    if (isKeyWithoutText(virtualKey)) return 0;
    // Longer text is cut to the 8 units that out holds; no terminator is written.
    const int count = int(std::min<size_t>(m_keyText.size(), 8));
    std::memcpy(out, m_keyText.data(), size_t(count) * sizeof(char16_t));
    return count;
}

// ---- Loop ---------------------------------------------------------------------------------------

void CNativeWindowSystem::postQuit(int exitCode) {
    CMessageLoop::postQuit(exitCode);
}

void CNativeWindowSystem::processInput() {
    nativeProcessInput();
    nativeFinishCopies();
}

} // namespace tml
