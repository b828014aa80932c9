// The UI event bridge and its "ui:ui-event-bridge" object: posted events wait for the message loop
// of the bridge's thread, run in order on that thread and only on the listener they were posted
// to; notifications from other threads arrive the same way.
#include "Core/EventTestSupport.h"

#include "Core/CSystem.h"
#include "Platform/CHeadlessMessageLoop.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CBridgeWindowClass.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUIClassTags.h"
#include "UI/CUIEventBridge.h"

#include <atomic>
#include <thread>

using namespace tml;
using namespace tml::eventtest;

namespace {

// The loop member is built with the fixture, so the test's thread has a message loop before SetUp
// creates the bridge object. A bridge made on a thread without a loop gets no window and can't
// store events, so this order has to stay.
class UIEventBridgeTest : public EventTestBase {
protected:
    void SetUp() override {
        ASSERT_EQ(CBridgeWindowClass::init(CString("Test Orlan ")), nullptr);
        registerRows(CUIClassTags::rows());
        ui = add<CStdEventBridge>(root, "ui:ui-event-bridge", "ui");
        ASSERT_NE(ui, nullptr);
        // The sender sits under root, beside ui. The receivers are made below ui, so that a
        // notification from source has to reach the bridge of another subtree.
        source = listener(root, "src");
    }
    void TearDown() override {
        // The base goes first: a bridge window that still exists holds the window class, so the
        // class can be released only after the tree is gone.
        EventTestBase::TearDown();
        CBridgeWindowClass::release();
    }

    // Posts an event to the listener as other code does.
    void postTo(TListener* listener, const char* event) {
        // This list dies when postTo returns, before a pump runs the event, so a posted event must
        // not depend on the caller's list.
        CAttrMap arguments;
        listener->runEventBridged(CString("test"), CString(event), arguments);
    }

    CHeadlessMessageLoop loop;
    CStdEventBridge* ui = nullptr;
    TListener* source = nullptr;
};

} // namespace

TEST_F(UIEventBridgeTest, TheBridgeObjectServesItsSubtreeOnItsThread) {
    TListener* a = listener(listener(ui, "panel"), "a");
    int32_t thread = 0;
    CObjectEventBridge* bridge = nullptr;
    // The search starts two levels below ui and has to climb past panel. It returns the object
    // that owns the bridge and fills in the thread and the bridge.
    EXPECT_EQ(a->findEventBridge(thread, bridge), ui);
    EXPECT_EQ(thread, int32_t(gettid()));
    EXPECT_EQ(bridge, ui->bridge());
    EXPECT_EQ(ui->bridge()->handler(), ui);
    const WindowHandle window = ui->bridge()->window();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(CWindowRegistry::userData(window), ui->bridge());
    EXPECT_EQ(CWindowRegistry::windowThread(window), gettid());
    EXPECT_EQ(utf8(CBridgeWindowClass::className()), "Test Orlan Bridge");
    EXPECT_TRUE(CBridgeWindowClass::className().isWide());
}

TEST_F(UIEventBridgeTest, PostedEventsAreNumberedAndRunInOrderFromTheirOwnMessages) {
    TListener* a = listener(ui, "a");
    TListener* b = listener(ui, "b");
    CAttrMap arguments;
    arguments.setFromText("sender", CString("before"));
    // The handler later sees sender=first: the name passed here replaces the "before" that the
    // list already holds.
    a->runEventBridged(CString("first"), CString("args"), arguments);
    // What the raising side does to its list after posting does not reach the handler.
    arguments.setFromText("sender", CString("after"));
    postTo(b, "hit");
    postTo(a, "hit");
    // Each post stores one event and queues one message, and nothing runs yet, so the three counts
    // agree while no call is recorded.
    EXPECT_EQ(ui->bridge()->nextNumber(), 3);
    EXPECT_EQ(ui->bridge()->storedCount(), 3);
    EXPECT_EQ(loop.pendingMessageCount(), 3);
    EXPECT_TRUE(calls().empty());

    EXPECT_EQ(loop.pump(), 3);
    // The calls come back as a, b, a. The order is that of posting across the whole bridge, not
    // grouped by listener.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"args ui.a sender=first event= n=4", "hit ui.b", "hit ui.a"}));
    EXPECT_EQ(ui->bridge()->storedCount(), 0);
}

TEST_F(UIEventBridgeTest, AnEventPostedByAHandlerRunsFromALaterMessage) {
    TListener* a = listener(ui, "a");
    TListener* b = listener(ui, "b");
    a->action = [&](TListener*, CAttrMap*) {
        // If this post ran at once, "hit ui.b" would be recorded before "act done". The call of
        // "act" itself is recorded before its action runs.
        postTo(b, "hit");
        calls().push_back("act done");
        return nullptr;
    };
    postTo(a, "act");
    // The handler adds a message during this pump, yet the pump returns 1: the new message stays
    // queued for the next call.
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"act ui.a", "act done"}));
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(calls().back(), "hit ui.b");
}

TEST_F(UIEventBridgeTest, ANotificationFromAnotherThreadWaitsForThePump) {
    TListener* a = listener(ui, "a");
    pid_t ranOn = 0;
    a->action = [&](TListener*, CAttrMap*) {
        ranOn = gettid();
        return nullptr;
    };
    a->listenObject(kSrc, kEv, CString("act"));
    // A non-null start value that is only compared, never dereferenced. Finding nullptr later
    // proves that the worker really stored a result.
    CErrorList* workerError = reinterpret_cast<CErrorList*>(1);
    std::thread worker([&] { workerError = source->notifyEvent(kEv, false); });
    // Joining before the first pump also shows that notifyEvent doesn't wait for the handler; if
    // it did, this join would never return. It also makes the worker's write to workerError
    // visible here.
    worker.join();
    EXPECT_EQ(workerError, nullptr);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"act ui.a"}));
    EXPECT_EQ(ranOn, gettid());

    // On the bridge's thread a notification is direct, unless forced.
    calls().clear();
    EXPECT_EQ(source->notifyEvent(kEv, false), nullptr);
    EXPECT_EQ(calls().size(), 1u);
    // With true the notification is posted even on the bridge's own thread, so the count stays at
    // 1 until the pump raises it to 2.
    EXPECT_EQ(source->notifyEvent(kEv, true), nullptr);
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(calls().size(), 2u);
}

TEST_F(UIEventBridgeTest, EventsOfListenersThatWentAwayAreDropped) {
    struct Case {
        const char* name;
        bool recreate;
    };
    // The second case shows that an event is bound to the listener object and not to its full
    // name: a new object called "ui.a" must not receive what was posted to the old one.
    for (const Case& c : {Case{"destroyed", false}, Case{"re-created under the same name", true}}) {
        SCOPED_TRACE(c.name);
        RecordingListener log;
        setLogListener(&log);
        TListener* a = listener(ui, "a");
        postTo(a, "hit");
        postTo(a, "nope"); // would fail if it ran
        CObject::destroyTree(a);
        if (c.recreate) a = listener(ui, "a");
        // Destroying a listener is recorded as a "delete" call, so the record is emptied before
        // the pump is judged.
        calls().clear();
        // Both messages are still taken from the queue and counted; only their events are dropped,
        // without a log entry.
        EXPECT_EQ(loop.pump(), 2);
        EXPECT_TRUE(calls().empty());
        EXPECT_TRUE(log.lines.empty());
        // The log lives for one pass of the loop, so it has to be unhooked before it goes out of
        // scope.
        setLogListener(nullptr);
        if (c.recreate) CObject::destroyTree(a);
    }

    // A message with a number that is not stored changes nothing.
    postTo(listener(ui, "b"), "hit");
    // sendEvent only queues its message. The pump below therefore counts 2, the one of "hit" and
    // the one carrying 99, although a single call is recorded.
    EXPECT_EQ(CSystem::sendEvent(ui->bridge()->window(), WM_UI_BRIDGE_EVENT, 99), nullptr);
    EXPECT_EQ(ui->bridge()->dispatchEvent(12345), nullptr);
    calls().clear();
    EXPECT_EQ(loop.pump(), 2);
    EXPECT_EQ(calls(), (std::vector<std::string>{"hit ui.b"}));
}

TEST_F(UIEventBridgeTest, AnUnknownEventIsLoggedWithTheLocationsOfItsWay) {
    RecordingListener log;
    setLogListener(&log);
    postTo(listener(ui, "a"), "nope");
    EXPECT_EQ(loop.pump(), 1);
    // One line for the message and one for each level the error passes on its way out: the
    // listener, the bridge object and the bridge, whose location names no object. The check is
    // fatal because the lines are indexed below.
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0], "Unknown event 'nope'.");
    EXPECT_TRUE(isLocation(log.lines[1], "Sources/Core/CObjectEvents.cpp", "ui.a")) << log.lines[1];
    EXPECT_TRUE(isLocation(log.lines[2], "Sources/UI/CStdEventBridge.cpp", "ui")) << log.lines[2];
    EXPECT_TRUE(isLocation(log.lines[3], "Sources/UI/CUIEventBridge.cpp", "")) << log.lines[3];
    // The event is not retried.
    EXPECT_EQ(ui->bridge()->storedCount(), 0);
}

TEST_F(UIEventBridgeTest, ReleaseBridgedDestroysTheObjectOnALaterPump) {
    TListener* panel = listener(ui, "panel");
    TListener* child = listener(panel, "child");
    child->releaseBridged();
    // Until the pump runs, the child is still in the tree and can be found by its full name.
    EXPECT_EQ(root->findObject(CString("ui.panel.child")), child);
    EXPECT_EQ(loop.pump(), 1);
    EXPECT_EQ(root->findObject(CString("ui.panel.child")), nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string>{"delete ui.panel.child"}));
}

TEST_F(UIEventBridgeTest, DestroyingTheBridgeObjectFreesEventsUnrun) {
    TListener* a = listener(ui, "a");
    postTo(a, "hit");
    postTo(a, "hit");
    // The handle is read now because the bridge goes away together with ui.
    const WindowHandle window = ui->bridge()->window();
    CObject::destroyTree(ui);
    ui = nullptr;
    EXPECT_FALSE(CWindowRegistry::isWindow(window));
    calls().clear();
    // The count is 0, not 2: the messages queued for the window disappear with it.
    EXPECT_EQ(loop.pump(), 0);
    EXPECT_TRUE(calls().empty());
}

TEST_F(UIEventBridgeTest, ABridgeWithoutAWindowStoresNothing) {
    // Made on a thread without a message loop.
    CUIEventBridge* bridge = nullptr;
    // The loop of the fixture belongs to the test's thread, so the constructor finds none here.
    // The bridge is not attached to ui, which is why the test deletes it itself.
    std::thread maker([&] { bridge = new CUIEventBridge(ui); });
    maker.join();
    EXPECT_EQ(bridge->window(), 0u);
    CAttrMap arguments;
    std::vector<std::string> entries = takeEntries(bridge->post(arguments));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "Post message error " + std::to_string(windowError::kInvalidWindow) + ".");
    EXPECT_TRUE(isLocation(entries[2], "Sources/UI/CUIEventBridge.cpp", "")) << entries[2];
    // A post that fails must leave no event behind, since no message would ever come to run it.
    EXPECT_EQ(bridge->storedCount(), 0);
    delete bridge;
}

TEST_F(UIEventBridgeTest, AClassRegisteredBeforeIsUsedAndLeftRegistered) {
    CObject::destroyTree(ui); // its window holds the class
    ui = nullptr;
    CBridgeWindowClass::release();
    EXPECT_FALSE(CWindowRegistry::isClassRegistered("Test Orlan Bridge"));

    ASSERT_EQ(CWindowRegistry::registerClass("Test Orlan Bridge", &bridgeWindowProc), 0);
    EXPECT_EQ(CBridgeWindowClass::init(CString("Test Orlan ")), nullptr);
    // False although init succeeded: it found the class in the registry and didn't register it
    // itself, so the release below has nothing of its own to undo.
    EXPECT_FALSE(CBridgeWindowClass::isRegistered());
    CBridgeWindowClass::release();
    EXPECT_TRUE(CWindowRegistry::isClassRegistered("Test Orlan Bridge"));
    // The test registered this class, so the test removes it; otherwise it would stay for the
    // tests that follow.
    EXPECT_EQ(CWindowRegistry::unregisterClass("Test Orlan Bridge"), 0);
}

// Workers send notifications while this thread pumps, sends its own and subscribes and withdraws
// a listener of the same events; every posted notification arrives once, in each sender's order.
TEST_F(UIEventBridgeTest, CrossThreadNotificationsUnderLoad) {
    constexpr int kPerWorker = 300;
    std::vector<TListener*> senders;
    for (const char* name : {"s0", "s1", "s2", "s3"}) senders.push_back(listener(root, name));
    const int kWorkers = int(senders.size());
    TListener* local = listener(root, "local");

    // Each receiver counts, per sender, the sequence numbers that reach it in order.
    struct Seen {
        // A sender not seen before starts at 0 in the map, which is the first number that each
        // sender uses.
        std::map<std::string, int> next;
        int outOfOrder = 0;
        int total = 0;
    };
    std::vector<TListener*> receivers = {listener(ui, "r0"), listener(ui, "r1")};
    std::vector<Seen> seen(receivers.size());
    const pid_t uiThread = gettid();
    int wrongThread = 0;
    for (size_t r = 0; r < receivers.size(); ++r) {
        receivers[r]->action = [&, r](TListener*, CAttrMap* arguments) {
            if (gettid() != uiThread) ++wrongThread;
            Seen& s = seen[r];
            const std::string sender = utf8(arguments->getString(CString("sender")));
            const int seq = arguments->getInt(CString("seq"));
            if (seq != s.next[sender]) ++s.outOfOrder;
            // Continuing from the received number counts a gap once: for 0, 1, 3, 4 only the 3 is
            // out of order.
            s.next[sender] = seq + 1;
            ++s.total;
            return nullptr;
        };
        for (TListener* sender : senders) receivers[r]->listenObject(sender->fullName(), kEv, CString("act"));
        receivers[r]->listenObject(local->fullName(), kEv, CString("act"));
    }
    TListener* churn = listener(ui, "churn");

    // The workers write these two counters concurrently, so they are atomic. The plain counters
    // above are written by the handlers, which are expected to run on this thread alone.
    std::atomic<int> finished{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // w is captured by value, because the loop changes it while the threads already run.
        workers.emplace_back([&, w] {
            for (int i = 0; i < kPerWorker; ++i) {
                CAttrMap arguments;
                arguments.setInt("seq", i);
                if (CErrorList* error = senders[w]->notifyEvent(kEv, arguments, false)) {
                    delete error;
                    ++failures;
                }
            }
            ++finished;
        });
    }
    int localSent = 0;
    while (finished.load() < kWorkers) {
        // Subscribes churn to one worker's sender per round. With localSent at 5 this is sender 5
        // % 4 = 1; the counter is then raised to 6, so the withdrawal below uses (6 - 1) % 4 = 1,
        // the same sender.
        churn->listenObject(senders[localSent % kWorkers]->fullName(), kEv, CString("hit"));
        CAttrMap arguments;
        arguments.setInt("seq", localSent++);
        EXPECT_EQ(local->notifyEvent(kEv, arguments, false), nullptr); // direct: this is the bridge's thread
        loop.pump();
        churn->unlistenObject(senders[(localSent - 1) % kWorkers]->fullName(), kEv);
    }
    // Only after the join can no new message arrive. The queue is then pumped until a pump finds
    // nothing, as one call need not empty it.
    for (std::thread& worker : workers) worker.join();
    while (loop.pump() > 0) {
    }

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wrongThread, 0);
    for (const Seen& s : seen) {
        // Four workers with 300 notifications each give 1200, plus one for each round of the loop
        // above.
        EXPECT_EQ(s.total, kWorkers * kPerWorker + localSent);
        EXPECT_EQ(s.outOfOrder, 0);
    }
    EXPECT_EQ(ui->bridge()->storedCount(), 0);
}
