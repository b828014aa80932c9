#include "Audio/Processes/CModStatsResult.h"

#include "Audio/KOLMA/CKOLMAContext.h"

namespace tml {

CModStatsResult::CModStatsResult(CKOLMAContext* context, uint8_t* moduleReady) : context(context) {
    buffer = context->acquireSlot(2 * int32_t(sizeof(double)));
    if (buffer == kKOLMANoHandle) return;
    context->requestNotice(buffer, &ready, moduleReady);
    armed = true;
}

CModStatsResult::~CModStatsResult() {
    if (buffer == kKOLMANoHandle) return;
    // A notice that has not fired would otherwise fire into this record once the slot is reused.
    if (armed) context->cancelNotice(buffer);
    context->releaseSlot(buffer);
}

const double* CModStatsResult::values() const {
    return context->slotSamples(buffer);
}

} // namespace tml
