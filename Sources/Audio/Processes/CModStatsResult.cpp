#include "Audio/Processes/CModStatsResult.h"

#include "Audio/KOLMA/CKOLMAContext.h"

namespace tml {

void CModStatsResult::start(CKOLMAContext* slotContext, uint8_t* moduleReady) {
    finish();
    context = slotContext;
    ready = 0;
    buffer = context->acquireSlot(2 * int32_t(sizeof(double)));
    if (buffer == kKOLMANoHandle) return;
    notice.target1 = &ready;
    notice.target2 = moduleReady;
    context->requestNotice(buffer, &notice);
    armed = true;
}

void CModStatsResult::finish() {
    if (buffer != kKOLMANoHandle) {
        // A notice that has not fired would otherwise fire into this record once the slot is reused.
        if (armed) context->cancelNotice(buffer);
        context->releaseSlot(buffer);
    }
    buffer = kKOLMANoHandle;
    armed = false;
    ready = 0;
}

const double* CModStatsResult::values() const {
    return context->slotSamples(buffer);
}

} // namespace tml
