// The window closer: close queues asked view by view, answered at once or later, performed once
// when everyone said yes, cancelled by a no that no unanswered view precedes.
#include "WindowEventsTestSupport.h"

using namespace tml;
using namespace tml::windowtest;

namespace closertest {

// Drives a window closer with three root views and one close target, and reads the outcome from a
// shared journal. A test creates a queue for a target name, adds view names in the order they are
// to be asked, then calls preCloseWindows. A view answers while its "pre-close-window" event runs,
// or the test answers for it afterwards through answer(). The id from createQueue ties these steps
// together, and the journal shows the order of asks and closes.
class WindowCloserTest : public WindowEventsTest {
protected:
    void SetUp() override {
        WindowEventsTest::SetUp();
        for (const char* name : {"a", "b", "c"})
            views.push_back(addView<TWindowView>(ui, name, {{"is-root-view", "true"}}, "test:window-view"));
        target = add<TCloseTarget>(ui, "test:close-target", "target", {});
        ASSERT_TRUE(views[0] && views[1] && views[2] && target);
        // Anything recorded during set-up is dropped, so an expected text starts at the first ask.
        journal.clear();
    }

    // The answer stays on the view until it is set again, so a test that reuses a view sets it
    // anew before the next queue is asked.
    static void setAnswer(CObject* view, const char* how) {
        ASSERT_EQ(takeMessage(view->setAttribute(CString("answer"), CString(how), true)), "");
    }

    // Runs a view's later answer on the closer, as the view would.
    std::string answer(int32_t queueId, const char* view, bool yes) {
        // The queue id and the view's full name travel as arguments, while the yes or no is in the
        // event's name. An empty result means only that no error came back, not that a queue
        // changed.
        CAttrMap arguments;
        arguments.setInt("queue-id", queueId);
        arguments.setFromText("window", CString(view));
        return takeMessage(
            closer->runEvent(CString(yes ? "confirm-close-window" : "deny-close-window"), arguments));
    }

    std::vector<TWindowView*> views;
    TCloseTarget* target = nullptr;
};

TEST_F(WindowCloserTest, QueuesCloseOnlyWhenEveryViewSaidYes) {
    struct Answer {
        const char* view;
        bool yes;
    };
    // The later answers are sent after preCloseWindows has returned, and error is the text of that
    // call alone. queueLeft tells whether the queue is still open at the end of the case.
    struct Case {
        const char* name;
        // Full names to ask, each with how its view answers "pre-close-window".
        std::vector<std::pair<const char*, const char*>> asked;
        std::vector<Answer> later;
        std::string error;
        std::string journal;
        bool queueLeft;
    };
    // In "three yes" the target's entry stands between "ask ui.c" and "asked ui.c", because the
    // last yes completes the queue while that view's event is still running. In "a name listed
    // twice" the queue stays open after three yes answers for ui.a: an answer carries just a name
    // and cannot tell the two entries apart.
    const Case cases[] = {
        {"no views", {}, {}, "", "perform-close-window ui.target", false},
        {"three yes",
         {{"ui.a", "yes"}, {"ui.b", "yes"}, {"ui.c", "yes"}},
         {},
         "",
         "ask ui.a | asked ui.a | ask ui.b | asked ui.b | ask ui.c | perform-close-window ui.target | asked "
         "ui.c",
         false},
        {"the second denies",
         {{"ui.a", "yes"}, {"ui.b", "no"}, {"ui.c", "yes"}},
         {},
         "",
         "ask ui.a | asked ui.a | ask ui.b | asked ui.b",
         false},
        {"a no behind an unanswered view, then yes from both",
         {{"ui.a", "later"}, {"ui.b", "no"}, {"ui.c", "yes"}},
         {{"ui.a", true}, {"ui.b", true}},
         "",
         "ask ui.a | asked ui.a | ask ui.b | asked ui.b | ask ui.c | asked ui.c | perform-close-window "
         "ui.target",
         false},
        {"a no behind an unanswered view, then that view's no",
         {{"ui.a", "later"}, {"ui.b", "no"}, {"ui.c", "yes"}},
         {{"ui.a", false}},
         "",
         "ask ui.a | asked ui.a | ask ui.b | asked ui.b | ask ui.c | asked ui.c",
         false},
        {"a no behind an unanswered view, whose yes leaves it not due",
         {{"ui.a", "later"}, {"ui.b", "no"}, {"ui.c", "yes"}},
         {{"ui.a", true}},
         "",
         "ask ui.a | asked ui.a | ask ui.b | asked ui.b | ask ui.c | asked ui.c",
         true},
        {"a name listed twice",
         {{"ui.a", "yes"}, {"ui.a", "yes"}},
         {{"ui.a", true}},
         "",
         "ask ui.a | asked ui.a | ask ui.a | asked ui.a",
         true},
        {"a failing pre-close-window",
         {{"ui.a", "yes"}, {"ui.b", "fail"}, {"ui.c", "yes"}},
         {},
         "",
         "ask ui.a | asked ui.a | ask ui.b | asked ui.b",
         false},
        {"a name that is no view",
         {{"ui.a", "yes"}, {"ui.nowhere", ""}, {"ui.c", "yes"}},
         {},
         "Unable to find object 'ui.nowhere' ('ui.nowhere')",
         "ask ui.a | asked ui.a",
         true},
    };
    // A new closer counts from 1 and each case takes one id, so after the nine cases the next id
    // is 10.
    int32_t expectedId = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        const int32_t id = closer->createQueue(target->fullName());
        EXPECT_EQ(id, expectedId++);
        for (const auto& [name, how] : c.asked) {
            // "ui.nowhere" finds no object and gets no answer set, but its name is still queued,
            // so the lookup fails only when its turn to be asked comes.
            if (CObject* view = ui->findObject(CString(name))) setAnswer(view, how);
            closer->addQueueWindow(id, CString(name));
        }
        EXPECT_EQ(takeMessage(closer->preCloseWindows(id)), c.error);
        for (const Answer& later : c.later) EXPECT_EQ(answer(id, later.view, later.yes), "");
        EXPECT_EQ(join(journal), c.journal);
        EXPECT_EQ(closer->queue(id) != nullptr, c.queueLeft);
    }
    // Ids keep rising over removed and open queues alike.
    EXPECT_EQ(closer->nextQueueId(), expectedId);
    // The open ones are the queue that is not due, the one with a name listed twice and the one
    // whose lookup failed.
    EXPECT_EQ(closer->queueCount(), 3);
}

// Stray answers are accepted without an error, so the proof that they were ignored is the queue
// itself: it is still open, its one entry is unanswered and no view was asked again.
TEST_F(WindowCloserTest, AnswersForUnknownQueuesOrNamesChangeNothing) {
    setAnswer(views[0], "later");
    const int32_t id = closer->createQueue(target->fullName());
    closer->addQueueWindow(id, views[0]->fullName());
    ASSERT_EQ(takeMessage(closer->preCloseWindows(id)), "");
    // The first answer names a queue that was not created, the second a real view that is not in
    // this queue. The second is a no, which would have cancelled the queue had it been counted.
    EXPECT_EQ(answer(id + 1, "ui.a", true), "");
    EXPECT_EQ(answer(id, "ui.b", false), "");
    // No "queue-id" reads as 0, which names no queue.
    CAttrMap noId;
    noId.setFromText("window", CString("ui.a"));
    EXPECT_EQ(takeMessage(closer->runEvent(CString("deny-close-window"), noId)), "");
    ASSERT_NE(closer->queue(id), nullptr);
    EXPECT_FALSE(closer->queue(id)->answered[0]);
    EXPECT_EQ(join(journal), "ask ui.a | asked ui.a");
}

// The target is kept as a name and looked up when the close is due, so a queue can be created for
// an object that does not exist yet. What a failed lookup does to the queue depends on whether the
// last yes came later or during the asking.
TEST_F(WindowCloserTest, ATargetGoneWhenTheCloseIsDueFails) {
    // A later confirmation: the lookup error comes back and the queue stays for the next answer.
    setAnswer(views[0], "later");
    int32_t id = closer->createQueue(CString("ui.gone"));
    closer->addQueueWindow(id, views[0]->fullName());
    ASSERT_EQ(takeMessage(closer->preCloseWindows(id)), "");
    EXPECT_EQ(answer(id, "ui.a", true), "Unable to find object 'ui.gone' ('ui.gone')");
    EXPECT_NE(closer->queue(id), nullptr);
    // The next answer finds the target that has come meanwhile.
    add<TCloseTarget>(ui, "test:close-target", "gone", {});
    // The view had already said yes; repeating it makes the closer try the close again, and this
    // time the queue is performed and removed.
    EXPECT_EQ(answer(id, "ui.a", true), "");
    EXPECT_EQ(closer->queue(id), nullptr);

    // Confirmed inside "pre-close-window": the error returns through that event, is dropped, and
    // the queue is abandoned.
    setAnswer(views[0], "yes");
    // Nothing named ui.lost is ever added, so this yes fails its lookup while preCloseWindows is
    // still asking.
    id = closer->createQueue(CString("ui.lost"));
    closer->addQueueWindow(id, views[0]->fullName());
    EXPECT_EQ(takeMessage(closer->preCloseWindows(id)), "");
    EXPECT_EQ(closer->queue(id), nullptr);
    EXPECT_EQ(join(journal), "ask ui.a | asked ui.a | perform-close-window ui.gone | ask ui.a | asked ui.a");
}

// Three queues, each waiting for all three views, are open when the closer goes. Its destruction
// must neither ask a view nor close the target.
TEST_F(WindowCloserTest, ACloserDestroyedWithOpenQueuesSendsNothing) {
    for (TWindowView* view : views) setAnswer(view, "later");
    for (int n = 0; n < 3; ++n) {
        const int32_t id = closer->createQueue(target->fullName());
        for (TWindowView* view : views) closer->addQueueWindow(id, view->fullName());
        ASSERT_EQ(takeMessage(closer->preCloseWindows(id)), "");
    }
    // With "yes" set, a view asked during the destruction would answer at once, and the ask would
    // show in the journal just cleared.
    setAnswer(views[0], "yes");
    journal.clear();
    CObject::destroyTree(closer);
    EXPECT_TRUE(journal.empty()) << join(journal);
}

} // namespace closertest
