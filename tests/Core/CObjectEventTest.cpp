// Running events, subscribing and withdrawing, sending events, the reach of event bridges,
// subscriptions at destruction, and posting through a bridge.
#include "EventTestSupport.h"

using namespace tml;
using namespace tml::eventtest;

using ObjectEventTest = RecordingBridgeTest;

// Runs events directly on one object, with no bridge or subscription involved. "hit" is recorded
// without its arguments, while "args" reports the sender, the event name and n, the size of the
// list it was given: 2 here, then 0 for the call without a list.
TEST_F(ObjectEventTest, RunEventCallsTheBoundHandler) {
    TListener* a = listener(ui, "a");
    CAttrMap arguments;
    arguments.setFromText("sender", CString("s"));
    arguments.setFromText("event-name", CString("e"));
    EXPECT_EQ(a->runEvent(CString("hit"), arguments), nullptr);
    EXPECT_EQ(a->runEvent(CString("args"), arguments), nullptr);
    // Without arguments an alternate handler gets an empty list.
    EXPECT_EQ(a->runEvent(CString("args")), nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string>{"hit ui.a", "args ui.a sender=s event=e n=2",
                                                 "args ui.a sender= event= n=0"}));

    std::vector<std::string> unknown = takeEntries(a->runEvent(CString("nope"), arguments));
    // An unknown name fails inside runEvent() itself, so the error holds just the message and one
    // location, which names the object.
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_EQ(unknown[0], "Unknown event 'nope'.");
    EXPECT_TRUE(isLocation(unknown[1], "Sources/Core/CObjectEvents.cpp", "ui.a")) << unknown[1];

    std::vector<std::string> failed = takeEntries(a->runEvent(CString("fail")));
    // The message comes first, then three locations. The last one, at index 3, is the one from
    // CObjectEvents.cpp, added after the handler has returned its error.
    ASSERT_EQ(failed.size(), 4u);
    EXPECT_EQ(failed[0], "Handler of 'ui.a' failed.");
    EXPECT_TRUE(isLocation(failed[3], "Sources/Core/CObjectEvents.cpp", "ui.a")) << failed[3];
}

#ifdef NDEBUG
TEST_F(ObjectEventTest, ListenObjectWithAnUnknownHandlerOnlyLogs) {
    RecordingListener log;
    setLogListener(&log);
    TListener* a = listener(ui, "a");
    a->listenObject(kSrc, kEv, CString("nope"));
    root->listenObject(kSrc, kEv, CString("nope"));
    // The location suffix carries the full name of the subscribing object. The root's line ends
    // without one, since the root contributes no name to full names.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"Event handler 'nope' not found in listenObject(). // ui.a",
                                        "Event handler 'nope' not found in listenObject()."}));
    EXPECT_TRUE(a->listenMap().isEmpty());
    CAttrMap arguments;
    EXPECT_EQ(source->notifyEvent(kEv, arguments, false), nullptr);
    EXPECT_TRUE(arguments.isEmpty()); // the event was never subscribed
    EXPECT_TRUE(calls().empty());
}
#else
// Debug builds stop at a handler name that the class does not bind.
TEST_F(ObjectEventTest, ListenObjectWithAnUnknownHandlerFailsAnAssertion) {
    TListener* a = listener(ui, "a");
    // EXPECT_DEATH runs its statement in a child process, so the failed calls leave this process's
    // objects as they were and the valid subscription below still starts from an empty listen map.
    EXPECT_DEATH(a->listenObject(kSrc, kEv, CString("nope")), "binds no event of the handler's name");
    EXPECT_DEATH(root->listenObject(kSrc, kEv, CString("nope")), "binds no event of the handler's name");
    a->listenObject(kSrc, kEv, CString("hit"));
    EXPECT_FALSE(a->listenMap().isEmpty());
}
#endif

TEST_F(ObjectEventTest, TheListenMapFollowsSubscriptionsAndWithdrawals) {
    TListener* a = listener(ui, "a");
    a->listenObject(kSrc, CString("e1"), CString("hit"));
    a->listenObject(kSrc, CString("e2"), CString("args"));
    // Flattens the two-level listen map, sender name first and event name below it, into
    // "sender:event:flag" strings. The flag tells the two kinds of handler apart: 0 for "hit", 1
    // for "args", which takes the argument list.
    auto events = [&]() {
        std::vector<std::string> out;
        for (auto* sender = a->listenMap().begin().node(); sender; sender = sender->next())
            for (auto* event = sender->value().begin().node(); event; event = event->next())
                out.push_back(utf8(sender->key()) + ":" + utf8(event->key()) + ":" +
                              std::to_string(event->value().flag));
        return out;
    };
    EXPECT_EQ(events(), (std::vector<std::string>{"src:e1:0", "src:e2:1"}));
    // A withdrawal has to match both sender and event. A known sender with an unknown event, or
    // the reverse, changes nothing and is no error.
    a->unlistenObject(kSrc, CString("e3"));
    a->unlistenObject(CString("other"), CString("e1"));
    EXPECT_EQ(events(), (std::vector<std::string>{"src:e1:0", "src:e2:1"}));
    a->unlistenObject(kSrc, CString("e1"));
    EXPECT_EQ(source->notifyEvent(CString("e1"), false), nullptr);
    EXPECT_TRUE(calls().empty());
    a->unlistenObject(kSrc, CString("e2"));
    // With its last event gone the sender's own entry must go as well, or the outer map would not
    // be empty.
    EXPECT_TRUE(a->listenMap().isEmpty());
}

TEST_F(ObjectEventTest, WithoutANotifyServerSubscriptionsStayInTheListenMap) {
    CObject* plain = new CObject();
    plain->initAsRoot();
    // This tree does have a bridge, so the absence of posts below comes from the missing notify
    // server and not from a missing bridge.
    TBridgeOwner* owner = add<TBridgeOwner>(plain, "test:bridge-owner", "ui");
    TListener* a = listener(owner, "a");
    TListener* sender = listener(plain, "src");
    a->listenObject(kSrc, kEv, CString("hit"));
    EXPECT_EQ(a->listenMap().count(), 1);
    CAttrMap arguments;
    EXPECT_EQ(sender->notifyEvent(kEv, arguments, true), nullptr);
    EXPECT_TRUE(arguments.isEmpty());
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(owner->bridge.posts.empty());
    // This tree is separate from the fixture's root, so the test has to destroy it; that takes the
    // owner, the subscriber and the sender with it.
    CObject::destroyTree(plain);
}

TEST_F(ObjectEventTest, OnlySubscribersBelowAnEventBridgeAreReached) {
    TListener* outside = listener(root, "outside");
    TListener* group = listener(root, "group");
    TListener* deep = listener(listener(ui, "panel"), "deep");
    TListener* beside = listener(group, "beside");
    // All three subscribe alike, but only "deep" has a bridge owner (ui) among its ancestors.
    // "outside" and "beside" have only plain listeners and the root above them.
    for (TListener* l : {outside, deep, beside}) l->listenObject(kSrc, kEv, CString("hit"));
    // With false the handler runs before notifyEvent() returns, yet a subscriber still needs a
    // bridge above it. With true, further down, the same subscriber gets a post and no handler
    // runs.
    EXPECT_EQ(source->notifyEvent(kEv, false), nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string>{"hit ui.panel.deep"}));
    calls().clear();
    EXPECT_EQ(source->notifyEvent(kEv, true), nullptr);
    EXPECT_TRUE(calls().empty());
    ASSERT_EQ(ui->bridge.posts.size(), 1u);
    EXPECT_EQ(ui->bridge.posts[0]["listener"], "ui.panel.deep");
}

TEST_F(ObjectEventTest, SubscriptionsGoWithTheSubscriberAndOutliveTheSender) {
    TListener* a = listener(ui, "a");
    TListener* b = listener(ui, "b");
    a->listenObject(kSrc, kEv, CString("hit"));
    a->listenObject(CString("other"), CString("e2"), CString("hit"));
    b->listenObject(kSrc, kEv, CString("hit"));
    CObject::destroyTree(a);
    // Destroying a listener is itself recorded as a "delete" call, so the list is cleared before
    // the event is sent.
    calls().clear();
    EXPECT_EQ(source->notifyEvent(kEv, false), nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string>{"hit ui.b"}));

    // A new object under the sender's full name reaches the same subscribers.
    CObject::destroyTree(source);
    // The old sender is destroyed first so that its name is free; a second "src" beside it would
    // be numbered and have another full name. Subscriptions match by that name, not by object.
    source = listener(root, "src");
    calls().clear();
    EXPECT_EQ(source->notifyEvent(kEv, false), nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string>{"hit ui.b"}));
}

TEST_F(ObjectEventTest, RunEventBridgedAlwaysPostsThroughTheNearestBridge) {
    TListener* a = listener(listener(ui, "panel"), "a");
    CAttrMap arguments;
    arguments.setInt("own", 3);
    // The sender is plain text here: no object called "someone" exists. The call adds its four
    // keys to the caller's own list, so "own" and the added entries both end up in the post and in
    // arguments.
    a->runEventBridged(CString("someone"), CString("hit"), arguments);
    EXPECT_TRUE(calls().empty());
    ASSERT_EQ(ui->bridge.posts.size(), 1u);
    const std::map<std::string, std::string> expected = {{"listener", "ui.panel.a"},
                                                         {"listener-id", std::to_string(a->listenerId())},
                                                         {"listener-proc", "hit"},
                                                         {"own", "3"},
                                                         {"sender", "someone"}};
    EXPECT_EQ(ui->bridge.posts[0], expected);
    EXPECT_EQ(textsOf(arguments), expected);

    // No bridge: nothing, the list stays as it was.
    CAttrMap untouched;
    listener(root, "outside")->runEventBridged(CString("someone"), CString("hit"), untouched);
    EXPECT_TRUE(untouched.isEmpty());

    // A refused post is logged with the listener's location and dropped.
    RecordingListener log;
    setLogListener(&log);
    ui->bridge.refuse = true;
    a->runEventBridged(CString("someone"), CString("hit"), arguments);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "Post refused.");
    EXPECT_TRUE(isLocation(log.lines[2], "Sources/Core/CObjectEvents.cpp", "ui.panel.a")) << log.lines[2];
    EXPECT_EQ(ui->bridge.posts.size(), 1u);
}

TEST_F(ObjectEventTest, ReleaseBridgedAsksTheParentThroughItsBridge) {
    // Neither call has a bridge to post through: the root has no parent, and the child's parent
    // "outside" has no bridge above it.
    root->releaseBridged();
    listener(listener(root, "outside"), "child")->releaseBridged();
    // The object itself is not considered: a bridge object's own release needs a bridge above it.
    ui->releaseBridged();
    EXPECT_TRUE(ui->bridge.posts.empty());

    TListener* panel = listener(ui, "panel");
    TListener* child = listener(panel, "child");
    child->releaseBridged();
    ASSERT_EQ(ui->bridge.posts.size(), 1u);
    // The listener is the parent, with the parent's id, and the object to be released is named
    // only as the sender.
    EXPECT_EQ(ui->bridge.posts[0],
              (std::map<std::string, std::string>{{"listener", "ui.panel"},
                                                  {"listener-id", std::to_string(panel->listenerId())},
                                                  {"listener-proc", "release-child-bridged"},
                                                  {"sender", "ui.panel.child"}}));
    // Posting alone releases nothing; the child lives until the posted event is run.
    EXPECT_EQ(panel->childCount(), 1);

    // Run as the bridge would, the event destroys the child.
    CAttrMap posted;
    // The handler finds the child to destroy by the full name in "sender"; the other posted
    // entries are not needed for it.
    posted.setFromText("sender", CString("ui.panel.child"));
    EXPECT_EQ(panel->runEvent(CString("release-child-bridged"), posted), nullptr);
    EXPECT_EQ(panel->childCount(), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"delete ui.panel.child"}));
}

TEST_F(ObjectEventTest, AHandlerThatDestroysTheObjectBeforeFailingIsLocatedByTheNameItHad) {
    // Run directly: the object running the event destroys itself.
    TListener* a = listener(ui, "a");
    // self is gone once destroyTree() returns, so the error is made with an empty name instead of
    // asking the object for its own.
    a->action = [](TListener* self, CAttrMap*) {
        CObject::destroyTree(self);
        return TML_ERROR(CString::empty(), "@tmlstr_Test_gone Gone.");
    };
    std::vector<std::string> errors = takeEntries(a->runEvent(CString("act")));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Gone.");
    // The name in this location must have been taken before the handler ran, as the object no
    // longer exists when the location is added.
    EXPECT_TRUE(isLocation(errors.back(), "Sources/Core/CObjectEvents.cpp", "ui.a")) << errors.back();

    // Sent: a listener destroys the sender.
    TListener* b = listener(ui, "b");
    b->listenObject(kSrc, kEv, CString("act"));
    b->action = [this](TListener*, CAttrMap*) {
        CObject::destroyTree(source);
        // Cleared because the fixture's pointer would otherwise refer to the destroyed sender. The
        // notifyEvent() call under way has already read it.
        source = nullptr;
        return TML_ERROR(CString::empty(), "@tmlstr_Test_gone Gone.");
    };
    errors = takeEntries(source->notifyEvent(kEv, false));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Gone.");
    EXPECT_TRUE(isLocation(errors.back(), "Sources/Core/CObjectEvents.cpp", "src")) << errors.back();
    EXPECT_EQ(root->findObject(kSrc), nullptr);
}
