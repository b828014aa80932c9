#pragma once
// Spare sample blocks for the kernel contexts of the process, kept so that a thread that must not
// reach the heap (the audio thread, inside a CPoolAllocator::HeapFreeScope) can grow a slot's block
// the first time a setting needs a larger or another block: a higher oversampling factor, a program
// with more stages, the vintage path switched on.
//
// The blocks are sorted into classes of 2, 4, 8, 16, 32 and 64 kB. take hands out a block of the
// smallest class that holds the request, or of the nearest larger class that holds one when that
// class is empty; giveBack takes the block a slot gave up, keeps it in its
// class when its size is a class's, and otherwise holds it until the next top-up frees it. Both
// only touch lock-free lists. topUp, on threads that may use the heap (the dispatcher before it
// passes a change on, and every resume), frees what was given up, raises each class's target to
// the most blocks it lent since the last top-up and makes every class hold its target again.
// seedTargets raises the targets before anything was lent, so that the first use of a setting
// finds its blocks in store too. The pages of a block fresh from the heap were never written (the
// store writes only its link): topUp notes each new block for the next prefaultNotedPages
// (Platform/PagePrefault.h), which a change that may take blocks asks for before the audio thread
// sees it.
#include <cstdint>

namespace tml {

class CKOLMABlockReserve {
public:
    static constexpr int kClassCount = 6;
    // The smallest class: the least capacity of a slot's block.
    static constexpr int32_t kSmallestBytes = 2048;
    static constexpr int32_t kLargestBytes = kSmallestBytes << (kClassCount - 1);

    // Bytes of the blocks of a class.
    static constexpr int32_t classBytes(int classIndex) { return kSmallestBytes << classIndex; }
    // The smallest class holding byteCount bytes, or -1 above the largest.
    static int classOf(int32_t byteCount);

    // A block of the smallest class that holds byteCount bytes, or else of the nearest larger class
    // that holds one, and its capacity; null (and 0) when none does or the request is larger than
    // every class. Counted as lent by the smallest class.
    static void* take(int32_t byteCount, int32_t& capacity);
    // A block of capacity bytes that a slot gave up (null is ignored).
    static void giveBack(void* block, int32_t capacity);

    // Raises the targets of the classes to at least the counts given.
    static void seedTargets(const int (&counts)[kClassCount]);
    // Frees the blocks given back outside the classes and makes every class hold its target. Does
    // nothing inside a heap-free scope, and only atomic loads when nothing changed since the last.
    static void topUp();

    // A snapshot, for tests and diagnostics.
    struct ClassInfo {
        int count;
        int target;
    };
    static ClassInfo classInfo(int classIndex);
};

} // namespace tml
