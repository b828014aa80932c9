/*
 * Keeps one seed slot and generates noise blocks from it. The context given to start must outlive
 * the source or its last stop, because the slot is released through it.
 */
#include "Audio/Processes/CModNoiseSource.h"

#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMANoiseKernels.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Process/StampCounter.h"

namespace tml {

void CModNoiseSource::start(CKOLMAContext* noiseContext) {
    // Must come before context is replaced, since the old seed belongs to the old context.
    stop();
    context = noiseContext;
    if (!context) return;
    seed = context->acquireSlot(int32_t(sizeof(uint32_t)));
    // Taken outside the null check, so the counter advances even when no slot was available.
    const uint32_t value = takeStampSeed();
    if (auto* state = static_cast<uint32_t*>(context->slotData(seed))) *state = value;
}

void CModNoiseSource::stop() {
    if (context && seed != kKOLMANoHandle) context->releaseSlot(seed);
    seed = kKOLMANoHandle;
}

KOLMAHandle CModNoiseSource::makeBlock(int32_t samples) {
    if (!context) return kKOLMANoHandle;
    const KOLMAHandle block = context->acquireSlot(samples * int32_t(sizeof(double)));
    emitKernel(context, KOLMA_denormn, samples, 0.0, {block, seed});
    return block;
}

} // namespace tml
