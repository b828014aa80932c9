// References: binding by attribute or fixed path, moving the owner's subscriptions when bound
// again, listening before binding, copies, equality, reset and owned arrays of references.
#include "CTargetTestSupport.h"

#include "Core/COwnedArray.h"

using namespace tml;
using namespace tml::targettest;

namespace {

using Names = std::vector<std::string>;
using Subs = std::set<std::string>;

const CString kNone = CString::empty();

} // namespace

TEST_F(TargetTest, TheAttributeNamesTheTargetAndWinsOverTheFixedPath) {
    ASSERT_EQ(holder->setAttribute(CString("target"), CString("ui.a"), true), nullptr);
    CTarget<TView*> ref;
    ref.init(holder, CString("ui.b"), CString("changed"), nullptr, CString("target"));
    EXPECT_EQ(ref.receiver(), holder);
    EXPECT_EQ(utf8(ref.fullName()), "ui.a");
    EXPECT_EQ(ref.resolve(), a);

    // The reference follows the attribute at its next read.
    ASSERT_EQ(holder->setAttribute(CString("target"), CString("^.b"), true), nullptr);
    EXPECT_EQ(ref.resolve(), b);

    // A named attribute that the owner lacks gives an empty path; the fixed path is not consulted.
    CTarget<TView*> missing;
    missing.listen(CString("ping"), CString("on-a"));
    calls().clear();
    missing.init(holder, CString("ui.b"), CString("changed"), nullptr, CString("nothing"));
    EXPECT_TRUE(missing.fullName().isEmpty());
    EXPECT_EQ(missing.resolve(), nullptr);
    EXPECT_EQ(takeCalls(), Names{"changed ui.h"}); // the change event of init only
    EXPECT_EQ(subscriptions(holder), Subs{});
}

TEST_F(TargetTest, BindingAgainFromAToBMovesEverySubscription) {
    CTarget<TView*> ref;
    // Listening before init only records.
    ref.listen(CString("ping"), CString("on-a"));
    ref.listen(CString("pong"), CString("on-b"));
    EXPECT_EQ(subscriptions(holder), Subs{});
    EXPECT_EQ(ref.listenMap().count(), 2);

    ref.init(holder, CString("ui.a"), kNone, nullptr, kNone);
    EXPECT_EQ(subscriptions(holder), (Subs{"ui.a/ping", "ui.a/pong"}));
    send(a, "ping");
    send(a, "pong");
    EXPECT_EQ(takeCalls(), (Names{"on-a ui.h ui.a", "on-b ui.h ui.a"}));

    ref.init(holder, CString("ui.b"), kNone, nullptr, kNone);
    EXPECT_EQ(subscriptions(holder), (Subs{"ui.b/ping", "ui.b/pong"}));
    send(a, "ping");
    send(a, "pong");
    send(b, "ping");
    EXPECT_EQ(takeCalls(), (Names{"on-a ui.h ui.b"}));

    // Listening after init subscribes at once; a second handler for an event replaces the first.
    ref.listen(CString("ping"), CString("on-b"));
    ref.listen(CString("extra"), CString("on-a"));
    EXPECT_EQ(subscriptions(holder), (Subs{"ui.b/extra", "ui.b/ping", "ui.b/pong"}));
    send(b, "ping");
    send(b, "extra");
    EXPECT_EQ(takeCalls(), (Names{"on-b ui.h ui.b", "on-a ui.h ui.b"}));

    // Subscriptions hold before the target exists: they follow the name.
    ref.init(holder, CString(".later"), kNone, nullptr, kNone);
    EXPECT_EQ(utf8(ref.fullName()), "ui.h.later");
    TView* later = add<TView>(holder, "test:view", "later");
    send(later, "pong");
    EXPECT_EQ(takeCalls(), (Names{"on-b ui.h ui.h.later"}));
    EXPECT_EQ(ref.resolve(), later);

    // An empty path subscribes nothing; destruction then withdraws nothing more.
    ref.init(holder, kNone, kNone, nullptr, kNone);
    EXPECT_EQ(subscriptions(holder), Subs{});
}

TEST_F(TargetTest, BindingAgainAfterTheNamingAttributeChangedWithdrawsWhatWasSubscribed) {
    ASSERT_EQ(holder->setAttribute(CString("target"), CString("ui.a"), true), nullptr);
    CTarget<TView*> ref;
    ref.init(holder, kNone, kNone, nullptr, CString("target"));
    ref.listen(CString("ping"), CString("on-a"));
    ref.listen(CString("pong"), CString("on-b"));

    ASSERT_EQ(holder->setAttribute(CString("target"), CString("ui.b"), true), nullptr);
    EXPECT_EQ(ref.resolve(), b);
    // A read does not move subscriptions.
    EXPECT_EQ(subscriptions(holder), (Subs{"ui.a/ping", "ui.a/pong"}));

    // Listening again moves that one entry.
    ref.listen(CString("pong"), CString("on-b"));
    EXPECT_EQ(subscriptions(holder), (Subs{"ui.a/ping", "ui.b/pong"}));

    ref.init(holder, kNone, kNone, nullptr, CString("target"));
    EXPECT_EQ(subscriptions(holder), (Subs{"ui.b/ping", "ui.b/pong"}));
    send(a, "ping");
    send(a, "pong");
    send(b, "ping");
    EXPECT_EQ(takeCalls(), (Names{"on-a ui.h ui.b"}));

    // The same after the attribute names nothing at all.
    ASSERT_EQ(holder->setAttribute(CString("target"), kNone, true), nullptr);
    ref.init(holder, kNone, kNone, nullptr, CString("target"));
    EXPECT_EQ(subscriptions(holder), Subs{});

    // A reference bound for another owner leaves no subscription on the previous one.
    CTarget<TView*> moved;
    moved.init(holder, CString("ui.a"), kNone, nullptr, kNone);
    moved.listen(CString("ping"), CString("on-a"));
    THolder* second = add<THolder>(ui, "test:holder", "second");
    moved.init(second, CString("ui.a"), kNone, nullptr, kNone);
    EXPECT_EQ(subscriptions(holder), Subs{});
    EXPECT_EQ(subscriptions(second), Subs{"ui.a/ping"});
    moved.reset();
    EXPECT_EQ(subscriptions(second), Subs{});
}

TEST_F(TargetTest, BindingRepeatsEveryStepAndClearsTheReadState) {
    CTarget<TView*> ref;
    ref.listen(CString("ping"), CString("on-a"));
    ref.init(holder, CString("ui.a"), CString("changed"), nullptr, kNone);
    EXPECT_EQ(takeCalls(), Names{"changed ui.h"});
    EXPECT_EQ(ref.resolve(), a);
    EXPECT_EQ(takeCalls(), Names{"changed ui.h"});
    ref.setReportMissing(true);

    // The same name again: cleared and announced again; the first read announces the same target.
    ref.init(holder, CString("ui.a"), CString("changed"), nullptr, kNone);
    EXPECT_EQ(ref.cachedTarget(), nullptr);
    EXPECT_FALSE(ref.reportMissing());
    EXPECT_EQ(subscriptions(holder), Subs{"ui.a/ping"});
    EXPECT_EQ(ref.resolve(), a);
    EXPECT_EQ(takeCalls(), (Names{"changed ui.h", "changed ui.h"}));

    // A change event that the receiver's class lacks is logged; init completes.
    RecordingListener log;
    setLogListener(&log);
    ref.init(holder, CString("ui.b"), CString("nope"), a, kNone);
    setLogListener(nullptr);
    EXPECT_EQ(ref.receiver(), a);
    EXPECT_EQ(subscriptions(holder), Subs{"ui.b/ping"});
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "Unknown event 'nope'.");
}

TEST_F(TargetTest, ResetAndDestructionWithdrawOnlyTheReferencesOwnSubscriptions) {
    {
        CTarget<TView*> never;
        never.listen(CString("ping"), CString("on-a"));
    }
    holder->listenObject(CString("ui.a"), CString("direct"), CString("on-b")); // made beside any reference
    {
        CTarget<TView*> ref;
        ref.init(holder, CString("ui.a"), kNone, nullptr, kNone);
        ref.listen(CString("ping"), CString("on-a"));
        ref.listen(CString("pong"), CString("on-a"));
        EXPECT_EQ(subscriptions(holder), (Subs{"ui.a/direct", "ui.a/ping", "ui.a/pong"}));
        ref.reset();
        EXPECT_EQ(subscriptions(holder), Subs{"ui.a/direct"});
        EXPECT_EQ(ref.owner(), nullptr);
        EXPECT_EQ(ref.listenMap().count(), 0);
        EXPECT_FALSE(ref.followsViewArea());

        // After reset, init behaves as on a new reference.
        ref.listen(CString("ping"), CString("on-a"));
        ref.init(holder, CString("ui.b"), kNone, nullptr, kNone);
        EXPECT_EQ(subscriptions(holder), (Subs{"ui.a/direct", "ui.b/ping"}));
    }
    EXPECT_EQ(subscriptions(holder), Subs{"ui.a/direct"});
}

TEST_F(TargetTest, ACopyOwnsNoSubscriptions) {
    auto* ref = new CTarget<TView*>();
    ref->init(holder, CString("ui.a"), CString("changed"), nullptr, kNone);
    ref->listen(CString("ping"), CString("on-a"));
    ref->setReportMissing(true);
    EXPECT_EQ(ref->resolve(), a);

    auto* copy = new CTarget<TView*>(*ref);
    EXPECT_TRUE(copy->fullName().isEmpty());
    EXPECT_EQ(copy->listenMap().count(), 1);
    EXPECT_TRUE(copy->equals(*ref));
    EXPECT_EQ(copy->resolve(), a);
    delete copy;
    EXPECT_EQ(subscriptions(holder), Subs{"ui.a/ping"});
    send(a, "ping");
    EXPECT_EQ(takeCalls().back(), "on-a ui.h ui.a");
    delete ref;
    EXPECT_EQ(subscriptions(holder), Subs{});
}

TEST_F(TargetTest, EqualityComparesHowTheReferencesAreBound) {
    ASSERT_EQ(holder->setAttribute(CString("target"), CString("ui.a"), true), nullptr);
    CTarget<TView*> base;
    base.init(holder, CString("ui.a"), CString("changed"), nullptr, CString("target"));
    base.setReportMissing(true);
    struct Case {
        const char* name;
        std::function<void(CTarget<TView*>&)> bind;
        bool equal;
    } cases[] = {
        {"same binding, resolved and listening",
         [&](CTarget<TView*>& r) {
             r.init(holder, CString("ui.a"), CString("changed"), holder, CString("target"));
             r.setReportMissing(true);
             r.listen(CString("view-area-update"), CString("on-a"));
             EXPECT_EQ(r.resolve(), a);
         },
         true},
        {"reportMissing differs",
         [&](CTarget<TView*>& r) {
             r.init(holder, CString("ui.a"), CString("changed"), nullptr, CString("target"));
         },
         false},
        {"fixed path differs",
         [&](CTarget<TView*>& r) {
             r.init(holder, CString("ui.b"), CString("changed"), nullptr, CString("target"));
             r.setReportMissing(true);
         },
         false},
        {"receiver differs",
         [&](CTarget<TView*>& r) {
             r.init(holder, CString("ui.a"), CString("changed"), a, CString("target"));
             r.setReportMissing(true);
         },
         false},
        {"owner differs",
         [&](CTarget<TView*>& r) {
             r.init(a, CString("ui.a"), CString("changed"), holder, CString("target"));
             r.setReportMissing(true);
         },
         false},
        {"unbound", [](CTarget<TView*>&) {}, false},
    };
    for (const Case& c : cases) {
        CTarget<TView*> other;
        c.bind(other);
        EXPECT_EQ(other.equals(base), c.equal) << c.name;
    }
}

TEST_F(TargetTest, OwnedArraysOfReferencesGrowAndShrinkFromTheEnd) {
    COwnedArray<CTarget<CObject*>> refs;
    std::vector<int> capacities;
    std::vector<bool> inlineAfter;
    for (const char* path : {"ui.a", "ui.b", "ui.plain", "ui.h"}) {
        CTarget<CObject*>* ref = refs.addNew();
        EXPECT_EQ(ref->owner(), nullptr);
        ref->init(holder, CString(path), kNone, nullptr, kNone);
        ref->listen(CString("ping"), CString("on-a"));
        capacities.push_back(refs.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{1, 3, 3, 7}));
    EXPECT_EQ(refs[2]->resolve(), plain); // CObject takes any object
    EXPECT_EQ(subscriptions(holder), (Subs{"ui.a/ping", "ui.b/ping", "ui.h/ping", "ui.plain/ping"}));

    CTarget<CObject*>* first = refs[0];
    refs.setCount(2);
    EXPECT_EQ(refs[0], first);
    EXPECT_EQ(subscriptions(holder), (Subs{"ui.a/ping", "ui.b/ping"}));
    refs.setCount(5);
    EXPECT_EQ(refs.count(), 5);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(refs[i]->owner(), nullptr) << i;
    refs.setCount(0);
    EXPECT_EQ(subscriptions(holder), Subs{});
}

TEST_F(TargetTest, ANewTargetIsAskedForViewAreaNoticesOnlyWhenTheHolderFollowsThem) {
    CTarget<TView*> ref;
    ref.listen(CString("view-area-update"), CString("on-a"));
    EXPECT_TRUE(ref.followsViewArea());

    // init clears the target: without a change event nothing is asked.
    ref.init(holder, CString("ui.a"), kNone, nullptr, kNone);
    EXPECT_EQ(takeCalls(), Names{});
    // The first read announces a: its change event, then the request.
    ref.init(holder, CString("ui.a"), CString("changed"), nullptr, kNone);
    EXPECT_EQ(takeCalls(), Names{"changed ui.h"});
    EXPECT_EQ(ref.resolve(), a);
    EXPECT_EQ(takeCalls(), (Names{"changed ui.h", "request ui.a"}));

    // A change event whose handler reads the reference during init: asked from there, and again
    // by init itself.
    holder->onChanged = [&](THolder*) { (void)ref.resolve(); };
    ref.init(holder, CString("ui.b"), CString("changed"), nullptr, kNone);
    holder->onChanged = nullptr;
    EXPECT_EQ(takeCalls(), (Names{"changed ui.h", "changed ui.h", "request ui.b", "request ui.b"}));

    // A target that is gone: the change event only.
    CObject::destroyTree(b);
    EXPECT_EQ(ref.resolve(), nullptr);
    EXPECT_EQ(takeCalls(), Names{"changed ui.h"});

    // Without "view-area-update" in the listen map no request is made.
    CTarget<TView*> quiet;
    quiet.init(holder, CString("ui.a"), CString("changed"), nullptr, kNone);
    EXPECT_EQ(quiet.resolve(), a);
    EXPECT_EQ(takeCalls(), (Names{"changed ui.h", "changed ui.h"}));
}

TEST_F(TargetTest, AnInterfaceTargetIsConvertedBothWays) {
    TRangeView* range = add<TRangeView>(ui, "test:range-view", "range");
    CTarget<TRange*> ref;
    ref.listen(CString("view-area-update"), CString("on-a"));
    ref.init(holder, CString("ui.range"), kNone, nullptr, kNone);
    calls().clear();
    TRange* found = ref.resolve();
    ASSERT_EQ(found, static_cast<TRange*>(range));
    EXPECT_EQ(found->span(), 7);
    EXPECT_EQ(takeCalls(), Names{"request ui.range"});
    // An object without the interface is not found.
    ref.init(holder, CString("ui.a"), kNone, nullptr, kNone);
    EXPECT_EQ(ref.resolve(), nullptr);
}

TEST_F(TargetTest, TwoReferencesOfOneOwnerToOneEventEachWithdrawOnlyTheirOwn) {
    CTarget<TView*> first;
    CTarget<TView*> second;
    first.init(holder, CString("ui.a"), kNone, nullptr, kNone);
    first.listen(CString("ping"), CString("on-a"));
    second.init(holder, CString("ui.a"), kNone, nullptr, kNone);
    second.listen(CString("ping"), CString("on-a"));
    send(a, "ping");
    EXPECT_EQ(takeCalls(), Names{"on-a ui.h ui.a"}); // one subscription of the owner

    // One is bound again (to another target, then to the same one): the other still receives.
    first.init(holder, CString("ui.b"), kNone, nullptr, kNone);
    send(a, "ping");
    send(b, "ping");
    EXPECT_EQ(takeCalls(), (Names{"on-a ui.h ui.a", "on-a ui.h ui.b"}));
    second.init(holder, CString("ui.a"), kNone, nullptr, kNone);
    first.init(holder, CString("ui.a"), kNone, nullptr, kNone);
    first.reset();
    send(a, "ping");
    EXPECT_EQ(takeCalls(), Names{"on-a ui.h ui.a"});
    EXPECT_EQ(subscriptions(holder), Subs{"ui.a/ping"});
    second.reset();
    send(a, "ping");
    EXPECT_EQ(takeCalls(), Names{});
    EXPECT_EQ(subscriptions(holder), Subs{});

    // Different handlers: the newest reference's handler runs; when it withdraws, the other's
    // handler takes over.
    {
        CTarget<TView*> older;
        older.init(holder, CString("ui.a"), kNone, nullptr, kNone);
        older.listen(CString("ping"), CString("on-a"));
        {
            CTarget<TView*> newer;
            newer.init(holder, CString("ui.a"), kNone, nullptr, kNone);
            newer.listen(CString("ping"), CString("on-b"));
            send(a, "ping");
            EXPECT_EQ(takeCalls(), Names{"on-b ui.h ui.a"});
            // Listening again with another handler replaces that reference's own subscription.
            newer.listen(CString("ping"), CString("on-ping"));
            send(a, "ping");
            EXPECT_EQ(takeCalls(), Names{"on-ping ui.h ui.a"});
        }
        send(a, "ping");
        EXPECT_EQ(takeCalls(), Names{"on-a ui.h ui.a"});
    }
    send(a, "ping");
    EXPECT_EQ(takeCalls(), Names{});
    EXPECT_EQ(subscriptions(holder), Subs{});
}
