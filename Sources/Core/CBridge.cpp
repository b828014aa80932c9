#include "Core/CBridge.h"

#include "Core/CBridgeBase.h"
#include "Core/CBridgeRegistry.h"

namespace tml {

CBridge::~CBridge() {
    // Concrete bridges have detached already; this catches those that did not.
    detach();
}

int64_t CBridge::key() const {
    CCriticalSectionLock guard(m_lock);
    return m_key;
}

void CBridge::attach(CBridgeBase* base, int64_t keySource) {
    CCriticalSectionLock guard(m_lock);

    if (CBridgeBase* old = m_base.load(std::memory_order_acquire)) {
        CCriticalSectionLock bucketGuard(CBridgeRegistry::bucketLock(old));
        // A base that has gone has already cleared the pointer; one that is registered at this
        // address is either the old base or a new one that never filed this bridge.
        if (CBridgeRegistry::containsLocked(old)) old->detachBridge(this, m_key);
        m_base.store(nullptr, std::memory_order_release);
    }
    if (!base) return;

    CCriticalSectionLock bucketGuard(CBridgeRegistry::bucketLock(base));
    if (!CBridgeRegistry::containsLocked(base)) return;
    m_key = base->getBridgeKey(keySource);
    base->fileBridge(this, m_key);
    m_base.store(base, std::memory_order_release);
}

} // namespace tml
