// The notify server: server and listener ids, the order of a delivery, withdrawals and
// subscriptions made while a delivery runs, failures, posted deliveries, delivery by id and the
// thread a withdrawal may be made on.
#include "EventTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace tml;
using namespace tml::eventtest;

namespace {

// Drives the notify server through real objects and checks who is called, who is posted to and
// which errors come back. Most tests hang listeners below ui, subscribe them to the event of
// source, raise it through send, notifyEvent or the server itself, and then compare the handler
// calls recorded in calls() or the posts kept in ui->bridge.posts. Delivery follows the addresses
// of the listeners, so tests that give them roles sort them with byAddress first. Both records
// grow until they are cleared, so a test that delivers repeatedly has to empty them between
// rounds.
class NotifyServerTest : public RecordingBridgeTest {
protected:
    // Passes false for force, so listeners whose bridge runs on the calling thread are called
    // before this returns. The result is null on success, otherwise the error list.
    CErrorList* send(const char* event = "ev") { return source->notifyEvent(CString(event), false); }
};

} // namespace

TEST_F(NotifyServerTest, ServersAndListenersTakeIdsThatAreNeverReused) {
    // The count covers every living server, so the test compares against a starting value instead
    // of fixed numbers.
    const int servers = CNotifyServer::serverCount();
    CObject* first = new CObject();
    first->initAsRoot();
    first->setNotifyServer(new CNotifyServer());
    CObject* second = new CObject();
    second->initAsRoot();
    second->setNotifyServer(new CNotifyServer());
    EXPECT_EQ(CNotifyServer::serverCount(), servers + 2);
    EXPECT_EQ(second->getNotifyServerId(), first->getNotifyServerId() + 1);

    // The root takes the first listener id, each attached child the next one.
    EXPECT_EQ(first->listenerId(), 0);
    CObject* a = listener(first, "a");
    CObject* b = listener(a, "b");
    EXPECT_EQ(a->listenerId(), 1);
    EXPECT_EQ(b->listenerId(), 2);
    EXPECT_EQ(b->getNotifyServerId(), first->getNotifyServerId());
    // Frees id 2. The next child has the same name and parent but gets 3, so an old id can't reach
    // a newer listener.
    CObject::destroyTree(b);
    EXPECT_EQ(listener(a, "b")->listenerId(), 3);

    // A root deletes its server; a delivery by its id then reaches nobody and succeeds.
    const int32_t id = second->getNotifyServerId();
    CObject::destroyTree(second);
    EXPECT_EQ(CNotifyServer::serverCount(), servers + 1);
    CAttrMap arguments;
    EXPECT_EQ(CNotifyServer::notifyById(id, kSrc, kEv, arguments), nullptr);
    EXPECT_TRUE(arguments.isEmpty());
    CObject::destroyTree(first);
    EXPECT_EQ(CNotifyServer::serverCount(), servers);

    // Objects of a tree without a server.
    CObject* plain = new CObject();
    plain->initAsRoot();
    CObject* child = listener(plain, "c");
    // Without a server the listener id is -1, since 0 is the valid id of a root that has one; for
    // server ids, 0 means none.
    EXPECT_EQ(child->listenerId(), -1);
    EXPECT_EQ(child->getNotifyServerId(), 0);
    CObject::destroyTree(plain);
}

TEST_F(NotifyServerTest, ADeliveryTouchesTheArgumentsOnlyForASubscribedEvent) {
    CNotifyServer* server = root->notifyServer();
    CAttrMap arguments;
    // Nobody has subscribed to this event name yet, so the delivery ends before it writes its
    // routing entries into the map.
    EXPECT_EQ(server->notify(kSrc, kEv, arguments, false), nullptr);
    EXPECT_TRUE(arguments.isEmpty());

    // Subscribed, but from another sender.
    listener(ui, "a")->listenObject(CString("other"), kEv, CString("hit"));
    // The event name now has a subscription, so sender and event name are written before the
    // sender is found not to match. An untouched map therefore means no subscription to the event,
    // while a filled one doesn't prove that a handler ran.
    EXPECT_EQ(server->notify(kSrc, kEv, arguments, false), nullptr);
    EXPECT_EQ(textsOf(arguments),
              (std::map<std::string, std::string>{{"event-name", "ev"}, {"sender", "src"}}));
    EXPECT_TRUE(calls().empty());
}

TEST_F(NotifyServerTest, ListenersAreCalledInAddressOrderOnceWithTheLastHandler) {
    // Creation order says nothing about addresses, so the listeners are sorted before any order is
    // expected of them.
    std::vector<TListener*> listeners = byAddress({listener(ui, "a"), listener(ui, "b"), listener(ui, "c")});
    for (TListener* l : listeners) l->listenObject(kSrc, kEv, CString("hit"));
    // Subscribing again replaces the handler.
    listeners[1]->listenObject(kSrc, kEv, CString("args"));
    CAttrMap arguments;
    arguments.setInt("own", 7);
    EXPECT_EQ(source->notifyEvent(kEv, arguments, false), nullptr);
    const std::string n1 = utf8(listeners[0]->fullName()), n2 = utf8(listeners[1]->fullName()),
                      n3 = utf8(listeners[2]->fullName());
    // The second listener appears once, with its newer handler only. Its n=3 fits the caller's own
    // entry plus the sender and event-name entries added by the delivery.
    EXPECT_EQ(calls(), (std::vector<std::string>{"hit " + n1, "args " + n2 + " sender=src event=ev n=3",
                                                 "hit " + n3}));
    EXPECT_TRUE(ui->bridge.posts.empty());
}

TEST_F(NotifyServerTest, SubscriptionsChangedByAHandlerDuringADelivery) {
    // The listeners in delivery order are first, middle, last; the middle one acts.
    struct Case {
        const char* name;
        // Runs inside the middle listener's handler, when first has already been called and last
        // is still pending.
        std::function<void(TListener* first, TListener* last, TListener* fresh)> act;
        std::vector<std::string> firstDelivery;
        std::vector<std::string> secondDelivery;
    };
    const std::vector<Case> cases = {
        {"withdraws a later listener",
         [](TListener*, TListener* last, TListener*) { last->unlistenObject(kSrc, kEv); },
         {"hit first", "act middle"},
         {"hit first", "act middle"}},
        {"withdraws an earlier listener",
         [](TListener* first, TListener*, TListener*) { first->unlistenObject(kSrc, kEv); },
         {"hit first", "act middle", "hit last"},
         {"act middle", "hit last"}},
        {"subscribes a new listener",
         [](TListener*, TListener*, TListener* fresh) { fresh->listenObject(kSrc, kEv, CString("hit")); },
         {"hit first", "act middle", "hit last"},
         {"hit first", "act middle", "hit last", "hit fresh"}},
        {"destroys a later listener",
         [](TListener*, TListener* last, TListener*) { CObject::destroyTree(last); },
         {"hit first", "act middle", "delete last"},
         {"hit first", "act middle"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The group owns all four listeners, so destroying it cleans up a round even when the case
        // has already destroyed one of them.
        TListener* group = listener(ui, "g");
        std::vector<TListener*> ordered = byAddress(
            {listener(group, "w"), listener(group, "x"), listener(group, "y"), listener(group, "z")});
        // The listener that subscribes late has the highest address, so a running delivery that
        // took in new subscriptions would still reach it. Its absence from the first delivery
        // shows that the receivers are settled beforehand.
        TListener *first = ordered[0], *middle = ordered[1], *last = ordered[2], *fresh = ordered[3];
        // Calls read "hit first" and so on.
        std::map<std::string, std::string> names = {{utf8(first->fullName()), "first"},
                                                    {utf8(middle->fullName()), "middle"},
                                                    {utf8(last->fullName()), "last"},
                                                    {utf8(fresh->fullName()), "fresh"}};
        // Splits each call at its first space and swaps the full name for its role: if ui.g.w has
        // the lowest address, "hit ui.g.w" becomes "hit first". It also empties the record, so the
        // next use sees one delivery only.
        auto readable = [&]() {
            std::vector<std::string> out;
            for (const std::string& call : calls()) {
                const size_t space = call.find(' ');
                const std::string object = call.substr(space + 1);
                out.push_back(call.substr(0, space + 1) + (names.count(object) ? names[object] : object));
            }
            calls().clear();
            return out;
        };
        first->listenObject(kSrc, kEv, CString("hit"));
        middle->listenObject(kSrc, kEv, CString("act"));
        last->listenObject(kSrc, kEv, CString("hit"));
        // The middle handler runs in both deliveries but may change things only once; a second run
        // of the destroying case would use a deleted listener.
        bool acted = false;
        middle->action = [&](TListener*, CAttrMap*) {
            if (!acted) c.act(first, last, fresh);
            acted = true;
            return nullptr;
        };
        calls().clear();
        EXPECT_EQ(send(), nullptr);
        EXPECT_EQ(readable(), c.firstDelivery);
        EXPECT_EQ(send(), nullptr);
        EXPECT_EQ(readable(), c.secondDelivery);
        CObject::destroyTree(group);
        // Destroying listeners records "delete" calls, which must not leak into the next case.
        calls().clear();
    }
}

TEST_F(NotifyServerTest, AWithdrawalFromAnotherSenderDropsThePendingCallOfTheSameHandler) {
    // The target holds two subscriptions to one event from different senders, and the actor
    // withdraws the one that isn't being delivered. With "hit" both share a handler and the
    // pending call is lost; with "args" they differ and the call still arrives.
    for (const char* otherHandler : {"hit", "args"}) {
        SCOPED_TRACE(otherHandler);
        // The actor needs the lower address, so that the target's call is still pending when it
        // withdraws.
        std::vector<TListener*> pair = byAddress({listener(ui, "p"), listener(ui, "q")});
        TListener* actor = pair[0];
        TListener* target = pair[1];
        actor->listenObject(kSrc, kEv, CString("act"));
        target->listenObject(kSrc, kEv, CString("hit"));
        target->listenObject(CString("other"), kEv, CString(otherHandler));
        actor->action = [target](TListener*, CAttrMap*) {
            target->unlistenObject(CString("other"), kEv);
            return nullptr;
        };
        calls().clear();
        EXPECT_EQ(send(), nullptr);
        std::vector<std::string> expected = {"act " + utf8(actor->fullName())};
        // Only a call of the same handler counts as the withdrawn subscription.
        if (std::string(otherHandler) != "hit") expected.push_back("hit " + utf8(target->fullName()));
        EXPECT_EQ(calls(), expected);
        CObject::destroyTree(actor);
        CObject::destroyTree(target);
    }
}

TEST_F(NotifyServerTest, AWithdrawalInANestedDeliveryReachesTheOuterOne) {
    std::vector<TListener*> abc = byAddress({listener(ui, "a"), listener(ui, "b"), listener(ui, "c")});
    for (TListener* l : abc) l->listenObject(kSrc, kEv, CString("act"));
    int depth = 0;
    // Only the first call nests: depth is 0 for the outer delivery, and 1 when the inner one calls
    // this again, which then returns without sending. Without that check the recursion would not
    // end.
    abc[0]->action = [&](TListener*, CAttrMap*) -> CErrorList* {
        if (depth++ > 0) return nullptr;
        return send(); // the same event again, from inside its delivery
    };
    // Runs once in each delivery; by the second run the subscription is already gone, and
    // withdrawing it again does no harm.
    abc[1]->action = [&](TListener*, CAttrMap*) {
        abc[2]->unlistenObject(kSrc, kEv);
        return nullptr;
    };
    EXPECT_EQ(send(), nullptr);
    const std::string a = "act " + utf8(abc[0]->fullName()), b = "act " + utf8(abc[1]->fullName());
    // The outer delivery calls a, whose nested delivery calls a and b. There b withdraws c, so the
    // nested delivery skips it; the outer one then goes on to b and skips c as well, although c
    // was subscribed when it began.
    EXPECT_EQ(calls(), (std::vector<std::string>{a, a, b, b}));
}

TEST_F(NotifyServerTest, AFailingHandlerEndsTheDelivery) {
    std::vector<TListener*> abc = byAddress({listener(ui, "a"), listener(ui, "b"), listener(ui, "c")});
    abc[0]->listenObject(kSrc, kEv, CString("hit"));
    abc[1]->listenObject(kSrc, kEv, CString("fail"));
    abc[2]->listenObject(kSrc, kEv, CString("hit"));
    // The error list starts with the message, followed by locations from the failing handler
    // outwards: two in the test support, then the server, then the sending object.
    std::vector<std::string> entries = takeEntries(send());
    // The third listener is still subscribed but is not reached; the call made before the failure
    // stands.
    EXPECT_EQ(calls(), (std::vector<std::string>{"hit " + utf8(abc[0]->fullName())}));
    ASSERT_EQ(entries.size(), 5u);
    const std::string failing = utf8(abc[1]->fullName());
    EXPECT_EQ(entries[0], "Handler of '" + failing + "' failed.");
    EXPECT_TRUE(isLocation(entries[1], "tests/Core/EventTestSupport.h", failing)) << entries[1];
    EXPECT_TRUE(isLocation(entries[2], "tests/Core/EventTestSupport.h", "")) << entries[2];
    EXPECT_TRUE(isLocation(entries[3], "Sources/Core/CNotifyServer.cpp", "")) << entries[3];
    EXPECT_TRUE(isLocation(entries[4], "Sources/Core/CObjectEvents.cpp", "src")) << entries[4];
}

TEST_F(NotifyServerTest, ListenersOnAnotherThreadOrWithForceArePosted) {
    struct Case {
        const char* name;
        bool force;
        bool foreignBridge;
    };
    for (const Case& c :
         {Case{"force on the bridge thread", true, false}, Case{"another thread", false, true}}) {
        SCOPED_TRACE(c.name);
        ui->bridge.posts.clear();
        // The number only has to differ from this thread's id, since the test bridge records posts
        // and needs no running thread. In the force case the ids match, so force alone causes the
        // posting.
        ui->setBridgeThread(c.foreignBridge ? int32_t(gettid()) + 1 : int32_t(gettid()));
        std::vector<TListener*> ab = byAddress({listener(ui, "a"), listener(ui, "b")});
        ab[0]->listenObject(kSrc, kEv, CString("hit"));
        ab[1]->listenObject(kSrc, kEv, CString("args"));
        CAttrMap arguments;
        arguments.setInt("own", 7);
        EXPECT_EQ(source->notifyEvent(kEv, arguments, c.force), nullptr);
        EXPECT_TRUE(calls().empty());
        ASSERT_EQ(ui->bridge.posts.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            // A post carries the caller's own entries plus the name, id and handler of its
            // listener, so that the call can be made later from the post alone.
            EXPECT_EQ(ui->bridge.posts[i], (std::map<std::string, std::string>{
                                               {"event-name", "ev"},
                                               {"listener", utf8(ab[i]->fullName())},
                                               {"listener-id", std::to_string(ab[i]->listenerId())},
                                               {"listener-proc", i == 0 ? "hit" : "args"},
                                               {"own", "7"},
                                               {"sender", "src"}}));
        }
        // The caller's list is left with the routing of the last post.
        EXPECT_EQ(textsOf(arguments), ui->bridge.posts[1]);
        CObject::destroyTree(ab[0]);
        CObject::destroyTree(ab[1]);
        calls().clear();
    }
}

TEST_F(NotifyServerTest, AFailingPostEndsTheDeliveryBeforeAnyCall) {
    // A listener below a second bridge owner on this thread would be called after the posts.
    TBridgeOwner* local = add<TBridgeOwner>(root, "test:bridge-owner", "local");
    listener(local, "direct")->listenObject(kSrc, kEv, CString("hit"));
    ui->setBridgeThread(int32_t(gettid()) + 1);
    // Makes the post to the listener below ui fail, while the listener below local needs no post.
    ui->bridge.refuse = true;
    listener(ui, "posted")->listenObject(kSrc, kEv, CString("hit"));
    std::vector<std::string> entries = takeEntries(send());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], "Post refused.");
    EXPECT_TRUE(isLocation(entries[2], "Sources/Core/CNotifyServer.cpp", "")) << entries[2];
    EXPECT_TRUE(isLocation(entries[3], "Sources/Core/CObjectEvents.cpp", "src")) << entries[3];
    // The direct listener was not called either, so posts are made before the first direct call
    // and a refused post leaves no handler run.
    EXPECT_TRUE(calls().empty());
}

TEST_F(NotifyServerTest, DeliveryByIdIsAlwaysPosted) {
    TListener* a = listener(ui, "a");
    a->listenObject(kSrc, kEv, CString("hit"));
    CAttrMap arguments;
    // The bridge of ui is on this thread here, where notifyEvent without force would call the
    // handler directly; delivery by id posts all the same.
    EXPECT_EQ(CNotifyServer::notifyById(root->getNotifyServerId(), kSrc, kEv, arguments), nullptr);
    EXPECT_TRUE(calls().empty());
    ASSERT_EQ(ui->bridge.posts.size(), 1u);
    EXPECT_EQ(ui->bridge.posts[0]["listener"], "ui.a");

    ui->bridge.refuse = true;
    std::vector<std::string> entries =
        takeEntries(CNotifyServer::notifyById(root->getNotifyServerId(), kSrc, kEv, arguments));
    ASSERT_EQ(entries.size(), 4u);
    // The outermost location is the server, because no sending object takes part in a delivery by
    // id.
    EXPECT_TRUE(isLocation(entries[3], "Sources/Core/CNotifyServer.cpp", "")) << entries[3];
}

#ifndef NDEBUG
// Nothing waits for a handler that is running, so debug builds stop at a withdrawal made on
// another thread while a delivery there is in the listener's handler. Once the handler has returned
// the same withdrawal is fine.
TEST_F(NotifyServerTest, AWithdrawalWhileAnotherThreadRunsTheHandlerFailsAnAssertion) {
    // This style runs the test program anew for the death check instead of continuing in a bare
    // fork, which matters because the delivering thread is alive at that point.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using namespace std::chrono_literals;
    TListener* a = listener(ui, "a");
    // These form the handshake: the handler sets entered and then stays inside until the main
    // thread sets released.
    std::atomic<bool> entered{false}, released{false};
    // Each side waits at most 10 s for the other.
    const auto waitFor = [](const std::atomic<bool>& flag) {
        for (int i = 0; i < 10000 && !flag; ++i) std::this_thread::sleep_for(1ms);
        return bool(flag);
    };
    a->action = [&](TListener*, CAttrMap*) -> CErrorList* {
        entered = true;
        waitFor(released);
        return nullptr;
    };
    a->listenObject(kSrc, kEv, CString("act"));
    std::thread deliverer([&] {
        // The listener's bridge runs on the delivering thread: it is called there directly.
        ui->setBridgeThread(int32_t(gettid()));
        EXPECT_EQ(send(), nullptr);
    });
    ASSERT_TRUE(waitFor(entered));
    // Must come between entered and released, while the handler is certainly running. The
    // assertion ends only the child process, so in this one the subscription still exists
    // afterwards.
    EXPECT_DEATH(a->unlistenObject(kSrc, kEv), "listener withdrawn while another thread runs its handler");
    released = true;
    // Waits until the delivery is completely over, which makes the next withdrawal legal, and
    // keeps the locals captured by reference alive for as long as the thread uses them.
    deliverer.join();
    a->unlistenObject(kSrc, kEv);
    // Drops the call recorded by the delivering thread, so that the last check sees only the new
    // delivery.
    calls().clear();
    EXPECT_EQ(send(), nullptr);
    EXPECT_TRUE(calls().empty());
}
#endif
