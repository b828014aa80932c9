#include "HostEditor.h"

#include "HostEffect.h"
#include "HostLatencyLedger.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orlanhost {

namespace {

using Clock = std::chrono::steady_clock;

// The threshold knob's centre in the editor's main window at interface scale 1.0 (the window is
// 690 units wide).
constexpr double kKnobX = 120.0, kKnobY = 86.0, kEditorWidth = 690.0;

// How long the host waits at most for the editor to show what a check looks for. The editor is
// late under the sanitizers and later still under memcheck, the more so on a machine busy with
// other work: under memcheck on two cores shared with eight busy processes the longest wait was
// about 1 s. The deadline leaves ten times that, and a check that passes ends its wait as soon as
// its condition holds; an editor that shows nothing at all fails its handful of waits well within
// the test's time-out.
constexpr std::chrono::milliseconds kDeadline{10000};
// How long the host goes on, once what it waited for has happened, before it checks that nothing
// more happened (a second edit gesture, another window, a hidden window shown again).
constexpr int kSettleMs = 300;

int openDescriptors() {
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

double threadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Every window below root on the display, root excluded.
int windowCount(Display* display, Window root) {
    Window parent = 0, rootReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return 0;
    int total = int(count);
    for (unsigned int i = 0; i < count; ++i) total += windowCount(display, children[i]);
    if (children) XFree(children);
    return total;
}

std::vector<Window> childrenOf(Display* display, Window window) {
    Window parent = 0, root = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree(display, window, &root, &parent, &children, &count))
        found.assign(children, children + count);
    if (children) XFree(children);
    return found;
}

// The buttons of the main window that open windows of their own (Presets, Routing, Setup): their
// centres at interface scale 1.0.
struct WindowButton {
    double x, y;
};
constexpr WindowButton kWindowButtons[] = {{450.0, 15.0}, {501.0, 15.0}, {549.0, 15.0}};
constexpr WindowButton kSetupButton = kWindowButtons[2];
// The Setup dialog's size and the centres of the buttons of its Oversampling row, Min-Phase and
// Lin-Phase, at interface scale 1.0.
constexpr double kSetupWidth = 400.0, kSetupHeight = 232.0;
constexpr WindowButton kPhaseButtons[] = {{219.5, 88.0}, {294.5, 88.0}};

int viewableCount(Display* display, const std::vector<Window>& windows) {
    int count = 0;
    for (Window window : windows) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) ++count;
    }
    return count;
}

class EditorHost;
std::vector<Window> openEditorWindows(Display* display, Window root, Window window, EditorHost& host,
                                      double scale);

class EditorHost {
public:
    EditorHost(Display* display, HostEffect& effect, const HostOptions& options)
        : m_display(display), m_effect(effect), m_options(options) {}

    int failures = 0;

    void check(bool ok, const std::string& what) {
        std::printf("  %-66s %s\n", what.c_str(), ok ? "ok" : "FAILED");
        if (!ok) ++failures;
    }

    // Lets the editor run for ms: the tone through the effect every block's time, and idle calls at
    // the idle rate (or, without them, another request of this thread every 20 ms).
    void run(int ms) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            const Clock::time_point now = Clock::now();
            if (now >= m_nextBlock) {
                processBlock();
                m_nextBlock = now + std::chrono::microseconds(int64_t(1e6 * kBlock / 44100.0));
            }
            if (m_options.idleHz > 0.0) {
                if (now >= m_nextIdle) {
                    const double start = threadCpuSeconds();
                    const Clock::time_point called = Clock::now();
                    m_effect.dispatch(tml::effEditIdle);
                    editorCpuSeconds += threadCpuSeconds() - start;
                    idleWallSeconds += std::chrono::duration<double>(Clock::now() - called).count();
                    ++idleCalls;
                    m_nextIdle = now + std::chrono::microseconds(int64_t(1e6 / m_options.idleHz));
                }
            } else if (now >= m_nextOther) {
                const double start = threadCpuSeconds();
                m_effect.dispatch(tml::effGetProgram);
                editorCpuSeconds += threadCpuSeconds() - start;
                m_nextOther = now + std::chrono::milliseconds(20);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Runs the editor (see run) until the condition holds, asking it every 2 ms, or until the
    // deadline has passed; the condition's last answer.
    bool runUntil(const std::function<bool()>& condition) {
        const Clock::time_point start = Clock::now(), end = start + kDeadline;
        for (;;) {
            run(2);
            const bool holds = condition();
            const Clock::time_point now = Clock::now();
            if (holds || now > end) {
                longestWaitMs =
                    std::max(longestWaitMs, std::chrono::duration<double, std::milli>(now - start).count());
                return holds;
            }
        }
    }

    int idleCalls = 0;
    static constexpr int kBlock = 512;
    // Called after each block the host plays.
    std::function<void()> afterBlock;
    // The longest of runUntil's waits.
    double longestWaitMs = 0.0;

    // The thread's CPU time spent processing audio.
    double audioCpuSeconds = 0.0;
    // The thread's CPU time spent inside the editor's calls (idle, or the other requests).
    double editorCpuSeconds = 0.0;
    // The time the idle calls took (waits for the display server included).
    double idleWallSeconds = 0.0;

private:
    void processBlock() {
        const double start = threadCpuSeconds();
        if (m_in.channels.empty()) {
            const int channels = m_effect.effect()->numInputs;
            m_in.sampleRate = 44100.0;
            m_in.channels.assign(size_t(channels), std::vector<double>(kBlock * 64, 0.0));
            for (size_t c = 0; c < m_in.channels.size() && c < 2; ++c)
                for (size_t n = 0; n < m_in.channels[c].size(); ++n)
                    m_in.channels[c][n] =
                        0.5 * std::sin(2.0 * M_PI * 220.0 * double(n) / 44100.0) *
                        (0.5 + 0.5 * std::sin(2.0 * M_PI * double(n) / double(kBlock * 64)));
        }
        m_effect.process(m_in, m_offset, kBlock, m_out);
        m_offset = (m_offset + kBlock) % (kBlock * 64);
        audioCpuSeconds += threadCpuSeconds() - start;
        if (afterBlock) afterBlock();
    }

    Display* m_display;
    HostEffect& m_effect;
    const HostOptions& m_options;
    Audio m_in, m_out;
    size_t m_offset = 0;
    Clock::time_point m_nextBlock{}, m_nextIdle{}, m_nextOther{};
};

// The screen position of a point of a window (units at interface scale 1.0).
void screenPoint(Display* display, Window root, Window window, const WindowButton& point, double scale,
                 int& x, int& y) {
    Window unused = 0;
    XTranslateCoordinates(display, window, root, int(point.x * scale), int(point.y * scale), &x, &y, &unused);
}

// A hand's press with XTest at a point of a window: the pointer moves there, the editor runs, the
// button goes down and the editor runs heldMs. Gives the point's screen position.
void pressAt(Display* display, Window root, Window window, const WindowButton& point, double scale,
             EditorHost& host, int heldMs, int& x, int& y) {
    screenPoint(display, root, window, point, scale, x, y);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
    host.run(100);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    host.run(heldMs);
}

// A click as a hand makes it: a press and, 50 ms later, the release.
void clickAt(Display* display, Window root, Window window, const WindowButton& button, double scale,
             EditorHost& host) {
    int x = 0, y = 0;
    pressAt(display, root, window, button, scale, host, 50, x, y);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

// Clicks each window button with XTest, each once the window of the click before has appeared, and
// gives back the top levels that appeared, viewable.
std::vector<Window> openEditorWindows(Display* display, Window root, Window window, EditorHost& host,
                                      double scale) {
    const std::vector<Window> before = childrenOf(display, root);
    auto appeared = [&] {
        std::vector<Window> opened;
        for (Window top : childrenOf(display, root))
            if (std::find(before.begin(), before.end(), top) == before.end() &&
                viewableCount(display, {top}) == 1)
                opened.push_back(top);
        return opened;
    };
    for (size_t clicked = 1; clicked <= std::size(kWindowButtons); ++clicked) {
        clickAt(display, root, window, kWindowButtons[clicked - 1], scale, host);
        host.runUntil([&] { return appeared().size() >= clicked; });
    }
    // A click that opened more than its own window shows in the count.
    host.run(kSettleMs);
    return appeared();
}

// Two clicks at once, on first and then on second: the hand is quicker than the host's next block.
void quickClicks(Display* display, Window root, Window window, const WindowButton& first,
                 const WindowButton& second, double scale) {
    for (const WindowButton& button : {first, second}) {
        int x = 0, y = 0;
        screenPoint(display, root, window, button, scale, x, y);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    XFlush(display);
}

// The filter mode switched in the open editor's Setup dialog, which the Setup button opens first.
void switchInSetup(Display* display, Window root, Window window, double scale, EditorHost& host,
                   LatencyLedger& ledger, int startMode, int switches, FilterModeSwitches& result) {
    const std::vector<Window> before = childrenOf(display, root);
    clickAt(display, root, window, kSetupButton, scale, host);
    Window dialog = 0;
    host.runUntil([&] {
        for (Window top : childrenOf(display, root)) {
            XWindowAttributes attributes{};
            if (std::find(before.begin(), before.end(), top) == before.end() &&
                XGetWindowAttributes(display, top, &attributes) && attributes.map_state == IsViewable &&
                std::abs(attributes.width - kSetupWidth * scale) <= 1.0 &&
                std::abs(attributes.height - kSetupHeight * scale) <= 1.0)
                dialog = top;
        }
        return dialog != 0;
    });
    if (!dialog) {
        result.error = "the Setup button opens no window of the Setup dialog's size";
        result.exitCode = 1;
        return;
    }
    // Until a mode's delay has been heard, its switch is done once the delay differs from the other
    // mode's.
    auto heard = [&](int mode) {
        return result.delays[mode] >= 0 ? ledger.known() == result.delays[mode]
                                        : ledger.known() != result.delays[1 - mode];
    };
    int mode = startMode;
    result.delays[mode] = ledger.known();
    for (int k = 0; k < switches; ++k) {
        if (k % 3 == 2) {
            quickClicks(display, root, dialog, kPhaseButtons[1 - mode], kPhaseButtons[mode], scale);
            result.switches += 2;
            host.run(kSettleMs);
            if (!host.runUntil([&] { return heard(mode); })) ++result.unsettled;
            continue;
        }
        mode = 1 - mode;
        clickAt(display, root, dialog, kPhaseButtons[mode], scale, host);
        ++result.switches;
        if (!host.runUntil([&] { return heard(mode); })) ++result.unsettled;
        if (result.delays[mode] < 0) result.delays[mode] = ledger.known();
    }
    result.endMode = mode;
}

} // namespace

FilterModeSwitches switchFilterModes(HostEffect& effect, const HostOptions& options, int startMode,
                                     int switches) {
    FilterModeSwitches result;
    result.endMode = startMode;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        result.exitCode = kNoDisplay;
        result.error = "no X display";
        return result;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    tml::ERect* rect = nullptr;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        result.exitCode = 2;
        result.error = "the X display has no XTest extension";
    } else if (effect.dispatch(tml::effEditGetRect, 0, 0, &rect), !rect) {
        result.exitCode = 1;
        result.error = "effEditGetRect gives no rectangle";
    }
    if (result.exitCode != 0) {
        XCloseDisplay(display);
        return result;
    }
    const Window root = DefaultRootWindow(display);
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    const double scale = double(width) / kEditorWidth;
    Window window =
        XCreateSimpleWindow(display, root, 0, 0, unsigned(std::max(width, 1)), unsigned(std::max(height, 1)),
                            0, BlackPixel(display, 0), BlackPixel(display, 0));
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event; XWindowEvent(display, window, StructureNotifyMask, &event), event.type != MapNotify;) {
    }

    // Every block the host plays goes through the ledger, with the notices it sent.
    LatencyLedger ledger;
    ledger.resumed(effect.effect()->initialDelay);
    EditorHost host(display, effect, options);
    int notices = effect.record().ioChanged;
    host.afterBlock = [&] {
        const int now = effect.record().ioChanged;
        ledger.block(now - notices, effect.record().ioChangedDelay, effect.effect()->initialDelay);
        notices = now;
    };
    if (effect.dispatch(tml::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(window))) != 1) {
        result.exitCode = 1;
        result.error = "effEditOpen answers no editor";
    } else {
        switchInSetup(display, root, window, scale, host, ledger, startMode, switches, result);
        effect.dispatch(tml::effEditClose);
    }

    // The host resumes the effect, as after a reconnection, and plays on.
    effect.suspend();
    effect.resume();
    result.resumedDelay = effect.effect()->initialDelay;
    ledger.resumed(result.resumedDelay);
    const int beforeResume = effect.record().ioChanged;
    notices = beforeResume;
    host.run(kSettleMs);
    result.noticesAfterResume = effect.record().ioChanged - beforeResume;
    result.blocks = ledger.blocks();
    result.changes = ledger.changes();
    result.mismatches = ledger.mismatches();
    result.firstMismatch = ledger.firstMismatch();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return result;
}

int runEditor(HostLibrary& library, const HostOptions& options) {
    const PluginMain entry = library.entry();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "orlan-host: --editor needs an X display (DISPLAY); skipped\n");
        return kNoDisplay;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "orlan-host: the X display has no XTest extension\n");
        XCloseDisplay(display);
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    int result = 1;
    {
        auto made = HostEffect::create(entry, hostSettingsOf(options), 44100.0, 512);
        if (!made) {
            std::printf("%s: the library gives no effect\n", options.library.c_str());
            XCloseDisplay(display);
            return 1;
        }
        HostEffect& effect = *made;
        effect.resume();
        EditorHost host(display, effect, options);
        std::printf("%s: the editor, %d cycle(s), %g idle calls per second\n", options.library.c_str(),
                    options.cycles, options.idleHz);
        host.check((effect.effect()->flags & tml::effFlagsHasEditor) != 0, "the effect declares an editor");
        tml::ERect* rect = nullptr;
        effect.dispatch(tml::effEditGetRect, 0, 0, &rect);
        host.check(rect != nullptr, "effEditGetRect gives the editor's rectangle");
        const int width = rect ? rect->right - rect->left : 0, height = rect ? rect->bottom - rect->top : 0;
        const double scale = double(width) / kEditorWidth;
        // The host's window.
        Window window = XCreateSimpleWindow(display, root, 0, 0, unsigned(std::max(width, 1)),
                                            unsigned(std::max(height, 1)), 0, BlackPixel(display, 0),
                                            BlackPixel(display, 0));
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        for (XEvent event;
             XWindowEvent(display, window, StructureNotifyMask, &event), event.type != MapNotify;) {
        }
        XSync(display, False);
        const int descriptors = openDescriptors();
        const int windows = windowCount(display, root);
        long residentAfterFirst = 0;
        int laterChildren = 0;
        double uiCpuPercent = 0.0, editorCpuPercent = 0.0, steadySeconds = 0.0;
        double firstOpenMs = 0.0, laterOpenMs = 0.0;
        // Each later open's wall and thread CPU time, and the idle calls' share with the main window
        // alone (the last of several cycles).
        std::vector<double> laterWallMs, laterCpuMs;
        double aloneEditorPercent = -1.0, aloneIdleMs = 0.0;
        const Clock::time_point wallStart = Clock::now();
        std::vector<Window> editorWindows;
        for (int cycle = 0; cycle < options.cycles && rect; ++cycle) {
            const bool first = cycle == 0;
            const double beforeCpu = threadCpuSeconds();
            const Clock::time_point before = Clock::now();
            const intptr_t opened =
                effect.dispatch(tml::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(window)));
            const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
            (first ? firstOpenMs : laterOpenMs) = std::max(first ? firstOpenMs : laterOpenMs, openMs);
            if (!first) {
                laterWallMs.push_back(openMs);
                laterCpuMs.push_back(1000.0 * (threadCpuSeconds() - beforeCpu));
            }
            if (opened != 1) {
                host.check(false, "effEditOpen answers 1 (cycle " + std::to_string(cycle + 1) + ")");
                break;
            }
            XSync(display, False);
            const std::vector<Window> children = childrenOf(display, window);
            XWindowAttributes attributes{};
            const bool child =
                children.size() == 1 && XGetWindowAttributes(display, children[0], &attributes);
            if (first) {
                host.check(child && attributes.map_state == IsViewable && attributes.width == width &&
                               attributes.height == height,
                           "a mapped child window of " + std::to_string(width) + " x " +
                               std::to_string(height) + " appears");
                // Drawn: the child's pixels are not all the background's.
                auto drawn = [&] {
                    bool differs = false;
                    if (XImage* image = XGetImage(display, children[0], 0, 0, unsigned(width),
                                                  unsigned(height), AllPlanes, ZPixmap)) {
                        const unsigned long corner = XGetPixel(image, 0, 0);
                        for (int y = 0; y < height && !differs; y += 2)
                            for (int x = 0; x < width && !differs; x += 2)
                                differs = XGetPixel(image, x, y) != corner;
                        XDestroyImage(image);
                    }
                    return differs;
                };
                host.check(child && host.runUntil(drawn), "the editor is drawn");
                // A drag on the threshold knob, 60 units up.
                int threshold = -1;
                for (int i = 0; i < effect.paramCount() && threshold < 0; ++i)
                    if (effect.paramName(i).find("Thresh") != std::string::npos) threshold = i;
                const float value = threshold >= 0 ? effect.getParam(threshold) : 0.0f;
                const int begins = effect.record().beginEdit, ends = effect.record().endEdit;
                int x = 0, y = 0;
                pressAt(display, root, window, {kKnobX, kKnobY}, scale, host, 100, x, y);
                for (int step = 1; step <= 6; ++step) {
                    XTestFakeMotionEvent(display, -1, x, y - int(10 * step * scale), CurrentTime);
                    XFlush(display);
                    host.run(50);
                }
                XTestFakeButtonEvent(display, 1, False, CurrentTime);
                XFlush(display);
                // The release ends the gesture; once it has, a second gesture has its time to show.
                if (threshold >= 0)
                    host.runUntil([&] {
                        return effect.getParam(threshold) > value && effect.record().endEdit != ends;
                    });
                host.run(kSettleMs);
                host.check(threshold >= 0 && effect.getParam(threshold) > value,
                           "a drag on the threshold knob raises the threshold");
                host.check(effect.record().beginEdit == begins + 1 && effect.record().endEdit == ends + 1,
                           "the drag is one edit gesture (begin and end edit)");
                editorWindows = openEditorWindows(display, root, window, host, scale);
                host.check(editorWindows.size() == std::size(kWindowButtons),
                           "each of Presets, Routing and Setup opens a top level of its own");
                const int count = int(editorWindows.size());
                int inside = 0, transient = 0;
                const int screenWidth = DisplayWidth(display, DefaultScreen(display));
                const int screenHeight = DisplayHeight(display, DefaultScreen(display));
                auto placed = [&] {
                    inside = transient = 0;
                    for (Window top : editorWindows) {
                        XWindowAttributes attributes{};
                        if (XGetWindowAttributes(display, top, &attributes) && attributes.x >= 0 &&
                            attributes.y >= 0 && attributes.x + attributes.width <= screenWidth &&
                            attributes.y + attributes.height <= screenHeight)
                            ++inside;
                        Window above = 0;
                        if (XGetTransientForHint(display, top, &above) && above == window) ++transient;
                    }
                    return inside == count && transient == count;
                };
                if (count > 0) host.runUntil(placed);
                host.check(count > 0 && inside == count, "they lie inside the screen");
                host.check(count > 0 && transient == count, "they are transient for the host's window");
                // The host hides its window without closing the editor, then shows it again. Once
                // every window is hidden, one shown again while the host's window is still unmapped
                // has its time to show.
                XUnmapWindow(display, window);
                XFlush(display);
                auto hidden = [&] { return viewableCount(display, editorWindows) == 0; };
                const bool gone = count > 0 && host.runUntil(hidden);
                if (gone) host.run(kSettleMs);
                host.check(gone && hidden(), "none stays viewable while the host's window is unmapped");
                XMapWindow(display, window);
                XFlush(display);
                host.check(count > 0 &&
                               host.runUntil([&] { return viewableCount(display, editorWindows) == count; }),
                           "they come back when it is mapped again");
                // The editor left alone with the meters moving: the user-interface work's share of
                // this thread's time (the audio processing on it subtracted).
                const double cpu = threadCpuSeconds(), audio = host.audioCpuSeconds;
                const double editor = host.editorCpuSeconds;
                const Clock::time_point start = Clock::now();
                host.run(int(1000 * options.seconds));
                const double wall = std::chrono::duration<double>(Clock::now() - start).count();
                uiCpuPercent = 100.0 * ((threadCpuSeconds() - cpu) - (host.audioCpuSeconds - audio)) / wall;
                editorCpuPercent = 100.0 * (host.editorCpuSeconds - editor) / wall;
                steadySeconds = wall;
            } else if (cycle + 1 == options.cycles) {
                laterChildren += child ? 1 : 0;
                // The main window alone, meters moving: the idle calls' share of this thread.
                const double editor = host.editorCpuSeconds, idleWall = host.idleWallSeconds;
                const int calls = host.idleCalls;
                const Clock::time_point start = Clock::now();
                host.run(int(1000 * options.seconds));
                const double wall = std::chrono::duration<double>(Clock::now() - start).count();
                aloneEditorPercent = 100.0 * (host.editorCpuSeconds - editor) / wall;
                if (host.idleCalls > calls)
                    aloneIdleMs = 1000.0 * (host.idleWallSeconds - idleWall) / (host.idleCalls - calls);
            } else {
                laterChildren += child ? 1 : 0;
                host.run(20);
            }
            effect.dispatch(tml::effEditClose);
            XSync(display, False);
            if (first || cycle + 1 == options.cycles)
                host.check(childrenOf(display, window).empty(),
                           "closing leaves no child window (cycle " + std::to_string(cycle + 1) + ")");
            if (first && !editorWindows.empty()) {
                int left = 0;
                for (Window top : childrenOf(display, root))
                    left += std::find(editorWindows.begin(), editorWindows.end(), top) != editorWindows.end();
                host.check(left == 0, "closing the editor takes the windows it opened");
            }
            if (first) residentAfterFirst = residentKiB();
        }
        const double wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart).count();
        XSync(display, False);
        if (options.cycles > 1)
            host.check(laterChildren == options.cycles - 1, "every later open shows its child window");
        // The library may keep its display connection for the next open, until it is unloaded.
        host.check(openDescriptors() <= descriptors + 1,
                   "the open descriptors are back to their start, but for one kept connection");
        host.check(windowCount(display, root) == windows, "the display's windows are back to their start");
        host.check(XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) == None,
                   "the library does not own the clipboard");
        std::printf("  effEditOpen to the first frame: %.1f ms (first open)", firstOpenMs);
        if (options.cycles > 1) std::printf(", at most %.1f ms afterwards", laterOpenMs);
        std::printf(
            "\n  %d idle calls sent in %.1f s; the user-interface work over %.1f s with the meters moving: "
            "%.1f %% of one core (%.1f %% inside the editor's calls, %.1f %% the host's own 1 ms loop)\n",
            host.idleCalls, wallSeconds, steadySeconds, uiCpuPercent, editorCpuPercent,
            uiCpuPercent - editorCpuPercent);
        std::printf("  the longest wait for the editor: %.0f ms (the deadline %lld ms)\n", host.longestWaitMs,
                    static_cast<long long>(kDeadline.count()));
        if (host.idleCalls > 0)
            std::printf("  an idle call takes %.2f ms on average\n",
                        1000.0 * host.idleWallSeconds / host.idleCalls);
        if (!laterWallMs.empty()) {
            // Smallest, median and largest.
            auto spread = [](std::vector<double> values) {
                std::sort(values.begin(), values.end());
                char text[96];
                std::snprintf(text, sizeof(text), "%.1f / %.1f / %.1f ms", values.front(),
                              values[values.size() / 2], values.back());
                return std::string(text);
            };
            std::printf("  later opens (%zu), smallest / median / largest: wall %s, thread CPU %s\n",
                        laterWallMs.size(), spread(laterWallMs).c_str(), spread(laterCpuMs).c_str());
        }
        if (aloneEditorPercent >= 0.0)
            std::printf("  the last open, main window alone, meters moving: %.2f %% of one core inside the "
                        "editor's calls, an idle call %.2f ms on average\n",
                        aloneEditorPercent, aloneIdleMs);
        std::printf("  resident memory: %ld KiB after the first cycle, %ld KiB after the last\n",
                    residentAfterFirst, residentKiB());
        XDestroyWindow(display, window);
        XSync(display, False);
        made.reset();
        host.check(library.unload() && library.isGone(), "the library unloads");
        host.check(openDescriptors() == descriptors,
                   "after the unload the open descriptors are back to their start");
        result = host.failures == 0 ? 0 : 1;
    }
    XCloseDisplay(display);
    return result;
}

} // namespace orlanhost
