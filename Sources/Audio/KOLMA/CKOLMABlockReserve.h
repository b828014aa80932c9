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
// finds its blocks in store too.
//
// A block fresh from the heap has pages that were never written (the store writes only its first
// bytes, the link), and the kernels that write a new block first would take their faults on the
// audio thread. So that the stored blocks do not weigh on memory while no change needs them, they
// stay so until a change that may take them: prefaultSpare, on the thread that files the change
// before the audio thread can see it, makes the pages of every block put in store since its last
// call present, without writing them (a block the audio thread took meanwhile is not disturbed).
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

    // Makes the pages of the blocks put in store since the last call present and writable, without
    // writing them. On a thread that runs audio blocks or in a heap-free scope it only leaves the
    // request for the next call of prefaultRequested from another thread.
    static void prefaultSpare();
    // Answers a request that prefaultSpare left; only an atomic load when there is none.
    static void prefaultRequested();
    // Blocks put in store whose pages no prefaultSpare has made present yet.
    static int unfaultedCount();

    // A snapshot, for tests and diagnostics.
    struct ClassInfo {
        int count;
        int target;
    };
    static ClassInfo classInfo(int classIndex);
};

} // namespace tml
