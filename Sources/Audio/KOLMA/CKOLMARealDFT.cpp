#include "Audio/KOLMA/CKOLMARealDFT.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Platform/RealFFT.h"

namespace tml {

CKOLMARealDFT::~CKOLMARealDFT() {
    if (workSlot != kKOLMANoHandle) workContext->releaseSlot(workSlot);
    if (specSlot != kKOLMANoHandle) specContext->releaseSlot(specSlot);
}

CKOLMARealDFT* CKOLMARealDFT::init(CKOLMAContext* c, int32_t n) {
    context = c;
    order = n;
    // Orders beyond 30 would overflow the size; the transform layer stops at 16 anyway.
    size = n >= 0 && n <= 30 ? int32_t(1) << n : 0;
    scale = size ? 1.0 / size : 0.0;
    specSlot = kKOLMANoHandle;
    workSlot = kKOLMANoHandle;
    spec = kKOLMANoHandle;
    next = nullptr;

    realFFT::Sizes sizes;
    if (!realFFT::querySizes(n, sizes)) return this;
    const KOLMAHandle scratch = c->acquireSlot(sizes.initBytes);
    specContext = c;
    specSlot = c->acquireSlot(sizes.specBytes);
    workContext = c;
    workSlot = c->acquireSlot(sizes.workBytes);
    if (specSlot != kKOLMANoHandle) {
        void* storage = c->slotData(specSlot);
        void* placed = realFFT::initSpec(n, storage, c->slotData(scratch));
        if (placed)
            spec = kolmaAdvanceBytes(specSlot,
                                     int32_t(static_cast<char*>(placed) - static_cast<char*>(storage)));
    }
    c->releaseSlot(scratch);
    return this;
}

} // namespace tml
