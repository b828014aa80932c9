#pragma once
// One of the kernel context's buffer slots: a heap block that only grows, with a reference count
// while in use and the free-list link while free.
#include <cstdint>

namespace tml {

struct CKOLMABufferSlot {
    // Bit of flags: a completion notice is requested for the next call that uses the slot.
    static constexpr int32_t kNoticeFlag = 0x40000000;

    // The block; null until the slot is first acquired. 32-byte aligned.
    void* data = nullptr;
    // Bytes in the block; never shrinks.
    int32_t capacity = 0;
    // While free: the index of the next free slot, -1 for the last. While in use: the reference
    // count, at least 1.
    int32_t link = -1;
    // kNoticeFlag or 0.
    int32_t flags = 0;
    // Both set to 1 when the notice fires.
    uint8_t* noticeTarget1 = nullptr;
    uint8_t* noticeTarget2 = nullptr;
};

} // namespace tml
