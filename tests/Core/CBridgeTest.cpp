#include "Core/CBridgeBase.h"
#include "Core/CBridgeRegistry.h"
#include "Core/COwnedBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using namespace tml;

namespace {

struct Call {
    const CBridge* bridge;
    const CBridgeNotification* notification;
};

// The owner of the test bridges: records every notification they receive.
struct BridgedOwner {
    std::vector<Call> calls;
};

class TestBridge : public COwnedBridge<BridgedOwner> {
public:
    explicit TestBridge(BridgedOwner* owner) : COwnedBridge<BridgedOwner>(owner) {}
    ~TestBridge() override { detach(); }

    void onBridgeNotify(const CBridgeNotification* notification) override {
        owner()->calls.push_back(Call{this, notification});
    }
};

class TestBase : public CBridgeBase {
public:
    ~TestBase() override { closeBridges(); }
    using CBridgeBase::closeBridges;
};

// Files bridges under ten times the key source.
class ScaledBase : public TestBase {
public:
    int64_t getBridgeKey(int64_t keySource) override { return keySource * 10; }
};

} // namespace

TEST(CBridge, ANotificationReachesTheBridgesOfItsKeyInAddressOrder) {
    TestBase base;
    BridgedOwner owner;
    std::vector<std::unique_ptr<TestBridge>> onFive;
    for (int i = 0; i < 3; ++i) {
        onFive.push_back(std::make_unique<TestBridge>(&owner));
        onFive.back()->attach(&base, 5);
    }
    TestBridge onSeven(&owner), onZero(&owner);
    onSeven.attach(&base, 7);
    onZero.attach(&base, 0);
    EXPECT_EQ(base.keyCount(), 3);
    EXPECT_EQ(base.bridgeCount(5), 3);

    CBridgeNotification five;
    five.key = 5;
    base.notifyBridges(&five);
    std::vector<const CBridge*> expected;
    for (auto& b : onFive) expected.push_back(b.get());
    std::sort(expected.begin(), expected.end(),
              [](const CBridge* a, const CBridge* b) { return uintptr_t(a) < uintptr_t(b); });
    ASSERT_EQ(owner.calls.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(owner.calls[i].bridge, expected[i]);
        EXPECT_EQ(owner.calls[i].notification, &five);
    }

    owner.calls.clear();
    CBridgeNotification nobody;
    nobody.key = 9;
    base.notifyBridges(&nobody);
    EXPECT_TRUE(owner.calls.empty());

    // Notifying null goes to key 0, and the bridges receive null.
    base.notifyBridges(nullptr);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0].bridge, &onZero);
    EXPECT_EQ(owner.calls[0].notification, nullptr);
}

TEST(CBridge, AttachingFilesOnceMovesBetweenBasesAndDetachingRemovesTheKey) {
    TestBase first, second;
    ScaledBase scaled;
    BridgedOwner owner;
    TestBridge bridge(&owner);
    EXPECT_EQ(bridge.base(), nullptr);

    bridge.attach(&first, 3);
    bridge.attach(&first, 3);
    EXPECT_EQ(bridge.base(), &first);
    EXPECT_EQ(first.bridgeCount(3), 1);

    bridge.attach(&second, 4);
    EXPECT_EQ(first.keyCount(), 0);
    EXPECT_EQ(second.bridgeCount(4), 1);

    bridge.attach(&scaled, 4);
    EXPECT_EQ(second.keyCount(), 0);
    EXPECT_EQ(bridge.key(), 40);
    EXPECT_EQ(scaled.bridgeCount(40), 1);

    bridge.attach(nullptr, 0);
    EXPECT_EQ(bridge.base(), nullptr);
    EXPECT_EQ(scaled.keyCount(), 0);

    // A base that has left the registry takes no bridges.
    first.closeBridges();
    EXPECT_FALSE(CBridgeRegistry::isRegistered(&first));
    bridge.attach(&first, 3);
    EXPECT_EQ(bridge.base(), nullptr);
    EXPECT_EQ(first.keyCount(), 0);
}

TEST(CBridge, EitherSideMayGoFirst) {
    BridgedOwner owner;
    auto base = std::make_unique<TestBase>();
    TestBridge a(&owner), b(&owner);
    a.attach(base.get(), 1);
    b.attach(base.get(), 2);
    {
        TestBridge shortLived(&owner);
        shortLived.attach(base.get(), 2);
        EXPECT_EQ(base->bridgeCount(2), 2);
    }
    EXPECT_EQ(base->bridgeCount(2), 1);
    b.detach();
    EXPECT_EQ(base->keyCount(), 1); // key 2 went with its last bridge

    base.reset();
    EXPECT_EQ(a.base(), nullptr);
    EXPECT_EQ(a.key(), 1); // the key stays
    a.attach(nullptr, 0);  // touches nothing
}

namespace {

// Makes bases until two of them share a bucket (at most one more than there are buckets).
void makeBasesSharingABucket(std::vector<std::unique_ptr<TestBase>>& bases, TestBase* pair[2]) {
    for (int i = 0; i <= CBridgeRegistry::kBucketCount; ++i) {
        bases.push_back(std::make_unique<TestBase>());
        for (size_t j = 0; j + 1 < bases.size(); ++j)
            if (CBridgeRegistry::bucketIndex(bases[j].get()) ==
                CBridgeRegistry::bucketIndex(bases.back().get())) {
                pair[0] = bases[j].get();
                pair[1] = bases.back().get();
                return;
            }
    }
}

} // namespace

TEST(CBridge, BasesSharingABucketComeAndGoIndependently) {
    std::vector<std::unique_ptr<TestBase>> bases;
    TestBase* pair[2] = {nullptr, nullptr};
    makeBasesSharingABucket(bases, pair);
    ASSERT_NE(pair[0], nullptr);
    BridgedOwner owner;
    TestBridge bridge(&owner);
    bridge.attach(pair[1], 8);
    pair[0]->closeBridges();
    EXPECT_FALSE(CBridgeRegistry::isRegistered(pair[0]));
    EXPECT_TRUE(CBridgeRegistry::isRegistered(pair[1]));
    CBridgeNotification n;
    n.key = 8;
    pair[1]->notifyBridges(&n);
    EXPECT_EQ(owner.calls.size(), 1u);
}

namespace {

// A bridge whose handler checks that the whole object is still alive.
class CheckedBridge : public CBridge {
public:
    static constexpr uint64_t kAlive = 0xA11CEA11CEull;
    explicit CheckedBridge(std::atomic<int>* faults) : m_faults(faults) {}
    ~CheckedBridge() override {
        detach();
        m_canary.store(0);
    }
    void onBridgeNotify(const CBridgeNotification*) override {
        if (m_canary.load() != kAlive) ++*m_faults;
        m_calls.fetch_add(1, std::memory_order_relaxed);
    }

private:
    std::atomic<int>* m_faults;
    std::atomic<uint64_t> m_canary{kAlive};
    std::atomic<int> m_calls{0};
};

} // namespace

// Notifiers run against bridges that are attached, re-attached and destroyed on other threads; no
// notification reaches a bridge that is being destroyed.
TEST(CBridgeStress, NotificationsRacingBridgeDestructionAreSafe) {
    TestBase bases[2];
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> notifiers;
    for (int t = 0; t < 2; ++t)
        notifiers.emplace_back([&, t] {
            CBridgeNotification n;
            while (!stop.load()) {
                n.key = t;
                bases[t].notifyBridges(&n);
                bases[1 - t].notifyBridges(&n);
            }
        });
    std::vector<std::thread> owners;
    for (int t = 0; t < 3; ++t)
        owners.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                std::vector<std::unique_ptr<CheckedBridge>> bridges;
                for (int i = 0; i < 4; ++i) {
                    bridges.push_back(std::make_unique<CheckedBridge>(&faults));
                    bridges.back()->attach(&bases[(i + t) % 2], i % 2);
                }
                bridges[0]->attach(&bases[1], 1);
                bridges[1]->detach();
                std::this_thread::yield();
            }
        });
    for (std::thread& t : owners) t.join();
    stop = true;
    for (std::thread& t : notifiers) t.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(bases[0].keyCount(), 0);
    EXPECT_EQ(bases[1].keyCount(), 0);
}

// A base and its bridges destroyed at the same time on different threads.
TEST(CBridgeStress, ABaseAndItsBridgesMayBeDestroyedTogether) {
    std::atomic<int> faults{0};
    for (int round = 0; round < 300; ++round) {
        auto base = std::make_unique<TestBase>();
        std::vector<std::unique_ptr<CheckedBridge>> bridges;
        for (int i = 0; i < 64; ++i) {
            bridges.push_back(std::make_unique<CheckedBridge>(&faults));
            bridges.back()->attach(base.get(), i % 3);
        }
        CBridgeNotification n;
        n.key = 1;
        base->notifyBridges(&n);
        std::atomic<bool> go{false};
        std::thread killer([&] {
            while (!go.load()) {
            }
            base.reset();
        });
        go = true;
        // Highest addresses first: the base clears its bridges lowest first.
        std::sort(bridges.begin(), bridges.end(),
                  [](const auto& a, const auto& b) { return uintptr_t(a.get()) > uintptr_t(b.get()); });
        for (auto& bridge : bridges) bridge.reset();
        killer.join();
    }
    EXPECT_EQ(faults.load(), 0);
}

namespace {

// A bridge whose handler takes a lock of its owner's, as a parameter's handler takes the control
// lock, and reports when it has started; it gives up on the lock after two seconds.
class LockingBridge : public CBridge {
public:
    explicit LockingBridge(CCriticalSection* lock) : m_ownerLock(lock) {}
    ~LockingBridge() override { detach(); }
    void onBridgeNotify(const CBridgeNotification*) override {
        started.store(true);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!m_ownerLock->tryEnter()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                timedOut.store(true);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_ownerLock->leave();
        handled.fetch_add(1);
    }
    std::atomic<bool> started{false};
    std::atomic<bool> timedOut{false};
    std::atomic<int> handled{0};

private:
    CCriticalSection* m_ownerLock;
};

void waitFor(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::yield();
}

} // namespace

// A handler that waits for a lock which another thread holds while it attaches or detaches a bridge
// of the same base: the attach must not wait for the handler (the two would wait for each other).
TEST(CBridge, AHandlerWaitingForALockDoesNotHoldUpAttachingUnderThatLock) {
    TestBase base;
    CCriticalSection ownerLock;
    LockingBridge waiting(&ownerLock);
    waiting.attach(&base, 1);
    BridgedOwner owner;
    TestBridge other(&owner), moved(&owner);
    moved.attach(&base, 1);

    ownerLock.enter();
    std::thread notifier([&] {
        CBridgeNotification n;
        n.key = 1;
        base.notifyBridges(&n);
    });
    waitFor(waiting.started);
    other.attach(&base, 1); // under the lock the handler waits for
    moved.detach();
    ownerLock.leave();
    notifier.join();

    EXPECT_FALSE(waiting.timedOut.load());
    EXPECT_EQ(waiting.handled.load(), 1);
    EXPECT_EQ(base.bridgeCount(1), 2);
}

namespace {

// Takes an owner's lock in its handler.
class OwnerLockBridge : public CBridge {
public:
    explicit OwnerLockBridge(CCriticalSection* lock) : m_ownerLock(lock) {}
    ~OwnerLockBridge() override { detach(); }
    void onBridgeNotify(const CBridgeNotification*) override {
        CCriticalSectionLock guard(*m_ownerLock);
        ++handled;
    }
    int handled = 0;

private:
    CCriticalSection* m_ownerLock;
};

} // namespace

// The shape ThreadSanitizer found in the product: a handler of one base takes an owner's lock under
// which a bridge is attached to another base that shares its bucket (a parameter registry and the
// application data). A handler must not run under a lock that comes after the bucket lock, or two
// unrelated bases could deadlock by their addresses alone; ThreadSanitizer fails this test then.
TEST(CBridge, AHandlerRunsUnderNoLockThatBasesSharingItsBucketTake) {
    std::vector<std::unique_ptr<TestBase>> bases;
    TestBase* pair[2] = {nullptr, nullptr};
    makeBasesSharingABucket(bases, pair);
    ASSERT_NE(pair[0], nullptr);
    CCriticalSection ownerLock;
    OwnerLockBridge handler(&ownerLock);
    handler.attach(pair[0], 1);
    CBridgeNotification n;
    n.key = 1;
    pair[0]->notifyBridges(&n); // the owner's lock inside the handler
    BridgedOwner owner;
    TestBridge listener(&owner);
    {
        CCriticalSectionLock guard(ownerLock);
        listener.attach(pair[1], 1); // the bucket lock under the owner's lock
    }
    pair[1]->notifyBridges(&n);
    EXPECT_EQ(handler.handled, 1);
    EXPECT_EQ(owner.calls.size(), 1u);
}

// Detaching a bridge whose handler runs on another thread returns once the handler has returned,
// and nothing reaches the bridge afterwards.
TEST(CBridge, DetachWaitsForTheRunningHandlerAndNothingFollowsIt) {
    TestBase base;
    CCriticalSection ownerLock;
    LockingBridge bridge(&ownerLock);
    bridge.attach(&base, 2);

    ownerLock.enter();
    std::thread notifier([&] {
        CBridgeNotification n;
        n.key = 2;
        base.notifyBridges(&n);
    });
    waitFor(bridge.started);
    std::atomic<bool> detached{false};
    std::thread detacher([&] {
        bridge.detach();
        detached.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(detached.load()); // still inside the handler
    ownerLock.leave();
    detacher.join();
    notifier.join();
    EXPECT_EQ(bridge.handled.load(), 1);

    CBridgeNotification again;
    again.key = 2;
    base.notifyBridges(&again);
    EXPECT_EQ(bridge.handled.load(), 1);
    EXPECT_EQ(base.keyCount(), 0);
}

namespace {

// Detaches itself and attaches its partner to the same base when notified.
class HandingOverBridge : public COwnedBridge<BridgedOwner> {
public:
    HandingOverBridge(BridgedOwner* owner, TestBridge* partner)
        : COwnedBridge<BridgedOwner>(owner), m_partner(partner) {}
    ~HandingOverBridge() override { detach(); }
    void onBridgeNotify(const CBridgeNotification* notification) override {
        owner()->calls.push_back(Call{this, notification});
        CBridgeBase* notifying = base();
        detach();
        m_partner->attach(notifying, 4);
    }

private:
    TestBridge* m_partner;
};

} // namespace

TEST(CBridge, AHandlerMayDetachItselfAndAttachAnotherBridgeOfItsBase) {
    TestBase base;
    BridgedOwner owner;
    TestBridge partner(&owner);
    HandingOverBridge handing(&owner, &partner);
    handing.attach(&base, 4);
    CBridgeNotification n;
    n.key = 4;
    base.notifyBridges(&n);
    base.notifyBridges(&n);
    EXPECT_EQ(handing.base(), nullptr);
    EXPECT_EQ(partner.base(), &base);
    EXPECT_EQ(base.bridgeCount(4), 1);
    // The first notification reaches the partner only when it lies above the handing bridge.
    const size_t first = uintptr_t(&partner) > uintptr_t(&handing) ? 2 : 1;
    ASSERT_EQ(owner.calls.size(), first + 1);
    EXPECT_EQ(owner.calls[0].bridge, &handing);
    EXPECT_EQ(owner.calls.back().bridge, &partner);
}
