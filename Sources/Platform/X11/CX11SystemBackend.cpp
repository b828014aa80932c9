/*
 * Shares text with other X11 clients through one hidden window. setClipboardText claims the
 * selection and fills m_owner and m_text; from then on handleEvent passes requests to
 * answerRequest and writeTarget, or drops the text when the selection is lost. getClipboardText
 * goes the other way: it sends a conversion, blocks in waitForAnswer and lets readAnswer decode
 * the property. Both start with ensureWindow, which makes the window on first use and again after
 * release.
 */
#include "Platform/X11/CX11SystemBackend.h"

#include "Platform/MonotonicClock.h"
#include "Platform/X11/CX11WindowSystem.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>
#include <poll.h>

namespace tml {

namespace x11selection {

// The property of the hidden window that conversions are asked into.
constexpr const char* kPropertyName = "TML_CLIPBOARD";
// The longest answer read back, in 32-bit units of the property request (64 MiB).
constexpr long kMaxReadUnits = 16L * 1024 * 1024;

// UTF-8 to Latin-1: characters above U+00FF, and bytes that are not UTF-8, become "?".
std::string latin1Of(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t length = text.size();
    for (size_t i = 0; i < length;) {
        const auto lead = uint8_t(text[i]);
        const int extra = lead < 0x80             ? 0
                          : (lead & 0xE0) == 0xC0 ? 1
                          : (lead & 0xF0) == 0xE0 ? 2
                          : (lead & 0xF8) == 0xF0 ? 3
                                                  : -1;
        // A byte that cannot lead a sequence, or a sequence that would run past the end, costs one
        // "?" and one byte. A lone C3 at the end has extra 1, so i + 1 reaches length; for ASCII
        // the added 1 keeps the test from firing.
        if (extra < 0 || i + size_t(extra) >= length + (extra == 0 ? 1 : 0)) {
            out.push_back('?');
            ++i;
            continue;
        }
        // The shift keeps the lead's payload bits: 1F, 0F or 07 for one, two or three following
        // bytes. C3 A9 gives 3, then 3 << 6 | 29 = E9, one Latin-1 byte.
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (next & 0x3F);
        }
        // After a bad sequence only the lead is skipped, so the byte that broke it is read again:
        // C3 41 becomes "?A". A valid E2 82 AC is skipped whole and gives a single "?".
        i += valid ? size_t(extra) + 1 : 1;
        out.push_back(valid && code <= 0xFF ? char(code) : '?');
    }
    return out;
}

std::string utf8OfLatin1(const unsigned char* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// What the answer to our conversion looks like: a SelectionNotify for the hidden window, sent after
// the server had our request.
struct AnswerMatch {
    Window window;
    Atom selection;
    unsigned long serial;
};

// Xlib calls this with the display locked, so it must only look at the event and make no Xlib
// call.
Bool isConversionAnswer(Display*, XEvent* event, XPointer argument) {
    const auto* match = reinterpret_cast<const AnswerMatch*>(argument);
    return event->type == SelectionNotify && event->xselection.requestor == match->window &&
           event->xselection.selection == match->selection && event->xany.serial >= match->serial;
}

} // namespace x11selection

using namespace x11selection;

CX11SystemBackend::CX11SystemBackend(CX11WindowSystem& system)
    : m_system(system), m_thread(std::this_thread::get_id()) {}

CX11SystemBackend::~CX11SystemBackend() {
    uninstall();
    release();
}

void CX11SystemBackend::install() {
    if (m_installed) return;
    // Has to be read before the install: afterwards current() would be this backend, and
    // showErrorWindow would forward to itself without end.
    m_before = &CSystemBackend::current();
    m_replaced = CSystemBackend::install(this);
    m_installed = true;
}

void CX11SystemBackend::uninstall() {
    if (!m_installed) return;
    m_installed = false;
    CSystemBackend* current = CSystemBackend::install(m_replaced);
    if (current != this) CSystemBackend::install(current);
}

void CX11SystemBackend::release() {
    if (m_window && m_system.usable()) {
        Display* display = m_system.m_display;
        const Atom clipboard = m_system.atom("CLIPBOARD");
        // Only while it is still ours: the selection may have gone to another client whose clear
        // has not been pumped yet.
        if (m_owner && XGetSelectionOwner(display, clipboard) == m_window)
            XSetSelectionOwner(display, clipboard, None, CurrentTime);
        XDestroyWindow(display, m_window);
        XFlush(display);
    }
    m_window = 0;
    m_owner = false;
    std::string().swap(m_text);
}

void CX11SystemBackend::showErrorWindow(const std::string& title, const std::string& apology,
                                        const std::string& details) {
    if (m_before) m_before->showErrorWindow(title, apology, details);
}

void CX11SystemBackend::openUrl(const std::string& url) {
    if (onOwnThread()) (void)m_launcher.open(url);
}

bool CX11SystemBackend::ensureWindow() {
    if (!m_system.openDisplay()) return false;
    if (m_window) return true;
    XSetWindowAttributes attributes{};
    m_system.beginTrap();
    const Window window = XCreateWindow(m_system.m_display, m_system.m_root, -10, -10, 1, 1, 0, 0, InputOnly,
                                        CopyFromParent, 0, &attributes);
    // XCreateWindow returns an id before the server has accepted it; endTrap waits for the
    // verdict, so a refused id never reaches m_window.
    if (m_system.endTrap() != 0) return false;
    m_window = window;
    return m_window != 0;
}

// Both limits count 4-byte units, and 7 of them are the 28 header bytes: a limit of 65535 units
// leaves 65528 * 4 = 262112 bytes. The cap at INT_MAX fits XChangeProperty's int count.
size_t CX11SystemBackend::maxTransferBytes() const {
    if (!m_system.usable()) return 0;
    long units = XExtendedMaxRequestSize(m_system.m_display);
    if (units <= 0) units = XMaxRequestSize(m_system.m_display);
    // A ChangeProperty request has 24 bytes before its data, and a big request 4 more.
    const long bytes = (units - 7) * 4;
    return bytes > 0 ? size_t(std::min<long>(bytes, INT_MAX)) : 0;
}

bool CX11SystemBackend::setClipboardText(const std::string& text) {
    if (!onOwnThread() || !ensureWindow()) return false;
    Display* display = m_system.m_display;
    const Atom clipboard = m_system.atom("CLIPBOARD");
    // Read after the atom lookup, which may send a request of its own, so that this is exactly the
    // claim's serial.
    m_ownedFrom = NextRequest(display);
    XSetSelectionOwner(display, clipboard, m_window, CurrentTime);
    m_owner = m_system.usable() && XGetSelectionOwner(display, clipboard) == m_window;
    if (m_owner)
        m_text = text;
    else
        std::string().swap(m_text);
    return m_owner;
}

bool CX11SystemBackend::getClipboardText(std::string& text) {
    if (!onOwnThread() || !ensureWindow()) return false;
    // Asking the server while we own the selection would time out: the request would come back to
    // this connection, and waitForAnswer leaves it queued instead of answering it.
    if (m_owner) {
        text = m_text;
        return true;
    }
    Display* display = m_system.m_display;
    const Atom property = m_system.atom(kPropertyName);
    const unsigned long serial = NextRequest(display);
    XConvertSelection(display, m_system.atom("CLIPBOARD"), m_system.atom("UTF8_STRING"), property, m_window,
                      CurrentTime);
    XFlush(display);
    XEvent answer;
    if (!waitForAnswer(serial, answer)) return false;
    // A refusal names no property; an answer elsewhere is not ours to read.
    if (answer.xselection.property != property) return false;
    return readAnswer(property, text);
}

bool CX11SystemBackend::waitForAnswer(unsigned long serial, XEvent& answer) {
    Display* display = m_system.m_display;
    AnswerMatch match{m_window, m_system.atom("CLIPBOARD"), serial};
    const int64_t deadline = monotonicMilliseconds() + kConversionTimeoutMs;
    // The queue is checked before each poll, because Xlib may already have read the answer off the
    // socket, where poll would no longer see it.
    for (;;) {
        // Reads what the server sent and takes the answer alone out of the queue.
        if (XCheckIfEvent(display, &answer, &isConversionAnswer, reinterpret_cast<XPointer>(&match)))
            return true;
        if (!m_system.usable()) return false;
        // Recomputed each round, so that unrelated events cannot stretch the wait: one that wakes
        // poll after 120 ms leaves 380 of the 500. A poll that times out gets one more look at the
        // queue.
        const int64_t left = deadline - monotonicMilliseconds();
        if (left <= 0) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        if (poll(&connection, 1, int(left)) < 0 && errno != EINTR) return false;
    }
}

bool CX11SystemBackend::readAnswer(unsigned long property, std::string& text) {
    Display* display = m_system.m_display;
    const Atom incremental = m_system.atom("INCR");
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, m_window, property, 0, kMaxReadUnits, False,
                                          AnyPropertyType, &type, &format, &count, &after, &data);
    bool read = false;
    // Only a complete byte string counts: a nonzero after means that the property holds more than
    // was read, and a cut text is never returned. On false, text stays as the caller passed it.
    if (status == Success && format == 8 && after == 0 && (data || count == 0)) {
        if (type == m_system.atom("UTF8_STRING")) {
            text.assign(reinterpret_cast<const char*>(data), count);
            read = true;
        } else if (type == XA_STRING) {
            text = utf8OfLatin1(data, count);
            read = true;
        }
    }
    if (data) XFree(data);
    // An answer in parts would start with the deletion: it is left alone.
    if (status == Success && type != incremental) XDeleteProperty(display, m_window, property);
    XFlush(display);
    return read;
}

bool CX11SystemBackend::handleEvent(XEvent& event) {
    if (!m_window || event.xany.window != m_window) return false;
    switch (event.type) {
    case SelectionRequest:
        answerRequest(event);
        return true;
    case SelectionClear:
        // Another client took the selection after we did.
        if (event.xselectionclear.selection == m_system.atom("CLIPBOARD") &&
            event.xany.serial >= m_ownedFrom) {
            // Say we claimed at request 40, lost the selection and claimed again at 55: a clear
            // with serial 48 belongs to the first claim and must not drop the new text.
            m_owner = false;
            std::string().swap(m_text);
        }
        return true;
    case SelectionNotify:
        // The answer to a conversion that timed out.
        return true;
    default:
        return false;
    }
}

void CX11SystemBackend::answerRequest(XEvent& event) {
    const XSelectionRequestEvent& request = event.xselectionrequest;
    if (request.requestor == None || !m_system.usable()) return;
    Display* display = m_system.m_display;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // A refusal until writeTarget has succeeded: the requestor waits for a reply, so one goes out
    // for unknown targets and lost ownership too.
    reply.xselection.property = None;
    // Clients of the old conventions name no property: the target's name is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    // The requestor's window may be gone: its errors are ours to drop, not to log.
    m_system.beginTrap();
    if (m_owner && request.owner == m_window && request.selection == m_system.atom("CLIPBOARD") &&
        property != None && writeTarget(request.requestor, property, request.target))
        reply.xselection.property = property;
    // Sent after the property is written, because the requestor reads it on this event. The trap
    // stays open until here, and endTrap syncs, so errors from both requests fall inside it.
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    m_system.endTrap();
}

bool CX11SystemBackend::writeTarget(unsigned long requestor, unsigned long property, unsigned long target) {
    Display* display = m_system.m_display;
    const Atom utf8 = m_system.atom("UTF8_STRING");
    const Atom targets = m_system.atom("TARGETS");
    const Atom textTarget = m_system.atom("TEXT");
    if (target == targets) {
        const Atom offered[] = {targets, utf8, XA_STRING, textTarget};
        XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), int(std::size(offered)));
        return true;
    }
    std::string latin1;
    // Points at m_text unless a conversion is needed; latin1 is declared outside the branch so
    // that it lives until XChangeProperty has used it.
    const std::string* bytes = &m_text;
    Atom type = utf8;
    if (target == XA_STRING) {
        latin1 = latin1Of(m_text);
        bytes = &latin1;
        type = XA_STRING;
    } else if (target != utf8 && target != textTarget) {
        return false;
    }
    // More than one request can carry would have to go in parts: refused instead.
    if (bytes->size() > maxTransferBytes()) return false;
    // The limit checked above never exceeds INT_MAX, so the cast keeps the size. An empty text is
    // written as an empty property and still counts as an answer.
    XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes->data()), int(bytes->size()));
    return true;
}

} // namespace tml
