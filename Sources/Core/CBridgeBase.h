#pragma once
// The broadcasting side of bridges: files the CBridge objects attached to it under 64-bit keys and,
// when something under a key changes, calls CBridge::onBridgeNotify of every bridge filed there.
// Every live base is in the bridge registry, so that a bridge never touches a base that is being
// or has been destroyed.
//
// Destruction: the most derived class of a base calls closeBridges() first in its destructor (the
// base destructor does it too, for classes that add nothing a bridge could reach). From then on no
// bridge reaches the object, and every bridge that was attached is detached.
//
// Locks, in this order: notification lock, bridge lock, bucket lock, base lock. The base lock guards
// only the bridge map and is held for no call out of this class: notifyBridges() holds the
// notification lock and, while a handler runs, that bridge's lock. So no lock a handler takes ever
// comes before a bucket lock, which bases that share a bucket by their addresses alone would join.
#include "Core/CBridgeNotification.h"
#include "Core/CCheckedObject.h"
#include "Core/CMap.h"
#include "Platform/CCriticalSection.h"

#include <cstdint>

namespace tml {

class CBridge;

class CBridgeBase : public CCheckedObject {
public:
    CBridgeBase();
    CBridgeBase(const CBridgeBase&) = delete;
    CBridgeBase& operator=(const CBridgeBase&) = delete;
    ~CBridgeBase() override;

    // Turns a caller's key source into the key under which bridges are filed and notified; the
    // source itself by default (callers use an object's address, or 0).
    virtual int64_t getBridgeKey(int64_t keySource);

    // Calls onBridgeNotify of every bridge filed under the notification's key (0 for a null
    // notification, which is passed on as null), in ascending address order, on the calling thread,
    // one notification of the base at a time. Each handler runs under its bridge's lock, taken while
    // the bridge is filed, so a detach() that returns has waited for it and none starts after it; a
    // bridge whose lock is busy (being attached or detached on another thread) is tried again after
    // a yield. The walk looks the key's set up again after each handler, which may change it.
    void notifyBridges(const CBridgeNotification* notification);

    // The number of bridges filed under a key, and of keys that have bridges (diagnostics, tests).
    int bridgeCount(int64_t key) const;
    int keyCount() const;

protected:
    // Takes the base out of the registry and detaches every bridge filed with it (their base
    // becomes null, their key stays; they are neither notified nor deleted). Calling it again does
    // nothing.
    void closeBridges();

private:
    friend class CBridge;
    using BridgeSet = CMap<CBridge*, bool>;

    // With the bucket lock held and the base registered.
    void fileBridge(CBridge* bridge, int64_t key);
    // Removes the bridge from the key's set (the key goes with its last bridge) and returns the
    // number still filed under the key. A bridge that is not filed there changes nothing.
    int detachBridge(CBridge* bridge, int64_t key);

    mutable CCriticalSection m_lock;       // the bridge map
    mutable CCriticalSection m_notifyLock; // one notification at a time
    CMap<int64_t, BridgeSet> m_bridges;
    bool m_closed = false; // guarded by the bucket lock
};

} // namespace tml
