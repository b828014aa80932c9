/*
 * Chooses for one channel between the processed input, the dry input and generated noise. The
 * choice is made in setup() and kept in bypassed, silenced and dry, which run() and passedInput()
 * only read, so a parameter change takes effect through setup() alone. The noise slot is taken
 * when silencing starts and given back when it ends.
 */
#include "Audio/Processes/CModBypassModule.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/KOLMA/KOLMANoiseKernels.h"
#include "Audio/Process/CAudioProcessTerminalBase.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Process/StampCounter.h"

#include <cstring>

namespace tml {

CModBypassModule::~CModBypassModule() {
    if (noiseState != kKOLMANoHandle) noiseContext->releaseSlot(noiseState);
}

void CModBypassModule::registerParams() {
    registerParamRecords(params, 2);
}

// Falls back in steps: group 0's stored row, the template at the same element, the template's
// first value, then 0. With elementSize 2, element 3 reads index 6.
double CModBypassModule::enableValue() const {
    const CAudioParamStorage* storage = params[0].storage;
    if (!storage || !storage->isDefined()) return 0.0;
    const CAudioParamFormat& format = storage->format();
    const int32_t e = format.isSingleElement ? 0 : element;
    const int32_t size = format.elementSize > 0 ? format.elementSize : 1;
    if (storage->groupCount() > 0 && e >= 0 && e < storage->elementCount(0)) return storage->row(0)[e * size];
    const CAudioParamValueArray& templ = storage->templateValues();
    if (e >= 0 && e < storage->templateElementCount()) return templ[e * size];
    return templ.count() > 0 ? templ[0] : 0.0;
}

void CModBypassModule::setup() {
    if (allChanged) {
        dry = nullptr;
        if (inputCount > 0) owner->findPortStreams(&dry, &inputs[0], 1, 1);
    }
    if (params[0].changed) bypassed = enableValue() >= 0.5;

    // Bypass without a dry channel is silenced whatever the solo state; with one, solo still
    // decides.
    if (bypassed && !dry) {
        silenced = true;
    } else {
        bool anySolo = false;
        bool ownSolo = false;
        if (const CAudioParamStorage* solo = params[1].storage) {
            for (int g = 0; g < solo->groupCount(); ++g) {
                if (solo->elementCount(g) < 1 || !(solo->row(g)[0] >= 0.5)) continue;
                anySolo = true;
                if (g == group) ownSolo = true;
            }
        }
        // If only group 1 is soloed, groups 0 and 2 fall silent; with no solo, none does.
        silenced = anySolo && !ownSolo;
    }

    // Seeding happens only on entry into silence, so a repeated set-up keeps the same slot.
    if (silenced && noiseState == kKOLMANoHandle) {
        noiseState = kernelContext->acquireSlot(int32_t(sizeof(uint32_t)));
        noiseContext = kernelContext;
        const uint32_t value = takeStampSeed();
        if (void* data = kernelContext->slotData(noiseState)) std::memcpy(data, &value, sizeof value);
    } else if (!silenced && noiseState != kKOLMANoHandle) {
        noiseContext->releaseSlot(noiseState);
        noiseState = kKOLMANoHandle;
    }
}

void CModBypassModule::run() {
    if (silenced) {
        const KOLMAHandle out = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
        emitKernel(kernelContext, KOLMA_denormn, blockLength, 0.0, {out, noiseState});
        outputs[0].block = out;
        return;
    }
    const CAudioBlock* source = bypassed && dry ? *dry : (inputs[0] ? *inputs[0] : nullptr);
    const KOLMAHandle block = source ? source->handle : kKOLMANoHandle;
    // The block is shared, not copied, so the output takes its own reference.
    kernelContext->retainSlot(block);
    outputs[0].block = block;
}

} // namespace tml
