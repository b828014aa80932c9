#include "Core/CBridgeRegistry.h"

namespace tml {

CBridgeRegistry::Bucket& CBridgeRegistry::bucket(const CBridgeBase* base) {
    // Made by the first base constructed, so it goes after the last static base at exit.
    static Bucket buckets[kBucketCount];
    return buckets[bucketIndex(base)];
}

CCriticalSection& CBridgeRegistry::bucketLock(const CBridgeBase* base) {
    return bucket(base).lock;
}

void CBridgeRegistry::addLocked(const CBridgeBase* base) {
    bucket(base).bases.findOrInsert(base);
}

void CBridgeRegistry::removeLocked(const CBridgeBase* base) {
    bucket(base).bases.remove(base);
}

bool CBridgeRegistry::containsLocked(const CBridgeBase* base) {
    return bucket(base).bases.find(base) != nullptr;
}

bool CBridgeRegistry::isRegistered(const CBridgeBase* base) {
    CCriticalSectionLock guard(bucketLock(base));
    return containsLocked(base);
}

} // namespace tml
