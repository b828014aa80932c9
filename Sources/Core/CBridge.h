#pragma once
// The receiving end of bridges. A bridge hangs on one base under one key at most; the base calls
// its onBridgeNotify for changes under that key. Either end may go first, on any thread.
//
// A concrete bridge calls detach() in its own destructor (or its owner does so before it destroys
// it): once detach() has returned no notification can reach the bridge, and one that was running
// on another thread has finished. The base destructor detaches a bridge that is still attached, but
// by then the concrete part is gone, so a notification racing with it could reach a
// half-destroyed object.
//
// A handler runs under the bridge's own lock (the one attach() and detach() take), not the base's:
// attaching or detaching waits for a running handler of that bridge and no other, so the rule left
// to callers is not to attach or detach a bridge under a lock that its own handler takes.
#include "Core/CBridgeNotification.h"
#include "Core/CCheckedObject.h"
#include "Platform/CCriticalSection.h"

#include <atomic>
#include <cstdint>

namespace tml {

class CBridgeBase;

class CBridge : public CCheckedObject {
public:
    CBridge() = default;
    CBridge(const CBridge&) = delete;
    CBridge& operator=(const CBridge&) = delete;
    ~CBridge() override;

    // Detaches from the current base, then, when base is not null and is registered, files the
    // bridge with it under base->getBridgeKey(keySource). Attaching to a base that is not
    // registered (not yet constructed, or being destroyed) leaves the bridge detached. Attaching
    // again to the same base under the same key leaves one filing.
    void attach(CBridgeBase* base, int64_t keySource);
    void detach() { attach(nullptr, 0); }

    // The reaction to a change: runs on the notifying thread under the bridge's lock and the base's
    // notification lock (one notification of a base at a time), so it does short work or defers
    // it. It may attach or detach bridges, its own included, but does not destroy its own.
    virtual void onBridgeNotify(const CBridgeNotification* notification) = 0;

    // The base attached to, or null; the key filed under (meaningful while attached).
    CBridgeBase* base() const { return m_base.load(std::memory_order_acquire); }
    int64_t key() const;

private:
    friend class CBridgeBase;

    mutable CCriticalSection m_lock; // guards attaching and the key; held while the handler runs
    // Written under the bridge lock, or by a base's closeBridges() under the bucket lock.
    std::atomic<CBridgeBase*> m_base{nullptr};
    int64_t m_key = 0;
};

} // namespace tml
