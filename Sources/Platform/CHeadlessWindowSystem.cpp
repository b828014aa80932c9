/*
 * Simulates a screen in memory: host windows, the windows inside or beside them, a pointer, keys
 * and a focus. m_stacking orders hosts and non-child windows from bottom to top; children have no
 * entry there and are found through m_native by their parent. Calls that inject input append to
 * m_input, and nativeProcessInput later works that queue off, updates the simulated state and
 * reports each event through the on... handlers. Painting copies surface pixels into a frame kept
 * for each window, which can be read back or saved as PNG.
 */
#include "Platform/CHeadlessWindowSystem.h"

#include "Platform/CMessageLoop.h"
#include "Platform/CSurface.h"
#include "Platform/CWindowRegistry.h"
#include "Platform/PngFile.h"

#include <algorithm>
#include <cstring>

namespace tml {

namespace {

// The common part of two rectangles, or a default one when they miss or only touch. The edges are
// added in 64 bits so that x + width cannot overflow. Columns 0 to 10 cut with 6 to 20 give x 6
// and width 4.
WindowRect cut(const WindowRect& a, const WindowRect& b) {
    const int64_t left = std::max(a.x, b.x);
    const int64_t top = std::max(a.y, b.y);
    const int64_t right = std::min(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
    const int64_t bottom = std::min(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
    if (right <= left || bottom <= top) return WindowRect{};
    return WindowRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

} // namespace

// Puts the first byte in the lowest bits whatever the machine's byte order: bytes 1, 2, 3, 4 give
// 0x04030201. A position outside the frame gives 0, just as a pixel of four zero bytes does.
uint32_t CHeadlessWindowSystem::Frame::pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

CHeadlessWindowSystem::CHeadlessWindowSystem() = default;

CHeadlessWindowSystem::~CHeadlessWindowSystem() {
    // Has to run in this destructor: the maps still exist here and virtual calls still reach this
    // class, neither of which holds in a base destructor.
    shutDown();
}

// Returns the code of a fault that is due for this step, or 0. A fault with after 2 lets two calls
// pass, hits the third and is then removed. Only the first entry for a step counts down, so
// several faults for one step take effect one after the other.
int CHeadlessWindowSystem::checkStep(int step) {
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->step != step) continue;
        if (it->after > 0) {
            --it->after;
            return 0;
        }
        const int code = it->code;
        m_faults.erase(it);
        return code;
    }
    return 0;
}

void CHeadlessWindowSystem::injectFault(Fault step, int code, int after) {
    // The fault is stored as a plain int, which checkStep compares with the step numbers.
    // Renumbering one side alone must therefore fail to compile.
    static_assert(
        int(Fault::InstallHook) == kStepInstallHook && int(Fault::RegisterClass) == kStepRegisterClass &&
        int(Fault::CreateWindow) == kStepCreateWindow && int(Fault::CreateSurface) == kStepCreateSurface &&
        int(Fault::Allocate) == kStepAllocate && int(Fault::Attach) == kStepAttach);
    m_faults.push_back(InjectedFault{int(step), code, after});
}

// ---- Host windows and stacking ------------------------------------------------------------------

NativeParentId CHeadlessWindowSystem::createHostWindow(int32_t width, int32_t height, int32_t x, int32_t y) {
    const NativeParentId id = ++m_lastHost;
    m_hosts[id] = HostWindow{WindowRect{x, y, width, height}};
    // The end of the list is the top, so a new host covers the older windows.
    m_stacking.push_back(Stacked{true, id});
    return id;
}

void CHeadlessWindowSystem::destroyHostWindow(NativeParentId host) {
    // An unknown or already destroyed host ends here, without a second round of notifications.
    if (!m_hosts.erase(host)) return;
    m_stacking.erase(std::remove(m_stacking.begin(), m_stacking.end(), Stacked{true, host}),
                     m_stacking.end());
    // The server destroys the windows inside it.
    std::vector<WindowHandle> children;
    // The handles are collected first because erasing from m_native inside this loop would
    // invalidate the iterator it stands on.
    for (const auto& [window, native] : m_native)
        if (native.info.kind == NativeWindowKind::Child && native.info.parent == host)
            children.push_back(window);
    for (WindowHandle window : children) {
        // The entry and the hover go before the notification, so the handler already finds the
        // window gone.
        m_native.erase(window);
        if (m_hover == window) m_hover = 0;
        onNativeDestroyed(window);
    }
}

void CHeadlessWindowSystem::showHostWindow(NativeParentId host, bool shown) {
    auto it = m_hosts.find(host);
    if (it == m_hosts.end()) return;
    // Hit tests see the new state at once; the windows hear of it at the next pump.
    it->second.shown = shown;
    Input input;
    input.kind = Input::HostShown;
    input.host = host;
    input.down = shown;
    m_input.push_back(input);
}

void CHeadlessWindowSystem::moveHostWindow(NativeParentId host, int32_t x, int32_t y) {
    auto it = m_hosts.find(host);
    if (it == m_hosts.end()) return;
    Input input;
    input.kind = Input::HostMoved;
    input.host = host;
    // The event carries the distance, not the new place, so it must be computed before the rect is
    // overwritten. A move from x 100 to 130 queues 30, and several moves before one pump queue
    // distances that add up.
    input.x = x - it->second.rect.x;
    input.y = y - it->second.rect.y;
    it->second.rect.x = x;
    it->second.rect.y = y;
    m_input.push_back(input);
}

void CHeadlessWindowSystem::setHostFrameExtents(NativeParentId host, int32_t left, int32_t top, int32_t right,
                                                int32_t bottom) {
    auto it = m_hosts.find(host);
    if (it == m_hosts.end()) return;
    // The order left, top, right, bottom is the one nativeHostFrame indexes by.
    const int32_t extents[4] = {left, top, right, bottom};
    std::copy(extents, extents + 4, it->second.extents);
}

bool CHeadlessWindowSystem::nativeHostFrame(NativeParentId host, WindowRect& frame) {
    auto it = m_hosts.find(host);
    if (it == m_hosts.end()) return false;
    const WindowRect& rect = it->second.rect;
    const int32_t* extents = it->second.extents;
    // The frame surrounds the host's rect. A host at 100, 100 of size 400 x 300 with extents 5,
    // 20, 5, 5 gets a frame at 95, 80 of size 410 x 325.
    frame = WindowRect{rect.x - extents[0], rect.y - extents[1], rect.width + extents[0] + extents[2],
                       rect.height + extents[1] + extents[3]};
    return true;
}

// Moves an entry to the end of the list, which is the top. An entry that is not listed is ignored,
// so raising a child window changes nothing.
void CHeadlessWindowSystem::moveToTop(const Stacked& entry) {
    auto it = std::find(m_stacking.begin(), m_stacking.end(), entry);
    if (it == m_stacking.end()) return;
    m_stacking.erase(it);
    m_stacking.push_back(entry);
}

void CHeadlessWindowSystem::raise(WindowHandle window) {
    moveToTop(Stacked{false, window});
}

void CHeadlessWindowSystem::raiseHost(NativeParentId host) {
    moveToTop(Stacked{true, host});
}

// Finds the screen position of a window's top left corner. A child's bounds are relative to its
// host, whose position is added; other windows hold screen coordinates already. When the host is
// missing, x and y have been written although the result is false.
bool CHeadlessWindowSystem::originOf(WindowHandle window, int32_t& x, int32_t& y) const {
    auto it = m_native.find(window);
    if (it == m_native.end()) return false;
    const WindowInfo& info = it->second.info;
    x = info.bounds.x;
    y = info.bounds.y;
    if (info.kind == NativeWindowKind::Child) {
        auto host = m_hosts.find(info.parent);
        if (host == m_hosts.end()) return false;
        x += host->second.rect.x;
        y += host->second.rect.y;
    }
    return true;
}

// Finds the topmost shown window at a screen point, or 0, by walking the stacking from its end.
WindowHandle CHeadlessWindowSystem::windowAt(int32_t x, int32_t y) const {
    auto contains = [&](WindowHandle window) {
        auto it = m_native.find(window);
        if (it == m_native.end() || !it->second.info.shown) return false;
        int32_t left = 0, top = 0;
        if (!originOf(window, left, top)) return false;
        return WindowRect{left, top, it->second.info.bounds.width, it->second.info.bounds.height}.contains(x,
                                                                                                           y);
    };
    for (auto entry = m_stacking.rbegin(); entry != m_stacking.rend(); ++entry) {
        if (!entry->isHost) {
            if (contains(entry->id)) return entry->id;
            continue;
        }
        // at() relies on each host entry in the stacking having its record; createHostWindow and
        // destroyHostWindow change both together.
        const HostWindow& host = m_hosts.at(entry->id);
        // This also takes the children of a hidden host out of the hit test, and the parts of a
        // child that reach beyond its host.
        if (!host.shown || !host.rect.contains(x, y)) continue;
        // The children of the host, the last made on top.
        for (auto it = m_native.rbegin(); it != m_native.rend(); ++it)
            if (it->second.info.kind == NativeWindowKind::Child && it->second.info.parent == entry->id &&
                contains(it->first))
                return it->first;
        // A shown host covers what lies under it even where it has no child, so the search must
        // not go on to lower entries.
        return 0;
    }
    return 0;
}

// Appends the windows under this one, nearest first. A child stands at its host's place, so its
// siblings are not listed. Hidden windows are included, unlike in windowAt.
void CHeadlessWindowSystem::nativeWindowsBelow(WindowHandle window, std::vector<WindowHandle>& below) {
    auto it = m_native.find(window);
    if (it == m_native.end()) return;
    const WindowInfo& info = it->second.info;
    const Stacked self =
        info.kind == NativeWindowKind::Child ? Stacked{true, info.parent} : Stacked{false, window};
    auto at = std::find(m_stacking.begin(), m_stacking.end(), self);
    if (at == m_stacking.end()) return;
    // A reverse iterator made from at refers to the entry before it, which leaves out the window
    // itself or its host. With A, a host and B stacked upwards, B gets the host's children and
    // then A.
    for (auto entry = std::make_reverse_iterator(at); entry != m_stacking.rend(); ++entry) {
        if (!entry->isHost) {
            below.push_back(entry->id);
            continue;
        }
        for (auto child = m_native.rbegin(); child != m_native.rend(); ++child)
            if (child->second.info.kind == NativeWindowKind::Child && child->second.info.parent == entry->id)
                below.push_back(child->first);
    }
}

// ---- Windows ------------------------------------------------------------------------------------

void CHeadlessWindowSystem::resizeFrame(Frame& frame, int32_t width, int32_t height) {
    // A negative size would turn into a huge one in the casts to size_t below.
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    // What stays inside keeps its place.
    const int32_t rows = std::min(height, frame.height);
    const int32_t columns = std::min(width, frame.width);
    // Rows are copied singly because their length differs between the two buffers. Going from 4 x
    // 2 to 3 x 5 keeps two rows of 12 bytes and leaves the other three rows zero.
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(pixels.data() + size_t(y) * size_t(width) * 4,
                    frame.pixels.data() + size_t(y) * size_t(frame.width) * 4, size_t(columns) * 4);
    frame.width = width;
    frame.height = height;
    frame.pixels.swap(pixels);
}

int CHeadlessWindowSystem::nativeCreateWindow(WindowHandle window, const NativeWindowParams& params) {
    // Checked before m_native[window] makes an entry, so a refused child leaves nothing behind.
    if (params.kind == NativeWindowKind::Child && !m_hosts.count(params.parent))
        return windowError::kBadWindow;
    Native& native = m_native[window];
    native.info.kind = params.kind;
    native.info.parent = params.parent;
    native.info.owner = params.owner;
    native.info.bounds = params.bounds;
    native.info.title = params.title;
    native.info.isTaskbar = params.isTaskbar;
    native.info.isNoFocus = params.isNoFocus;
    native.info.style = params.style;
    native.info.exStyle = params.exStyle;
    native.info.cursor = CWindowRegistry::classCursor(window);
    resizeFrame(native.frame, params.bounds.width, params.bounds.height);
    // A child is stacked through its host's entry; any other window gets its own, on top.
    if (params.kind != NativeWindowKind::Child) m_stacking.push_back(Stacked{false, window});
    return 0;
}

void CHeadlessWindowSystem::nativeDestroyWindow(WindowHandle window) {
    m_native.erase(window);
    // Removes nothing for a child, which has no entry here.
    m_stacking.erase(std::remove(m_stacking.begin(), m_stacking.end(), Stacked{false, window}),
                     m_stacking.end());
    if (m_hover == window) m_hover = 0;
    // Otherwise the remembered focus would still name a window that no longer exists.
    if (m_lastFocus == window) m_lastFocus = 0;
}

void CHeadlessWindowSystem::nativeShowWindow(WindowHandle window, bool show, bool activate) {
    auto it = m_native.find(window);
    if (it == m_native.end()) return;
    it->second.info.shown = show;
    // Hiding ends here, so activatedOnShow keeps telling how the window was last shown.
    if (!show) return;
    it->second.info.activatedOnShow = activate;
    if (activate) {
        if (it->second.info.kind != NativeWindowKind::Child) raise(window);
        // The focus comes last, when the shown flag and the stacking are already up to date.
        setFocus(window);
    }
}

void CHeadlessWindowSystem::nativeSetBounds(WindowHandle window, const WindowRect& bounds, bool move,
                                            bool size) {
    auto it = m_native.find(window);
    if (it == m_native.end()) return;
    WindowRect& current = it->second.info.bounds;
    // Place and size change independently: a pure move leaves the pixels alone, and a pure resize
    // ignores the position in bounds.
    if (move) {
        current.x = bounds.x;
        current.y = bounds.y;
    }
    if (size) {
        current.width = std::max(bounds.width, 0);
        current.height = std::max(bounds.height, 0);
        // The frame must keep the size of the bounds, because blitSurface clips to the frame.
        resizeFrame(it->second.frame, current.width, current.height);
    }
}

void CHeadlessWindowSystem::nativeSetTitle(WindowHandle window, const std::string& title) {
    auto it = m_native.find(window);
    if (it != m_native.end()) it->second.info.title = title;
}

bool CHeadlessWindowSystem::nativeWindowRect(WindowHandle window, WindowRect& screenRect) {
    int32_t x = 0, y = 0;
    if (!originOf(window, x, y)) return false;
    // originOf has found the window, so at() cannot throw here.
    const WindowRect& bounds = m_native.at(window).info.bounds;
    screenRect = WindowRect{x, y, bounds.width, bounds.height};
    return true;
}

bool CHeadlessWindowSystem::windowInfo(WindowHandle window, WindowInfo& info) const {
    auto it = m_native.find(window);
    if (it == m_native.end()) return false;
    info = it->second.info;
    return true;
}

const CHeadlessWindowSystem::Frame* CHeadlessWindowSystem::frame(WindowHandle window) const {
    auto it = m_native.find(window);
    // The pointer refers to the live frame: it shows later blits and resizes, and it dangles once
    // the window is destroyed.
    return it == m_native.end() ? nullptr : &it->second.frame;
}

bool CHeadlessWindowSystem::capturePng(WindowHandle window, const std::string& path) const {
    const Frame* shown = frame(window);
    // An unknown window or an empty frame gives false before a file is written.
    if (!shown || shown->width <= 0 || shown->height <= 0) return false;
    // Rows are packed without padding, so the stride is four bytes times the width.
    return pngFile::write(path, shown->width, shown->height, shown->pixels.data(), shown->width * 4) == 0;
}

void CHeadlessWindowSystem::blitSurface(const CSurface& surface, const CPaintTarget& target, int32_t x,
                                        int32_t y) {
    auto it = m_native.find(target.window);
    if (it == m_native.end()) return;
    Frame& frame = it->second.frame;
    // left and top are where the surface's first pixel falls in the window's frame; they may be
    // negative.
    const int32_t left = x + target.originX;
    const int32_t top = y + target.originY;
    // The copy below checks no bounds, so the area is cut to the frame first, and the parts handed
    // out must stay inside it.
    const WindowRect area = cut(WindowRect{left, top, surface.width(), surface.height()},
                                WindowRect{0, 0, frame.width, frame.height});
    target.forEachPart(area, [&](const WindowRect& part) {
        // Counts parts, not calls: a blit split into three parts adds 3.
        ++m_blitCount;
        m_copiedPixels += uint64_t(part.width) * uint64_t(part.height);
        // Rows and columns of the surface are counted from top and left. With left at -5, a part
        // that begins at frame column 0 reads from surface column 5.
        for (int32_t row = part.y; row < part.y + part.height; ++row)
            std::memcpy(frame.pixels.data() + (size_t(row) * size_t(frame.width) + size_t(part.x)) * 4,
                        surface.pixels() + int64_t(row - top) * surface.stride() + int64_t(part.x - left) * 4,
                        size_t(part.width) * 4);
    });
}

// ---- Pointer, keys and focus --------------------------------------------------------------------

bool CHeadlessWindowSystem::nativeCursorPos(int32_t& x, int32_t& y) {
    x = m_pointerX;
    y = m_pointerY;
    return true;
}

void CHeadlessWindowSystem::nativeSetCursorPos(int32_t x, int32_t y) {
    m_cursorLog.push_back("warp " + std::to_string(x) + " " + std::to_string(y));
    // The pointer is there at once; windows hear of it as a move at the next pump.
    m_pointerX = x;
    m_pointerY = y;
    movePointer(x, y);
}

void CHeadlessWindowSystem::nativeShowCursor(bool show) {
    m_cursorLog.push_back(show ? "show" : "hide");
}

void CHeadlessWindowSystem::nativeInputState(InputState& state) {
    state.alt = m_alt;
    state.ctrl = m_ctrl;
    state.shift = m_shift;
    state.buttonL = m_buttonL;
    state.buttonR = m_buttonR;
    state.buttonM = m_buttonM;
}

void CHeadlessWindowSystem::nativeSetFocus(WindowHandle window) {
    // There is no display to tell. The handle is kept so that an ActivateApp event can give the
    // focus back to this window.
    m_lastFocus = window;
}

uint32_t CHeadlessWindowSystem::modifierFlags() const {
    // Alt has no flag here; key events carry it through keyData::make instead.
    return (m_shift ? mouseKey::kShift : 0) | (m_ctrl ? mouseKey::kControl : 0);
}

uint64_t CHeadlessWindowSystem::now() const {
    // Button events are stamped with the current loop's clock, or with 0 when there is no loop.
    const CMessageLoop* loop = CMessageLoop::current();
    return loop ? loop->now() : 0;
}

void CHeadlessWindowSystem::movePointer(int32_t x, int32_t y) {
    Input input;
    input.kind = Input::Move;
    input.x = x;
    input.y = y;
    m_input.push_back(input);
}

void CHeadlessWindowSystem::press(MouseButton button) {
    Input input;
    input.kind = Input::Button;
    input.button = button;
    input.down = true;
    m_input.push_back(input);
}

void CHeadlessWindowSystem::release(MouseButton button) {
    Input input;
    input.kind = Input::Button;
    input.button = button;
    input.down = false;
    m_input.push_back(input);
}

void CHeadlessWindowSystem::wheel(int32_t notches) {
    Input input;
    input.kind = Input::Wheel;
    // The x field carries the notches, which the pump multiplies by kWheelDelta.
    input.x = notches;
    m_input.push_back(input);
}

void CHeadlessWindowSystem::key(uint32_t virtualKey, const std::u16string& text, bool down, bool dead) {
    Input input;
    input.kind = Input::Key;
    input.virtualKey = virtualKey;
    input.text = text;
    input.down = down;
    input.dead = dead;
    m_input.push_back(input);
}

void CHeadlessWindowSystem::setModifiers(bool shift, bool ctrl, bool alt) {
    Input input;
    input.kind = Input::Modifiers;
    input.shift = shift;
    input.ctrl = ctrl;
    input.alt = alt;
    m_input.push_back(input);
}

void CHeadlessWindowSystem::activateApp(bool active) {
    Input input;
    input.kind = Input::ActivateApp;
    // The down field carries the new state: true for active, false for inactive.
    input.down = active;
    m_input.push_back(input);
}

void CHeadlessWindowSystem::requestClose(WindowHandle window) {
    Input input;
    input.kind = Input::Close;
    // The handle is checked when the event is pumped, not here, since the window may be gone by
    // then.
    input.window = window;
    m_input.push_back(input);
}

void CHeadlessWindowSystem::nativeProcessInput() {
    // Input injected by the procedures themselves waits for the next pump.
    std::deque<Input> input;
    // A handler that keeps injecting input therefore cannot keep this loop running. A pump nested
    // in a handler sees only the newer events, ahead of those still left in this batch.
    input.swap(m_input);
    while (!input.empty()) {
        // A copy, because pop_front destroys the queued element.
        const Input event = input.front();
        input.pop_front();
        switch (event.kind) {
        case Input::Move: {
            // Only the last of several adjacent moves counts: after 10, 20 and 30 only 30 is
            // hit-tested, and windows passed on the way hear nothing. A button or key event
            // between two moves keeps both.
            if (!input.empty() && input.front().kind == Input::Move) break; // merged into the next
            m_pointerX = event.x;
            m_pointerY = event.y;
            const WindowHandle hit = windowAt(event.x, event.y);
            if (hit != m_hover) {
                const WindowHandle left = m_hover;
                // Set before the leave is reported, so the handler does not run with the old
                // hover. The hover follows the window under the pointer even while another one
                // holds the capture.
                m_hover = hit;
                if (left) onPointerLeave(left);
            }
            // A capturing window gets the moves wherever the pointer is, so its coordinates can be
            // negative or lie beyond its size.
            const WindowHandle target = captureWindow() ? captureWindow() : hit;
            int32_t x = 0, y = 0;
            // Looked up after the leave handler has run: if that destroyed the target, originOf
            // fails and the move is dropped.
            if (target && originOf(target, x, y))
                onPointerMove(target, event.x - x, event.y - y, modifierFlags());
            break;
        }
        case Input::Button: {
            // The button state changes before the handler runs, so nativeInputState already
            // answers with the new state inside it.
            if (event.button == MouseButton::Left) m_buttonL = event.down;
            if (event.button == MouseButton::Right) m_buttonR = event.down;
            if (event.button == MouseButton::Middle) m_buttonM = event.down;
            // The event has no position of its own and goes to where the last pumped move or
            // cursor warp left the pointer.
            const WindowHandle target = captureWindow() ? captureWindow() : windowAt(m_pointerX, m_pointerY);
            int32_t x = 0, y = 0;
            if (target && originOf(target, x, y))
                onButton(target, event.button, event.down, m_pointerX - x, m_pointerY - y, now(),
                         modifierFlags());
            break;
        }
        case Input::Wheel: {
            // The wheel is reported in screen coordinates, unlike moves and buttons, so the
            // window's origin is not needed.
            const WindowHandle target = captureWindow() ? captureWindow() : windowAt(m_pointerX, m_pointerY);
            if (target)
                onWheel(target, event.x * windowMessage::kWheelDelta, m_pointerX, m_pointerY,
                        modifierFlags());
            break;
        }
        case Input::Key: {
            auto held = std::find(m_keysDown.begin(), m_keysDown.end(), event.virtualKey);
            // A second down without an up between is a repeat: in down, down, up the middle event
            // is reported as repeated. An up without a down is still passed on.
            const bool repeated = event.down && held != m_keysDown.end();
            // push_back may invalidate held; the next line uses it only for a key going up, when
            // nothing was pushed.
            if (event.down && !repeated) m_keysDown.push_back(event.virtualKey);
            if (!event.down && held != m_keysDown.end()) m_keysDown.erase(held);
            // The modifiers change before the key data is made, so pressing Alt already carries
            // the Alt state and releasing it no longer does.
            if (event.virtualKey == virtualKey::kShift) m_shift = event.down;
            if (event.virtualKey == virtualKey::kControl) m_ctrl = event.down;
            if (event.virtualKey == virtualKey::kAlt) m_alt = event.down;
            // Keys reach the window that holds the focus, as on a display.
            if (focusWindow())
                onWindowKey(focusWindow(), event.virtualKey, keyData::make(0, m_alt, repeated, !event.down),
                            event.text, event.dead);
            break;
        }
        case Input::Modifiers:
            // Sets the flags only: no window gets a key event, and m_keysDown stays as it is.
            m_shift = event.shift;
            m_ctrl = event.ctrl;
            m_alt = event.alt;
            break;
        case Input::ActivateApp:
            if (!event.down) {
                // Remembered before the loss is reported, for the branch below. If no window has
                // the focus, the earlier handle stays.
                if (focusWindow()) m_lastFocus = focusWindow();
                onFocusChange(0);
            } else if (m_lastFocus && isNativeWindow(m_lastFocus)) {
                // Reached only if the remembered window still exists; it may have been destroyed
                // while the application was inactive.
                onFocusChange(m_lastFocus);
            }
            break;
        case Input::Close:
            // The window may have gone between requestClose and this pump; then the request is
            // dropped.
            if (isNativeWindow(event.window)) onCloseRequest(event.window);
            break;
        case Input::HostShown:
            onHostShown(event.host, event.down);
            break;
        case Input::HostMoved:
            // x and y are the distance moved, as moveHostWindow queued it, not a position.
            onHostMoved(event.host, event.x, event.y);
            break;
        }
    }
}

} // namespace tml
