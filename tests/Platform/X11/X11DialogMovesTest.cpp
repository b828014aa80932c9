// A dialog's moves on the display server while the window manager takes its time (the late window
// manager of X11LateWindowManager.h frames the dialog and does what it asks only when the case lets
// it): many moves outstanding at once, their reports coming late one by one, merged into the last,
// or each repeated after the next, the host's window moving meanwhile. Whatever the pace, a dialog
// dragged quickly by its title ends where the pointer's movement on the screen put it (held back by
// the work area only at the release) and then rests. A move the window manager makes on its own is
// the user's only while the dialog is in its normal state. And a drag whose release never reaches
// the editor, because the host hid its window in the middle of it, ends there: afterwards nothing
// follows the pointer that passes with the button up, and the next press reaches the view under it.
// The same holds for a drag whose release another client took while it held the pointer: the
// editor's next move or press, whose button state says the button is up, ends it.
#include "X11LateWindowManager.h"
#include "X11WindowLayerTestSupport.h"

#include "UI/WindowInputTestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace tml::x11dialogmovestest {

using namespace tml::x11windowlayertest;
using tml::windowinputtest::inputRows;
using tml::windowinputtest::journal;
using tml::windowinputtest::journalOf;
using x11test::Place;
using x11test::rootPlace;
using x11test::viewable;

class X11DialogMovesTest : public X11WindowLayerTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), windowLayerRows(), inputRows()};
    }
    void SetUp() override {
        X11WindowLayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        journal.clear();
        main = openWindow(ui, "input-main", "main", {{"width", "300"}, {"height", "200"}});
        ASSERT_NE(main, nullptr);
    }
    void TearDown() override {
        X11WindowLayerTest::TearDown();
        manager.stop();
    }

    struct Dialog {
        CWindowRenderer* renderer = nullptr;
        Window xid = 0;
    };
    // A draggable dialog of 240 x 160 at (x, y), shown there.
    Dialog openDialog(const char* name, int x, int y) {
        const std::string left = std::to_string(x), top = std::to_string(y);
        CView* root = openWindow(
            main, "drag-dialog", name,
            {{"width", "240"}, {"height", "160"}, {"window-x", left.c_str()}, {"window-y", top.c_str()}});
        Dialog dialog;
        dialog.renderer = root ? find<CWindowRenderer>(root, "window-renderer") : nullptr;
        if (!dialog.renderer || !dialog.renderer->isWindowCreated()) return dialog;
        dialog.xid = x11->xidOf(dialog.renderer->nativeWindow());
        const bool shown = pumpBothUntil([&] {
            manager.deliver();
            return viewable(hostDisplay, dialog.xid) && rootPlace(hostDisplay, dialog.xid) == Place(x, y);
        });
        if (!shown) dialog.xid = 0;
        return dialog;
    }

    // One round: the editor's pump, its requests on the server, then the window manager's pump.
    void pumpBoth() {
        XSync(hostDisplay, False);
        pumpX11();
        XSync(x11->display(), False);
        manager.process();
    }
    // Rounds until the condition holds, at most x11test::kLongestWait.
    bool pumpBothUntil(const std::function<bool()>& condition) {
        return pumpUntil([&] {
            XSync(x11->display(), False);
            manager.process();
            return condition();
        });
    }
    // The window manager does each request waiting one per round (what catchUp does each round),
    // until none has come for 20 rounds; false when the requests never stop coming.
    bool drain(const std::function<void()>& catchUp) {
        int quiet = 0;
        return pumpBothUntil([&] {
            const size_t waiting = manager.waiting();
            catchUp();
            quiet = waiting == 0 ? quiet + 1 : 0;
            return quiet >= 20;
        });
    }

    // The pointer pressed at from and moved to to in steps, each step pumped and followed by what
    // the window manager does meanwhile (with the step's number); the button stays down.
    void pressAndMove(Place from, Place to, int steps, const std::function<void(int)>& meanwhile) {
        movePointer(from.first, from.second);
        pumpBoth();
        button(true);
        pumpBoth();
        for (int step = 1; step <= steps; ++step) {
            movePointer(from.first + (to.first - from.first) * step / steps,
                        from.second + (to.second - from.second) * step / steps);
            pumpBoth();
            meanwhile(step);
        }
    }
    // The same, and let go.
    void drag(Place from, Place to, int steps, const std::function<void(int)>& meanwhile) {
        pressAndMove(from, to, steps, meanwhile);
        button(false);
        pumpBoth();
    }
    // A recording view "knob" of 80 x 40 at 20, 20 in the editor's window, shown (knobAt: the place
    // on the screen of the knob's point 20, 20), and a dialog at x, y.
    void showKnobAndDialog(int x, int y, Place& knobAt, Dialog& dialog) {
        auto* knob = addView<tml::windowinputtest::TInputView>(main, "knob", {}, "test:input-view");
        auto* renderer = find<CWindowRenderer>(main, "window-renderer");
        ASSERT_TRUE(knob && renderer);
        place(knob, 20, 20, 80, 40);
        layOut(main);
        ASSERT_TRUE(pumpBothUntil([&] { return x11->isWindowShown(renderer->nativeWindow()); }));
        knobAt = Place(int(renderer->actualX()) + 40, int(renderer->actualY()) + 40);
        dialog = openDialog("dialog", x, y);
        ASSERT_NE(dialog.xid, 0u);
    }
    // With the pointer on the knob's point 20, 20: a press, a move of 4 px to the right and a
    // release; the journal of the presses and releases once a release has reached a view (or the
    // longest wait is over).
    std::string clickAndMoveOnKnob(Place knobAt) {
        button(true);
        pumpBoth();
        movePointer(knobAt.first + 4, knobAt.second);
        pumpBoth();
        button(false);
        pumpBothUntil([&] { return journalOf({"mouse-release"}) != ""; });
        return pointerJournal({"mouse-press", "mouse-release", "mouse-cancel"});
    }
    // A place of a 240 x 160 dialog brought inside the screen, as the work area of a display without
    // a desktop's panels is.
    Place insideScreen(Place place) const {
        const int width = DisplayWidth(hostDisplay, DefaultScreen(hostDisplay));
        const int height = DisplayHeight(hostDisplay, DefaultScreen(hostDisplay));
        return {std::clamp(place.first, 0, width - 240), std::clamp(place.second, 0, height - 160)};
    }

    // The journal of the events named, without the double click flags of the presses.
    static std::string pointerJournal(std::initializer_list<const char*> events) {
        std::string text = journalOf(events);
        for (size_t at; (at = text.find(" is-double-click=")) != std::string::npos;)
            text.erase(at, std::strlen(" is-double-click=0"));
        return text;
    }

    x11test::LateWindowManager manager;
    CView* main = nullptr;
};

TEST_F(X11DialogMovesTest, AQuickTitleDragEndsUnderThePointerAndTheDialogRestsHoweverLateTheReportsCome) {
    ASSERT_TRUE(manager.start()) << "another window manager runs on the display";
    const Dialog dialog = openDialog("dialog", 600, 450);
    ASSERT_NE(dialog.xid, 0u);
    ASSERT_TRUE(manager.isFramed(dialog.xid));

    enum class Pace { OneByOne, EachRepeated, Merged, HostMoves, KeptOnScreenBehindTheDrag };
    struct Case {
        const char* what;
        int dx, dy;
        Pace pace;
    };
    const Case cases[] = {
        {"reports one by one, long after the release", 120, -60, Pace::OneByOne},
        {"each report repeated after the next one", -90, 45, Pace::EachRepeated},
        {"the reports merged into the last one", 60, 90, Pace::Merged},
        {"the host's window moving while the moves wait", -60, -30, Pace::HostMoves},
        {"down past the screen's bottom edge", 0, 480, Pace::OneByOne},
        // From the bottom edge, sideways and further down: the window manager's answers to the last
        // moves are places it chose, and the first of them come while the drag ends.
        {"past that edge again, the window manager keeping a part on the screen ten moves behind", 60, 150,
         Pace::KeptOnScreenBehindTheDrag},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Place start = rootPlace(hostDisplay, dialog.xid);
        const uint64_t before = manager.requestsSeen();
        // On the dialog's title line, in 60 steps of a pump each: every step asks for a place.
        const Place press(start.first + 100, start.second + 8);
        const bool behind = c.pace == Pace::KeptOnScreenBehindTheDrag;
        manager.keepOnScreen(behind);
        drag(press, Place(press.first + c.dx, press.second + c.dy), 60, [&](int step) {
            if (behind && step > 10) manager.deliver(1);
        });
        ASSERT_GE(manager.requestsSeen() - before, 50u) << "the moves did not wait for the window manager";
        ASSERT_GE(manager.waiting(), 10u);

        Place expected = insideScreen(Place(start.first + c.dx, start.second + c.dy));
        int done = 0;
        const bool rested = drain([&] {
            switch (c.pace) {
            case Pace::OneByOne:
            case Pace::KeptOnScreenBehindTheDrag:
                done += manager.deliver(1);
                break;
            case Pace::EachRepeated:
                done += manager.deliver(1, true);
                break;
            case Pace::Merged:
                if (done++ == 0) manager.deliverMerged();
                manager.deliver(1);
                break;
            case Pace::HostMoves:
                if (done == 10) {
                    const Place host = rootPlace(hostDisplay, hostTop);
                    XMoveWindow(hostDisplay, hostTop, host.first + 30, host.second + 20);
                    expected = insideScreen(Place(expected.first + 30, expected.second + 20));
                }
                done += manager.deliver(1);
                break;
            }
        });
        ASSERT_TRUE(rested) << "the dialog went on asking for places: " << manager.requestsSeen() - before
                            << " requests, now at " << rootPlace(hostDisplay, dialog.xid).first << ", "
                            << rootPlace(hostDisplay, dialog.xid).second;
        EXPECT_EQ(rootPlace(hostDisplay, dialog.xid), expected)
            << "at " << rootPlace(hostDisplay, dialog.xid).first << ", "
            << rootPlace(hostDisplay, dialog.xid).second;
        EXPECT_EQ(dialog.renderer->actualX(), expected.first);
        EXPECT_EQ(dialog.renderer->actualY(), expected.second);
        // At rest: nothing more is asked while the reports go on coming (each repeated).
        const uint64_t seen = manager.requestsSeen();
        for (int round = 0; round < 40; ++round) {
            pumpBoth();
            manager.reportAgain(dialog.xid, expected.first, expected.second);
            manager.deliver();
        }
        EXPECT_EQ(manager.requestsSeen(), seen);
        EXPECT_EQ(rootPlace(hostDisplay, dialog.xid), expected);
    }
}

// openbox reports the places of a dialog it minimises with the host's window while it animates the
// minimise; a window manager's move of a dialog that is not in its normal state is no move of the
// user's, and the dialog goes on following the host's window from where the editor put it.
TEST_F(X11DialogMovesTest, AMoveOfTheWindowManagersIsTheUsersOnlyWhileTheDialogIsInItsNormalState) {
    ASSERT_TRUE(manager.start()) << "another window manager runs on the display";
    const Dialog normal = openDialog("normal", 600, 450);
    const Dialog iconic = openDialog("iconic", 600, 700);
    ASSERT_TRUE(normal.xid && iconic.xid);

    manager.moveAsUser(normal.xid, 200, 150);
    manager.setState(iconic.xid, IconicState);
    manager.moveAsUser(iconic.xid, 900, 150);
    ASSERT_TRUE(pumpBothUntil([&] {
        return rootPlace(hostDisplay, normal.xid) == Place(200, 150) &&
               rootPlace(hostDisplay, iconic.xid) == Place(900, 150) && normal.renderer->actualX() == 200;
    }));
    manager.setState(iconic.xid, NormalState);
    pumpBoth();

    const Place host = rootPlace(hostDisplay, hostTop);
    XMoveWindow(hostDisplay, hostTop, host.first + 10, host.second + 10);
    EXPECT_TRUE(pumpBothUntil([&] {
        manager.deliver();
        return rootPlace(hostDisplay, normal.xid) == Place(210, 160) &&
               rootPlace(hostDisplay, iconic.xid) == Place(610, 710);
    })) << "the user's dialog at "
        << rootPlace(hostDisplay, normal.xid).first << ", " << rootPlace(hostDisplay, normal.xid).second
        << ", the minimised one at " << rootPlace(hostDisplay, iconic.xid).first << ", "
        << rootPlace(hostDisplay, iconic.xid).second;
}

// A host hides its window and shows it again; the window manager lets the hidden window go to the
// place its frame had and frames it again at its old place as it comes back (openbox, with Ardour's
// toggle of a plug-in's window). The dialog comes back with the window: first asked to the place
// that follows the hidden window, and at once to the place that follows it back, before the first
// move's reports (one for the move, one for the raise) have come. Whatever the reports say about
// the first place, the dialog is where it was asked to go last, and a drag moves it from there.
TEST_F(X11DialogMovesTest, ADialogBackWithTheHostsWindowIsDraggedFromWhereItWasAskedToGoLast) {
    const Dialog dialog = openDialog("dialog", 600, 450);
    ASSERT_NE(dialog.xid, 0u);
    const Place host = rootPlace(hostDisplay, hostTop);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        XUnmapWindow(hostDisplay, hostTop);
        ASSERT_TRUE(pumpBothUntil([&] { return !viewable(hostDisplay, dialog.xid); }));
        XMoveWindow(hostDisplay, hostTop, host.first - 1, host.second - 22);
        XRaiseWindow(hostDisplay,
                     hostTop); // back above the dialog: the dialog's raise reports its place again
        ASSERT_TRUE(pumpBothUntil(
            [&] { return rootPlace(hostDisplay, hostTop) == Place(host.first - 1, host.second - 22); }));
        pumpBoth();
        XMapWindow(hostDisplay, hostTop);
        XMoveWindow(hostDisplay, hostTop, host.first, host.second);
        ASSERT_TRUE(pumpBothUntil([&] {
            return viewable(hostDisplay, dialog.xid) && rootPlace(hostDisplay, dialog.xid) == Place(600, 450);
        })) << "at "
            << rootPlace(hostDisplay, dialog.xid).first << ", " << rootPlace(hostDisplay, dialog.xid).second;

        const Place press(700, 458);
        drag(press, Place(press.first + 50, press.second + 30), 10, [](int) {});
        EXPECT_TRUE(pumpBothUntil([&] { return rootPlace(hostDisplay, dialog.xid) == Place(650, 480); }))
            << "at " << rootPlace(hostDisplay, dialog.xid).first << ", "
            << rootPlace(hostDisplay, dialog.xid).second;
        drag(Place(750, 488), press, 10, [](int) {});
        ASSERT_TRUE(pumpBothUntil([&] { return rootPlace(hostDisplay, dialog.xid) == Place(600, 450); }));
    }
}

// The host hides its window in the middle of a drag (a host's shortcut, a minimise): the grab goes
// with the window, and the user lets go over another program's window. The drag ends as the window
// hides, as a release there would end it (a dialog dragged past the screen's edge comes back
// inside); when the host's window is back, the pointer passing with the button up moves nothing, and
// the next press reaches the view under it.
TEST_F(X11DialogMovesTest, ADragWhoseReleaseNeverReachesTheEditorEndsAsTheHostHidesItsWindow) {
    Place knobAt;
    Dialog dialog;
    ASSERT_NO_FATAL_FAILURE(showKnobAndDialog(980, 300, knobAt, dialog));

    // The first drag takes the dialog past the screen's right edge; the work area brings it back
    // inside when the drag ends. The second drags a view of the editor.
    const Place rests = insideScreen(Place(1130, 330));
    struct Case {
        const char* what;
        Place press;
        bool movesTheDialog;
    };
    const Case cases[] = {
        {"a dialog dragged by its title past the screen's edge", Place(1080, 308), true},
        {"a view of the editor", knobAt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        journal.clear();
        pressAndMove(c.press, Place(c.press.first + 150, c.press.second + 30), 10, [](int) {});
        if (c.movesTheDialog) {
            ASSERT_TRUE(pumpBothUntil([&] { return rootPlace(hostDisplay, dialog.xid) == Place(1130, 330); }))
                << "the drag took the dialog to " << rootPlace(hostDisplay, dialog.xid).first << ", "
                << rootPlace(hostDisplay, dialog.xid).second;
        } else {
            ASSERT_EQ(pointerJournal({"mouse-press"}), "knob mouse-press x=20 y=20");
        }

        XUnmapWindow(hostDisplay, hostTop);
        ASSERT_TRUE(pumpBothUntil([&] { return !viewable(hostDisplay, dialog.xid); }));
        movePointer(20, 1000);
        button(false);
        pumpBoth();
        XMapWindow(hostDisplay, hostTop);
        ASSERT_TRUE(pumpBothUntil([&] { return viewable(hostDisplay, dialog.xid); }));
        EXPECT_TRUE(pumpBothUntil([&] { return rootPlace(hostDisplay, dialog.xid) == rests; }))
            << "at " << rootPlace(hostDisplay, dialog.xid).first << ", "
            << rootPlace(hostDisplay, dialog.xid).second;
        if (!c.movesTheDialog) {
            EXPECT_NE(journalOf({"mouse-release", "mouse-cancel"}), "");
        }

        // Over the dialog and the editor with the button up: nothing follows.
        journal.clear();
        for (const Place& over : {Place(rests.first + 60, rests.second + 40),
                                  Place(rests.first + 160, rests.second + 100), knobAt}) {
            movePointer(over.first, over.second);
            pumpBoth();
        }
        EXPECT_EQ(rootPlace(hostDisplay, dialog.xid), rests);
        EXPECT_EQ(journalOf({"mouse-press", "mouse-release", "mouse-cancel"}), "");

        // The next press and release reach the view under the pointer.
        EXPECT_EQ(clickAndMoveOnKnob(knobAt), "knob mouse-press x=20 y=20 | knob mouse-release x=24 y=20");
        EXPECT_EQ(rootPlace(hostDisplay, dialog.xid), rests);
    }
}

// Another program takes the pointer in the middle of a title drag and the user lets go while it
// holds it. The X server refuses another client's grab while the editor holds one, so the other
// client first takes the dialog away for a moment (as a window manager does when it switches
// desktops), and the server ends the editor's grab with it; it grabs the pointer, gets the release,
// moves the pointer over the editor's window, lets the pointer go and maps the dialog again. No
// release reached the editor; the button state of its next pointer event, a move or a press, shows
// that the button is up, and the drag ends there: the dialog stays where it was dragged, and the
// press after the move, or the press itself, reaches the view under the pointer.
TEST_F(X11DialogMovesTest, ADragWhoseReleaseAnotherClientTookEndsAtTheEditorsNextPointerEvent) {
    Place knobAt;
    Dialog dialog;
    ASSERT_NO_FATAL_FAILURE(showKnobAndDialog(560, 300, knobAt, dialog));
    // Closing the connection also ends its grab, should a check fail while it holds one.
    const std::unique_ptr<Display, int (*)(Display*)> other(x11test::openTestDisplay(), XCloseDisplay);
    ASSERT_NE(other, nullptr);

    struct Case {
        const char* what;
        // Where the pointer is when the other client lets it go; from there it goes on the knob's
        // point with the button up, unless it is there already.
        Place letGoAt;
    };
    const Case cases[] = {
        {"a move over the editor's window", Place(knobAt.first, knobAt.second + 60)},
        {"a press on the knob", knobAt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Place start = rootPlace(hostDisplay, dialog.xid);
        const Place dragged(start.first + 80, start.second + 30);
        const Place press(start.first + 100, start.second + 8);
        pressAndMove(press, Place(press.first + 80, press.second + 30), 10, [](int) {});
        ASSERT_TRUE(pumpBothUntil([&] { return rootPlace(hostDisplay, dialog.xid) == dragged; }))
            << "the drag took the dialog to " << rootPlace(hostDisplay, dialog.xid).first << ", "
            << rootPlace(hostDisplay, dialog.xid).second;

        XUnmapWindow(other.get(), dialog.xid);
        XSync(other.get(), False);
        ASSERT_EQ(XGrabPointer(other.get(), DefaultRootWindow(other.get()), False,
                               ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                               GrabModeAsync, None, None, CurrentTime),
                  GrabSuccess);
        pumpBoth();
        button(false);
        movePointer(c.letGoAt.first, c.letGoAt.second);
        XUngrabPointer(other.get(), CurrentTime);
        XMapWindow(other.get(), dialog.xid);
        XSync(other.get(), False);
        ASSERT_TRUE(pumpBothUntil([&] { return viewable(hostDisplay, dialog.xid); }));

        journal.clear();
        if (c.letGoAt != knobAt) {
            movePointer(knobAt.first, knobAt.second);
            EXPECT_TRUE(pumpBothUntil([&] { return journalOf({"mouse-move"}) != ""; }))
                << "the move went to the drag";
            EXPECT_EQ(journalOf({"mouse-move"}), "knob mouse-move x=20 y=20");
            EXPECT_EQ(rootPlace(hostDisplay, dialog.xid), dragged);
        }
        EXPECT_EQ(clickAndMoveOnKnob(knobAt), "knob mouse-press x=20 y=20 | knob mouse-release x=24 y=20");
        EXPECT_EQ(rootPlace(hostDisplay, dialog.xid), dragged)
            << "at " << rootPlace(hostDisplay, dialog.xid).first << ", "
            << rootPlace(hostDisplay, dialog.xid).second;
    }
}

} // namespace tml::x11dialogmovestest
