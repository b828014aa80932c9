#pragma once
// A buffer of 2N doubles of one segment of the FIR block-convolution engine (a filter spectrum, an
// accumulator, the input frame or the output block), linked into one of the segment's lists.
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Core/CPoolAllocator.h"

#include <cstdint>

namespace tml {

struct CFIRSpectrumNode {
    TML_POOL_OBJECT

    CFIRSpectrumNode(CKOLMAContext* owner, int32_t doubles)
        : context(owner), handle(owner->acquireSlot(doubles * int32_t(sizeof(double)))) {}
    ~CFIRSpectrumNode() { context->releaseSlot(handle); }
    CFIRSpectrumNode(const CFIRSpectrumNode&) = delete;
    CFIRSpectrumNode& operator=(const CFIRSpectrumNode&) = delete;

    CFIRSpectrumNode* next = nullptr;
    // Bins written into this accumulator since it became the newest one or since the last priming;
    // 0: the next product overwrites it.
    int32_t mark = 0;
    CKOLMAContext* context;
    KOLMAHandle handle;
};

} // namespace tml
