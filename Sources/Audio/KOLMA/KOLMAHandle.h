#pragma once
// A handle to kernel-context memory: the slot index in bits 0 to 11 and a byte offset into the
// slot's block in bits 12 to 31 (read by an arithmetic shift right by 12), so a handle reaches at
// most 524,287 bytes into its block. -1 stands for no buffer. Handles into one block share its
// slot's reference count, and equal low 12 bits mean the same buffer.
#include <cstdint>

namespace tml {

using KOLMAHandle = int32_t;

inline constexpr KOLMAHandle kKOLMANoHandle = -1;
inline constexpr int32_t kKOLMASlotMask = 0xFFF;
inline constexpr int kKOLMAOffsetShift = 12;

// The slot index of a handle.
constexpr int32_t kolmaSlotOf(KOLMAHandle handle) {
    return handle & kKOLMASlotMask;
}
// The byte offset of a handle into its slot's block.
constexpr int32_t kolmaOffsetOf(KOLMAHandle handle) {
    return handle >> kKOLMAOffsetShift;
}
// The handle n doubles further into the same block; -1 stays -1.
constexpr KOLMAHandle kolmaAdvance(KOLMAHandle handle, int32_t samples) {
    return handle == kKOLMANoHandle ? handle
                                    : handle + samples * (int32_t(sizeof(double)) << kKOLMAOffsetShift);
}
// The handle at a byte offset into the same block; -1 stays -1.
constexpr KOLMAHandle kolmaAdvanceBytes(KOLMAHandle handle, int32_t bytes) {
    return handle == kKOLMANoHandle ? handle : handle + (bytes << kKOLMAOffsetShift);
}

} // namespace tml
