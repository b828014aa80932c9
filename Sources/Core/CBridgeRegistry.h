#pragma once
// The register of live bridge bases: 64 buckets, each a lock and the set of the addresses of the
// bases in it. A base is in it from the end of its construction until the start of its
// destruction; a bridge touches its base only while holding the base's bucket lock and after
// finding the base there.
#include "Core/CMap.h"
#include "Platform/CCriticalSection.h"

#include <cstdint>

namespace tml {

class CBridgeBase;

class CBridgeRegistry {
public:
    static constexpr int kBucketCount = 64;

    CBridgeRegistry() = delete;

    // ((a >> 4) ^ (a >> 12) ^ (a >> 20) ^ (a >> 28)) & 63 of the address a.
    static int bucketIndex(const void* address) {
        const uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(address));
        return int(((a >> 4) ^ (a >> 12) ^ (a >> 20) ^ (a >> 28)) & (kBucketCount - 1));
    }
    static CCriticalSection& bucketLock(const CBridgeBase* base);

    // With the base's bucket lock held.
    static void addLocked(const CBridgeBase* base);
    static void removeLocked(const CBridgeBase* base);
    static bool containsLocked(const CBridgeBase* base);

    // Takes the bucket lock itself (tests, diagnostics).
    static bool isRegistered(const CBridgeBase* base);

private:
    struct Bucket {
        CCriticalSection lock;
        CMap<const CBridgeBase*, bool> bases;
    };
    static Bucket& bucket(const CBridgeBase* base);
};

} // namespace tml
