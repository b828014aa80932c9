#pragma once
// One set-up of the real transform of one order: the descriptor and the work area of the transform
// layer (Platform/RealFFT.h), each in a buffer slot of a kernel context, so that the transform
// kernels reach them as ordinary operands:
//
//   KOLMA_rdftf / KOLMA_rdfti: operand 0 the data (N doubles, in place), operand 1 `descriptor`,
//   operand 2 `workSlot`, samples N.
//
// Building a set-up allocates nothing but the record and its slots and plans nothing for the orders
// planned at start-up (realFFT::ensurePlanned); the first set-up of a larger order plans it, or, on a
// thread that must not reach the heap, asks the next host call to. A set-up is costly only in its
// memory, and the
// context's CKOLMARealDFTWorkspace pools idle set-ups by order. Orders 1 to 15 are supported: a set-up
// of any other order, or one whose slots could not be acquired, has descriptor -1, and the transform
// kernels skip a call that names it.
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Core/CPoolAllocator.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;

class CKOLMARealDFT {
public:
    TML_POOL_OBJECT

    CKOLMARealDFT() = default;
    // Releases the work slot, then the descriptor slot, each on its own context.
    ~CKOLMARealDFT();
    CKOLMARealDFT(const CKOLMARealDFT&) = delete;
    CKOLMARealDFT& operator=(const CKOLMARealDFT&) = delete;

    // Builds the set-up of order n with slots of the context (a freshly made record only). Slots are
    // acquired in the order scratch, descriptor storage, work area, and the scratch slot is released at
    // the end, so it is the next slot the context hands out. Returns this.
    CKOLMARealDFT* init(CKOLMAContext* context, int32_t order);

    CKOLMAContext* context = nullptr;
    int32_t order = 0;
    // 2^order.
    int32_t size = 0;
    // 1 / size.
    double scale = 0.0;
    CKOLMAContext* descriptorContext = nullptr;
    // The slot of the descriptor's storage; -1 when none.
    KOLMAHandle descriptorSlot = kKOLMANoHandle;
    CKOLMAContext* workContext = nullptr;
    // The slot of the work area; -1 when none.
    KOLMAHandle workSlot = kKOLMANoHandle;
    // descriptorSlot advanced to the descriptor inside its storage; -1 when the set-up has no descriptor.
    KOLMAHandle descriptor = kKOLMANoHandle;
    // The next idle set-up of the same order in the workspace's chain.
    CKOLMARealDFT* next = nullptr;
};

} // namespace tml
