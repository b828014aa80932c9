#pragma once
// One of the kernel context's buffer slots: a heap block that only grows, with a reference count
// while in use and the free-list link while free. Every instance writes its whole slot table when
// it is made, so the slot is kept to 24 bytes: the targets of a completion notice stay with whoever
// asked for it.
#include "Audio/KOLMA/CKOLMANotice.h"

#include <cstdint>

namespace tml {

struct CKOLMABufferSlot {
    // The block; null until the slot is first acquired. 32-byte aligned.
    void* data = nullptr;
    // The notice to fire after the next call that uses the slot; null when none is requested.
    const CKOLMANotice* notice = nullptr;
    // Bytes in the block; never shrinks.
    int32_t capacity = 0;
    // While free: the index of the next free slot, -1 for the last. While in use: the reference
    // count, at least 1.
    int32_t link = -1;
};

static_assert(sizeof(CKOLMABufferSlot) == 24, "the slot table is written whole for every instance");

} // namespace tml
