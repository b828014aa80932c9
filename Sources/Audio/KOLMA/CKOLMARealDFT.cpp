#include "Audio/KOLMA/CKOLMARealDFT.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Platform/RealFFT.h"

namespace tml {

CKOLMARealDFT::~CKOLMARealDFT() {
    if (workSlot != kKOLMANoHandle) workContext->releaseSlot(workSlot);
    if (descriptorSlot != kKOLMANoHandle) descriptorContext->releaseSlot(descriptorSlot);
}

CKOLMARealDFT* CKOLMARealDFT::init(CKOLMAContext* c, int32_t n) {
    context = c;
    order = n;
    // Orders beyond 30 would overflow the size; the transform layer stops at 15 anyway.
    size = n >= 0 && n <= 30 ? int32_t(1) << n : 0;
    scale = size ? 1.0 / size : 0.0;
    descriptorSlot = kKOLMANoHandle;
    workSlot = kKOLMANoHandle;
    descriptor = kKOLMANoHandle;
    next = nullptr;

    realFFT::Sizes sizes;
    if (!realFFT::querySizes(n, sizes)) return this;
    // An order beyond the ones planned at start-up is planned by the first set-up of it on a thread
    // that may use the heap; a heap-free thread (the audio thread rebuilding its graph) asks for it,
    // and the transforms leave the data as it is until the next host call plans it.
    if (!realFFT::isPlanned(n)) {
        if (CPoolAllocator::inHeapFreeScope())
            realFFT::requestPlan(n);
        else
            realFFT::ensurePlanned(n);
    }
    const KOLMAHandle scratch = c->acquireSlot(sizes.initBytes);
    descriptorContext = c;
    descriptorSlot = c->acquireSlot(sizes.descriptorBytes);
    workContext = c;
    workSlot = c->acquireSlot(sizes.workBytes);
    if (descriptorSlot != kKOLMANoHandle) {
        void* storage = c->slotData(descriptorSlot);
        void* placed = realFFT::initDescriptor(n, storage, c->slotData(scratch));
        if (placed)
            descriptor = kolmaAdvanceBytes(descriptorSlot,
                                           int32_t(static_cast<char*>(placed) - static_cast<char*>(storage)));
    }
    c->releaseSlot(scratch);
    return this;
}

} // namespace tml
