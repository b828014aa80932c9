#pragma once
// The sending end of bridges. Attached CBridge objects are kept by 64-bit key, and a change under
// a key goes to CBridge::onBridgeNotify of each bridge kept there. Live bases are listed in the
// bridge registry, which is how a bridge keeps off a base that is dying or dead.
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

    // Maps a caller's key source (an object's address, or 0) to the key that bridges are kept and
    // notified under; by default the source unchanged.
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
