#pragma once
// A window manager of the test's own, for the cases that need one whose pace the test sets: it frames
// every top level that is mapped and does what a framed window asks (a move, a resize) only when the
// test lets it, in the order asked, reporting each as window managers do (a synthetic ConfigureNotify
// in root coordinates, which the client cannot tell from a move of the manager's own). So a case can
// leave many requests outstanding at once, report them late, merge them (do only the last, report
// only that), repeat a report after a later one, or move a window as the user does with the manager
// (an Alt+drag). It runs on a connection of its own and only when the test pumps it (process).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>

namespace tml::x11test {

class LateWindowManager {
public:
    LateWindowManager() = default;
    LateWindowManager(const LateWindowManager&) = delete;
    LateWindowManager& operator=(const LateWindowManager&) = delete;
    ~LateWindowManager() { stop(); }

    // Takes the root's redirection; false when the display cannot be opened or another window
    // manager has it. Windows mapped before are left alone.
    bool start() {
        m_display = XOpenDisplay(nullptr);
        if (!m_display) return false;
        m_root = DefaultRootWindow(m_display);
        s_refused = false;
        {
            const Quiet quiet(m_display);
            XSelectInput(m_display, m_root, SubstructureRedirectMask | SubstructureNotifyMask);
        }
        if (s_refused) {
            XCloseDisplay(m_display);
            m_display = nullptr;
            return false;
        }
        m_wmState = XInternAtom(m_display, "WM_STATE", False);
        return true;
    }

    void stop() {
        if (!m_display) return;
        {
            // The frames go; their clients go back to the root, as a manager that ends leaves them.
            const Quiet quiet(m_display);
            for (const auto& [client, frame] : m_frames) {
                XReparentWindow(m_display, client, m_root, frame.x, frame.y);
                XDestroyWindow(m_display, frame.window);
            }
            m_frames.clear();
        }
        XCloseDisplay(m_display);
        m_display = nullptr;
    }

    // Handles what arrived: frames the top levels that ask to be mapped, queues the configure
    // requests of framed ones, does those of other windows at once, and follows the clients that
    // unmap or go.
    void process() {
        if (!m_display) return;
        const Quiet quiet(m_display);
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            handle(event);
        }
    }

    // Does the oldest count requests waiting (all of them with -1), reporting each; with
    // repeatEarlier, the report of the window's place before each follows it again, as a stale
    // copy. How many it did.
    int deliver(int count = -1, bool repeatEarlier = false) {
        if (!m_display) return 0;
        const Quiet quiet(m_display);
        int done = 0;
        while (!m_requests.empty() && (count < 0 || done < count)) {
            const Request request = m_requests.front();
            m_requests.pop_front();
            auto it = m_frames.find(request.client);
            if (it == m_frames.end()) continue;
            const Frame before = it->second;
            apply(request);
            if (repeatEarlier) report(request.client, before.x, before.y, before.width, before.height);
            ++done;
        }
        return done;
    }

    // Does only the newest request waiting of each window and reports only that one.
    void deliverMerged() {
        if (!m_display) return;
        const Quiet quiet(m_display);
        std::map<Window, Request> newest;
        for (const Request& request : m_requests) newest[request.client] = merged(newest, request);
        m_requests.clear();
        for (const auto& [client, request] : newest) apply(request);
    }

    // Sends the window's client the report of a place again, without moving it (a report that comes
    // once more after later ones).
    void reportAgain(Window client, int x, int y) {
        auto it = m_frames.find(client);
        if (it == m_frames.end()) return;
        const Quiet quiet(m_display);
        report(client, x, y, it->second.width, it->second.height);
    }

    // Moves a framed window on the manager's own, as the user does with an Alt+drag, and reports it.
    void moveAsUser(Window client, int x, int y) {
        auto it = m_frames.find(client);
        if (it == m_frames.end()) return;
        Request request;
        request.client = client;
        request.mask = CWX | CWY;
        request.x = x;
        request.y = y;
        const Quiet quiet(m_display);
        apply(request);
    }

    // Writes the window's WM_STATE (NormalState, IconicState).
    void setState(Window client, long state) {
        if (!m_display) return;
        const Quiet quiet(m_display);
        writeState(client, state);
    }

    // From now on a window asked to go mostly off the screen stops where a quarter of it still
    // shows, as openbox keeps it: the manager's own answer to the request, reported as any other.
    void keepOnScreen(bool keep) { m_keepOnScreen = keep; }

    bool isFramed(Window client) const { return m_frames.count(client) != 0; }
    size_t waiting() const { return m_requests.size(); }
    // The configure requests of framed windows received since the start.
    uint64_t requestsSeen() const { return m_requestsSeen; }

private:
    struct Request {
        Window client = 0;
        unsigned long mask = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    struct Frame {
        Window window = 0;
        int x = 0;
        int y = 0;
        int width = 1;
        int height = 1;
    };

    // While the manager talks to the server, the errors of its requests (a client that went before
    // the manager heard of it) are ignored, and a refused redirection is noted; the handler before
    // is back afterwards. Every request is answered before it is.
    class Quiet {
    public:
        explicit Quiet(Display* display) : m_display(display), m_previous(XSetErrorHandler(&onError)) {}
        ~Quiet() {
            XSync(m_display, False);
            XSetErrorHandler(m_previous);
        }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        static int onError(Display*, XErrorEvent* event) {
            if (event->error_code == BadAccess) s_refused = true;
            return 0;
        }
        Display* m_display;
        XErrorHandler m_previous;
    };

    // The request with the fields a request before it set and it does not.
    static Request merged(const std::map<Window, Request>& before, const Request& request) {
        auto it = before.find(request.client);
        if (it == before.end()) return request;
        Request out = it->second;
        if (request.mask & CWX) out.x = request.x;
        if (request.mask & CWY) out.y = request.y;
        if (request.mask & CWWidth) out.width = request.width;
        if (request.mask & CWHeight) out.height = request.height;
        out.mask |= request.mask;
        return out;
    }

    void handle(XEvent& event) {
        switch (event.type) {
        case MapRequest:
            manage(event.xmaprequest.window);
            break;
        case ConfigureRequest: {
            const XConfigureRequestEvent& c = event.xconfigurerequest;
            if (m_frames.count(c.window)) {
                ++m_requestsSeen;
                Request request;
                request.client = c.window;
                request.mask = c.value_mask & (CWX | CWY | CWWidth | CWHeight);
                request.x = c.x;
                request.y = c.y;
                request.width = c.width;
                request.height = c.height;
                if (request.mask) m_requests.push_back(request);
                break;
            }
            XWindowChanges changes{};
            changes.x = c.x;
            changes.y = c.y;
            changes.width = c.width;
            changes.height = c.height;
            changes.border_width = c.border_width;
            changes.sibling = c.above;
            changes.stack_mode = c.detail;
            XConfigureWindow(m_display, c.window, unsigned(c.value_mask), &changes);
            break;
        }
        case UnmapNotify:
            // A client that hides itself takes its frame with it.
            if (auto it = m_frames.find(event.xunmap.window);
                it != m_frames.end() && event.xunmap.event == it->second.window)
                XUnmapWindow(m_display, it->second.window);
            break;
        case DestroyNotify:
            if (auto it = m_frames.find(event.xdestroywindow.window); it != m_frames.end()) {
                XDestroyWindow(m_display, it->second.window);
                m_frames.erase(it);
                m_requests.erase(
                    std::remove_if(m_requests.begin(), m_requests.end(),
                                   [&](const Request& r) { return r.client == event.xdestroywindow.window; }),
                    m_requests.end());
            }
            break;
        default:
            break;
        }
    }

    // Frames a client at its place (the first time), shows both and tells the client where it is.
    void manage(Window client) {
        auto it = m_frames.find(client);
        if (it == m_frames.end()) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(m_display, client, &attributes)) return;
            Frame frame;
            frame.x = attributes.x;
            frame.y = attributes.y;
            frame.width = std::max(attributes.width, 1);
            frame.height = std::max(attributes.height, 1);
            frame.window = XCreateSimpleWindow(m_display, m_root, frame.x, frame.y, unsigned(frame.width),
                                               unsigned(frame.height), 0, 0, 0);
            XSelectInput(m_display, frame.window, SubstructureRedirectMask | SubstructureNotifyMask);
            XAddToSaveSet(m_display, client);
            XReparentWindow(m_display, client, frame.window, 0, 0);
            it = m_frames.emplace(client, frame).first;
        }
        XMapWindow(m_display, client);
        XMapRaised(m_display, it->second.window);
        writeState(client, NormalState);
        report(client, it->second.x, it->second.y, it->second.width, it->second.height);
    }

    // Moves and sizes the frame and the client as asked, and reports it.
    void apply(const Request& request) {
        auto it = m_frames.find(request.client);
        if (it == m_frames.end()) return;
        Frame& frame = it->second;
        if (request.mask & CWX) frame.x = request.x;
        if (request.mask & CWY) frame.y = request.y;
        if (request.mask & CWWidth) frame.width = std::max(request.width, 1);
        if (request.mask & CWHeight) frame.height = std::max(request.height, 1);
        if (m_keepOnScreen) {
            const int screenWidth = DisplayWidth(m_display, DefaultScreen(m_display));
            const int screenHeight = DisplayHeight(m_display, DefaultScreen(m_display));
            frame.x = std::clamp(frame.x, -frame.width * 3 / 4, screenWidth - frame.width / 4);
            frame.y = std::clamp(frame.y, -frame.height * 3 / 4, screenHeight - frame.height / 4);
        }
        XMoveResizeWindow(m_display, frame.window, frame.x, frame.y, unsigned(frame.width),
                          unsigned(frame.height));
        XResizeWindow(m_display, request.client, unsigned(frame.width), unsigned(frame.height));
        report(request.client, frame.x, frame.y, frame.width, frame.height);
    }

    void writeState(Window client, long state) {
        const long data[2] = {state, None};
        XChangeProperty(m_display, client, m_wmState, m_wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data), 2);
    }

    void report(Window client, int x, int y, int width, int height) {
        XEvent event{};
        event.xconfigure.type = ConfigureNotify;
        event.xconfigure.event = client;
        event.xconfigure.window = client;
        event.xconfigure.x = x;
        event.xconfigure.y = y;
        event.xconfigure.width = width;
        event.xconfigure.height = height;
        event.xconfigure.above = None;
        event.xconfigure.override_redirect = False;
        XSendEvent(m_display, client, False, StructureNotifyMask, &event);
    }

    static inline bool s_refused = false;
    Display* m_display = nullptr;
    Window m_root = 0;
    Atom m_wmState = 0;
    std::map<Window, Frame> m_frames;
    std::deque<Request> m_requests;
    uint64_t m_requestsSeen = 0;
    bool m_keepOnScreen = false;
};

} // namespace tml::x11test
