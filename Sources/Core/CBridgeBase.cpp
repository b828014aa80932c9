#include "Core/CBridgeBase.h"

#include "Core/CBridge.h"
#include "Core/CBridgeRegistry.h"

#include <thread>

namespace tml {

namespace {

using BridgeSet = CMap<CBridge*, bool>;

bool above(const CBridge* a, const CBridge* b) {
    return reinterpret_cast<uintptr_t>(a) > reinterpret_cast<uintptr_t>(b);
}

// The bridge with the lowest address above after (the lowest of all when after is null), or null.
CBridge* nextBridge(const BridgeSet& set, const CBridge* after) {
    CBridge* best = nullptr;
    for (BridgeSet::Node* n = set.root(); n;) {
        if (!after || above(n->key(), after)) {
            best = n->key();
            n = n->leftChild();
        } else {
            n = n->rightChild();
        }
    }
    return best;
}

} // namespace

CBridgeBase::CBridgeBase() {
    CCriticalSectionLock guard(CBridgeRegistry::bucketLock(this));
    CBridgeRegistry::addLocked(this);
}

CBridgeBase::~CBridgeBase() {
    closeBridges();
}

void CBridgeBase::closeBridges() {
    // The bucket lock is held throughout: a bridge that detaches or is destroyed meanwhile waits for
    // it, then finds the base gone and its own base pointer cleared, so the base never touches a
    // bridge that is being freed.
    CCriticalSectionLock bucketGuard(CBridgeRegistry::bucketLock(this));
    if (m_closed) return;
    m_closed = true;
    CBridgeRegistry::removeLocked(this);
    CCriticalSectionLock guard(m_lock);
    for (auto* entry : m_bridges)
        for (auto* filed : entry->value()) {
            CBridgeBase* expected = this;
            filed->key()->m_base.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
        }
    m_bridges.clear();
}

int64_t CBridgeBase::getBridgeKey(int64_t keySource) {
    return keySource;
}

void CBridgeBase::fileBridge(CBridge* bridge, int64_t key) {
    CCriticalSectionLock guard(m_lock);
    m_bridges.findOrInsert(key)->value().findOrInsert(bridge);
}

int CBridgeBase::detachBridge(CBridge* bridge, int64_t key) {
    CCriticalSectionLock guard(m_lock);
    auto* entry = m_bridges.find(key);
    if (!entry) return 0;
    entry->value().remove(bridge);
    const int remaining = entry->value().count();
    if (remaining == 0) m_bridges.erase(entry);
    return remaining;
}

void CBridgeBase::notifyBridges(const CBridgeNotification* notification) {
    const int64_t key = notification ? notification->key : 0;
    CCriticalSectionLock notifying(m_notifyLock);
    // The map's lock is held only to choose the next bridge and take its lock, never across a
    // handler. Its lock is only tried: waiting for it here would order a bridge lock after the base
    // lock, against attach(). A bridge that is filed and locked cannot be detached (nor destroyed)
    // until its handler has returned.
    const CBridge* last = nullptr;
    for (;;) {
        CBridge* bridge = nullptr;
        bool locked = false;
        {
            CCriticalSectionLock guard(m_lock);
            auto* entry = m_bridges.find(key);
            if (!entry) return;
            bridge = nextBridge(entry->value(), last);
            if (!bridge) return;
            locked = bridge->m_lock.tryEnter();
        }
        if (!locked) {
            // Being attached or detached on another thread, which holds its lock only briefly.
            std::this_thread::yield();
            continue;
        }
        bridge->onBridgeNotify(notification);
        bridge->m_lock.leave();
        last = bridge;
    }
}

int CBridgeBase::bridgeCount(int64_t key) const {
    CCriticalSectionLock guard(m_lock);
    const auto* entry = m_bridges.find(key);
    return entry ? entry->value().count() : 0;
}

int CBridgeBase::keyCount() const {
    CCriticalSectionLock guard(m_lock);
    return m_bridges.count();
}

} // namespace tml
