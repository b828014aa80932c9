#pragma once
// The list of live bridge bases: 64 buckets, each a lock with the set of addresses of its bases.
// A base is listed once it is fully constructed and taken off as its destruction begins. A bridge
// uses its base only after finding it listed, and only under the lock of its bucket.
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
