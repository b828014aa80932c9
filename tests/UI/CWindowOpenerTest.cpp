// The window opener: requests carried out at once or on the update timer once the window they
// replace is gone, dropped after their wait, renewed by a later request of the same view and
// template; creation failures; requests made while a window is made.
#include "Core/CTimer.h"

#include "WindowEventsTestSupport.h"

using namespace tml;
using namespace tml::windowtest;

namespace openertest {

class WindowOpenerTest : public WindowEventsTest {
protected:
    // The base set-up comes first because it makes the ui object that old is added to. As
    // "ui.old", the object stands for the window a request waits for.
    void SetUp() override {
        WindowEventsTest::SetUp();
        old = add<TCloseTarget>(ui, "test:close-target", "old", {});
        ASSERT_NE(old, nullptr);
    }

    // A request of view for the template tag, named name, with attributes given as texts.
    std::string request(CObject* view, const char* tag, const char* name, const char* waitFor,
                        const std::vector<std::pair<const char*, const char*>>& attributes = {},
                        bool showErrors = false) {
        // Texts are converted one by one through setFromText, and the result is the message of the
        // returned error, or an empty text when there was none. The view is passed on by its full
        // name and not as a pointer, so a request can outlive its view.
        CAttrMap map;
        for (const auto& [key, text] : attributes) map.setFromText(key, CString(text));
        return takeMessage(opener->openWindow(view->fullName(), CString(tag), CString(name), map,
                                              CString(waitFor), showErrors));
    }
    // One tick of the update timer (15 per second: every 67 ms).
    void tick() { pump(67); }
    void setOpenerAttribute(const char* name, const char* text) {
        ASSERT_EQ(takeMessage(opener->setAttribute(CString(name), CString(text), true)), "");
    }

    // Owned by the ui tree. Several tests destroy it to let the waiting requests go on, and it
    // must not be used after that.
    TCloseTarget* old = nullptr;
};

TEST_F(WindowOpenerTest, ARequestThatWaitsForNothingIsCarriedOutAtOnce) {
    // "ui.nothing" names no object, so there is nothing to wait for, and the request is carried
    // out within the call.
    for (const char* waitFor : {"", "ui.nothing"}) {
        SCOPED_TRACE(waitFor);
        journal.clear();
        ASSERT_EQ(request(button, "test-dialog", "dialog", waitFor, {{"colour", "red"}}), "");
        EXPECT_EQ(opener->requestCount(), 0);
        // No timer is made for a request that is finished in the call, and so the opener has no
        // child either.
        EXPECT_EQ(opener->updateTimer(), nullptr);
        EXPECT_EQ(opener->childCount(), 0);
        EXPECT_EQ(join(journal),
                  "popup-created ui.window.button window=ui.window.button.dialog.window-renderer is-popup=0");
        CObject* dialog = ui->findObject(CString("ui.window.button.dialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(utf8(dialog->getAttrString(CString("colour"))), "red");
        EXPECT_EQ(utf8(button->popupWindowName), "ui.window.button.dialog.window-renderer");
        EXPECT_FALSE(button->isPopupOpen);
        // Removed so that the second pass also starts with a button that has no dialog.
        CObject::destroyTree(dialog);
    }
    EXPECT_EQ(loop->timerCount(), 0);
}

TEST_F(WindowOpenerTest, AWaitingRequestIsCarriedOutAtTheFirstTickAfterTheOldWindowHasGone) {
    ASSERT_EQ(request(button, "test-popup", "popup", "ui.old"), "");
    EXPECT_EQ(opener->requestCount(), 1);
    CTimer* timer = opener->updateTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(utf8(timer->fullName()), "ui.window-shared-data.window-opener.update-timer");
    EXPECT_DOUBLE_EQ(timer->period(), 1.0 / 15);
    EXPECT_TRUE(journal.empty());

    // A tick while the old window is still there changes nothing: the request stays and no event
    // is sent.
    tick();
    EXPECT_EQ(opener->requestCount(), 1);
    EXPECT_TRUE(journal.empty());

    // The old popup goes later, through the event bridge, as a closed window does.
    old->releaseBridged();
    // releaseBridged only asks for the removal; the object is gone after the loop has run.
    loop->pump();
    ASSERT_EQ(ui->findObject(CString("ui.old")), nullptr);
    // The disappearance alone opens nothing. The opener finds out by looking for the name at its
    // next tick.
    EXPECT_TRUE(journal.empty());
    tick();
    EXPECT_EQ(opener->requestCount(), 0);
    EXPECT_NE(ui->findObject(CString("ui.window.button.popup")), nullptr);
    // The opener lets go of its timer within the tick that served the last request, while the
    // timer object itself goes in the next run of the loop. That's why the child count is checked
    // only after another pump.
    EXPECT_EQ(opener->updateTimer(), nullptr);
    // The timer is released through the event bridge too, and never ticks again.
    loop->pump();
    EXPECT_EQ(opener->childCount(), 0);
    EXPECT_EQ(loop->timerCount(), 0);
}

TEST_F(WindowOpenerTest, ARequestWaitsNoLongerThanTheTimeOut) {
    struct Case {
        const char* timeout;
        // A request is dropped only when its age exceeds the limit: 15.0 - 10.0 = 5 still waits,
        // 15.001 does not. Likewise a limit of 0 keeps a request that is looked at in the very
        // same instant.
        double tickClock;
        bool dropped;
    };
    // Requests are made at a render clock of 10 s.
    const Case cases[] = {
        {"5", 14.0, false}, {"5", 15.0, false},  {"5", 15.001, true},
        {"0", 10.0, false}, {"0", 10.001, true}, {"", 10.001, true},
    };
    // Rows that keep their request leave it pending for the next row, whose request is for the
    // same view and template and so replaces it with a new time. The count is therefore 1 and not
    // 2, and the last row drops its request, which leaves no timer behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.timeout) + " at " + std::to_string(c.tickClock));
        setOpenerAttribute("wait-timeout", c.timeout);
        // Set before the request, which is stamped with this clock. The tick runs on the loop's
        // time and doesn't move the render clock, so the age is exactly tickClock - 10.
        setRenderClockForTesting(10.0);
        ASSERT_EQ(request(button, "test-popup", "popup", "ui.old"), "");
        setRenderClockForTesting(c.tickClock);
        tick();
        EXPECT_EQ(opener->requestCount(), c.dropped ? 0 : 1);
        EXPECT_EQ(opener->updateTimer() == nullptr, c.dropped);
        loop->pump();
    }
    EXPECT_TRUE(journal.empty()) << join(journal);
    EXPECT_EQ(loop->timerCount(), 0);
}

TEST_F(WindowOpenerTest, ALaterRequestOfTheSameViewAndTemplateReplacesThePendingOne) {
    CObject* older = add<TCloseTarget>(ui, "test:close-target", "older", {});
    ASSERT_EQ(request(button, "test-dialog", "first", "ui.old", {{"first", "1"}}, true), "");
    // The second renews the wait: the first would have timed out at 6 s.
    setRenderClockForTesting(4.0);
    ASSERT_EQ(request(button, "test-dialog", "second", "ui.older", {{"second", "2"}}), "");
    // Either part of the key being different is enough for a request of its own: here the
    // template, in the next line the view.
    ASSERT_EQ(request(button, "test-popup", "other-template", "ui.old"), "");
    ASSERT_EQ(request(window, "test-dialog", "other-view", "ui.old"), "");
    ASSERT_EQ(opener->requestCount(), 3);
    // The renewed request keeps the first place in the queue. Name, awaited window, error flag and
    // time are those of the second call.
    const CWindowOpenRequest* renewed = opener->request(0);
    EXPECT_EQ(utf8(renewed->name), "second");
    EXPECT_EQ(utf8(renewed->waitFor), "ui.older");
    EXPECT_FALSE(renewed->showErrors);
    EXPECT_EQ(renewed->requestTime, 4.0);

    setRenderClockForTesting(6.0);
    // Frees the two requests that wait for old. The renewed one stands before them and still
    // waits, yet they are carried out: a waiting request doesn't hold up the ones behind it,
    // unlike one whose creation failed.
    CObject::destroyTree(old);
    tick();
    // The second waits for another window, which is still there.
    EXPECT_EQ(opener->requestCount(), 1);
    CObject::destroyTree(older);
    tick();
    EXPECT_EQ(opener->requestCount(), 0);
    // The order is that of creation: "second" was asked for earlier but made one tick later.
    EXPECT_EQ(children(button),
              (std::vector<std::string>{"ui.window.button.other-template", "ui.window.button.second"}));
    CObject* second = ui->findObject(CString("ui.window.button.second"));
    // The attributes are replaced as a whole and not merged, so nothing of the first request
    // reaches the window.
    EXPECT_FALSE(second->hasAttr(CString("first")));
    EXPECT_EQ(utf8(second->getAttrString(CString("second"))), "2");
    EXPECT_NE(ui->findObject(CString("ui.window.other-view")), nullptr);
}

TEST_F(WindowOpenerTest, TheRequestOfAViewThatHasGoneIsDroppedWithoutEvent) {
    TWindowView* gone = addView<TWindowView>(window, "gone", {}, "test:window-view");
    ASSERT_EQ(request(gone, "test-dialog", "dialog", "ui.old"), "");
    // The view goes before the awaited window, so by the tick the request is free to run but its
    // view's name leads to no object.
    CObject::destroyTree(gone);
    CObject::destroyTree(old);
    journal.clear();
    tick();
    EXPECT_EQ(opener->requestCount(), 0);
    EXPECT_TRUE(journal.empty()) << join(journal);
    // The drop is silent: no event and no line in the log that names the view.
    EXPECT_FALSE(log.contains("gone"));
}

TEST_F(WindowOpenerTest, APopupWindowIsAnnouncedToTheOpenersWindowBeforeTheOpener) {
    ASSERT_EQ(request(button, "test-popup", "popup", ""), "");
    EXPECT_EQ(join(journal),
              "popup-changed opener=ui.window.button popup=ui.window.button.popup | "
              "popup-created ui.window.button window=ui.window.button.popup.window-renderer is-popup=1");
    // Set for a popup only; the dialog opened in an earlier test leaves it false.
    EXPECT_TRUE(button->isPopupOpen);

    // A window whose root view names no window object: only the opener hears of it.
    CView* bare = addView(ui, "bare", {{"is-root-view", "true"}});
    TWindowView* inner = addView<TWindowView>(bare, "inner", {}, "test:window-view");
    journal.clear();
    ASSERT_EQ(request(inner, "test-popup", "popup", ""), "");
    EXPECT_EQ(join(journal),
              "popup-created ui.bare.inner window=ui.bare.inner.popup.window-renderer is-popup=1");
}

TEST_F(WindowOpenerTest, AFailedCreationStaysPendingAndBlocksTheRequestsBehindIt) {
    TWindowView* other = addView<TWindowView>(window, "other", {}, "test:window-view");
    // The error comes back to the caller; the request stays for a later step.
    EXPECT_EQ(request(other, "test-missing", "missing", ""),
              "Run-time template 'test-missing' does not exist.");
    EXPECT_EQ(opener->requestCount(), 1);
    // The timer serves requests that wait for a window. This one waits for none, so it is tried
    // again only when another call to openWindow works through the queue.
    EXPECT_EQ(opener->updateTimer(), nullptr);
    // The queue is worked through in order and stops at the first failure. The caller asking for a
    // valid dialog therefore gets the error of the request ahead of it, and its own request joins
    // the queue as the second.
    EXPECT_EQ(request(button, "test-dialog", "dialog", ""),
              "Run-time template 'test-missing' does not exist.");
    EXPECT_EQ(opener->requestCount(), 2);
    EXPECT_TRUE(children(button).empty());
    // Its view gone, the next step drops it and carries out the ones behind it.
    CObject::destroyTree(other);
    // One call settles three requests: the one without a view is dropped, the button's older one
    // is carried out, and then this one.
    ASSERT_EQ(request(window, "test-dialog", "dialog", ""), "");
    EXPECT_EQ(opener->requestCount(), 0);
    EXPECT_NE(ui->findObject(CString("ui.window.button.dialog")), nullptr);
    EXPECT_NE(ui->findObject(CString("ui.window.dialog")), nullptr);
}

TEST_F(WindowOpenerTest, AWindowWhoseSetUpFailsIsNotKeptAndItsErrorIsLoggedAtEachTick) {
    // Made to wait for old so that the creation happens in a tick, where no caller can take the
    // error and it goes to the log instead.
    ASSERT_EQ(request(button, "test-broken", "broken", "ui.old"), "");
    CObject::destroyTree(old);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // Cleared in each pass, so the message has to be written anew by this very tick.
        log.lines.clear();
        tick();
        EXPECT_TRUE(log.contains("Window 'ui.window.button.broken.body' failed.")) << join(log.lines);
        EXPECT_EQ(opener->requestCount(), 1);
        EXPECT_NE(opener->updateTimer(), nullptr);
        // The half-made window is removed after each failure; otherwise the repeated attempts
        // would pile up children under the button.
        EXPECT_TRUE(children(button).empty()) << join(children(button));
    }
}

TEST_F(WindowOpenerTest, WithShowErrorsAFailedCreationIsShownInAnErrorPopupAndDone) {
    for (const char* tag : {"test-broken", "test-missing"}) {
        SCOPED_TRACE(tag);
        // The error isn't returned here: with showErrors set the failure turns into a popup, and
        // the request counts as done instead of blocking the queue.
        ASSERT_EQ(request(button, tag, "broken", "", {}, true), "");
        EXPECT_EQ(opener->requestCount(), 0);
        // The error popup is a popup of the button, asked for while the failed request was made.
        ASSERT_EQ(children(button).size(), 1u);
        CObject* popup = button->child(0);
        // Identifies the child as the error popup by its template, since the broken window would
        // also have been a child of the button.
        EXPECT_EQ(popup->sourceTemplate(), ui->ownTemplate(CString("test-error")));
        const std::string message = utf8(popup->getAttrString(CString("title-message")));
        EXPECT_TRUE(message == "Window 'ui.window.button.broken.body' failed." ||
                    message == "Run-time template 'test-missing' does not exist.")
            << message;
        EXPECT_EQ(popup->getAttrInt(CString("is-copy-to-clipboard-hidden")), 0);
        EXPECT_FALSE(popup->hasAttr(CString("title")));
        // The size check in the next pass expects the new error popup to be the only child.
        CObject::destroyTree(popup);
    }
}

TEST_F(WindowOpenerTest, AWindowThatAsksForAWindowWhileItIsMadeGetsIt) {
    ASSERT_EQ(request(button, "test-reopening", "reopening", ""), "");
    // The nested request arrives while the outer one is still being worked on. Both have to be off
    // the queue at the end, each carried out exactly once.
    EXPECT_EQ(opener->requestCount(), 0);
    EXPECT_EQ(children(button), std::vector<std::string>{"ui.window.button.reopening"});
    EXPECT_NE(ui->findObject(CString("ui.window.button.reopening.body.nested")), nullptr);
    // The nested window is finished and announced while the outer one is being made, so its event
    // comes before the outer window's own.
    EXPECT_EQ(join(journal),
              "created ui.window.button.reopening.body | "
              "popup-created ui.window.button.reopening.body "
              "window=ui.window.button.reopening.body.nested.window-renderer is-popup=0 | "
              "popup-created ui.window.button window=ui.window.button.reopening.window-renderer "
              "is-popup=0");
}

TEST_F(WindowOpenerTest, ARequestWhoseWindowWasMadeIsDoneEvenWhenTheAnnouncementFails) {
    ASSERT_EQ(takeMessage(button->setAttribute(CString("fail-popup-created"), CString("true"), true)), "");
    EXPECT_EQ(request(button, "test-popup", "popup", ""), "Popup-created of 'ui.window.button' failed.");
    // Contrast with a failed creation: once the window exists the request is removed, because a
    // repeat would make a second window. The error of the announcement still reaches the caller,
    // and the popup stays.
    EXPECT_EQ(opener->requestCount(), 0);
    EXPECT_EQ(opener->updateTimer(), nullptr);
    EXPECT_EQ(children(button), std::vector<std::string>{"ui.window.button.popup"});
}

TEST_F(WindowOpenerTest, WithoutItsTimerTheRequestsStayPending) {
    setOpenerAttribute("timer-tag", "");
    EXPECT_EQ(request(button, "test-dialog", "dialog", "ui.old"), "Run-time template '' does not exist.");
    // The request is queued before the timer is made, so failing to make the timer doesn't lose
    // it.
    EXPECT_EQ(opener->requestCount(), 1);
    EXPECT_EQ(opener->updateTimer(), nullptr);
    EXPECT_EQ(opener->childCount(), 0);
    setOpenerAttribute("timer-tag", "core:timer");
    // The timer is made at the next request that has to wait. It then serves the older request as
    // well, which is why two are pending with one timer.
    ASSERT_EQ(request(window, "test-dialog", "dialog", "ui.old"), "");
    EXPECT_EQ(opener->requestCount(), 2);
    EXPECT_NE(opener->updateTimer(), nullptr);
}

TEST_F(WindowOpenerTest, TheWindowSharedDataHandsRequestsToItsOpener) {
    CAttrMap attributes;
    ASSERT_EQ(takeMessage(shared->openWindow(button->fullName(), CString("test-dialog"), CString("dialog"),
                                             attributes, CString(), false)),
              "");
    EXPECT_NE(ui->findObject(CString("ui.window.button.dialog")), nullptr);
    // From here on the opener pointer of the fixture is no longer valid. The shared data looks its
    // opener up by name, so it answers with an error instead of using the destroyed object.
    CObject::destroyTree(opener);
    EXPECT_EQ(takeMessage(shared->openWindow(button->fullName(), CString("test-dialog"), CString("again"),
                                             attributes, CString(), false)),
              "Unable to find object '.window-opener' ('ui.window-shared-data.window-opener')");
}

} // namespace openertest
