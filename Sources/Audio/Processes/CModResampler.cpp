/*
 * Builds a chain of rate and filter stages whose length follows the oversampling parameters. init
 * resolves the stage and filter definitions and must come before update, which inserts stages made
 * from them. update asks targetPairs for the wanted number of pairs and then shrinks or grows the
 * existing chain, so stages that are still needed keep running instead of being rebuilt.
 */
#include "Audio/Processes/CModResampler.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Processes/CModProcessSwitchDef.h"

#include <algorithm>

namespace tml {

namespace {

// The first value of the first group, else the first default value, else fallback.
double firstValue(const CAudioParamStorage* storage, double fallback) {
    if (!storage || !storage->isDefined()) return fallback;
    if (storage->groupCount() > 0 && storage->elementCount(0) > 0) return storage->row(0)[0];
    // Also reached when the first group exists but has no elements.
    const CAudioParamValueArray& defaults = storage->templateValues();
    return defaults.count() > 0 ? defaults[0] : fallback;
}

} // namespace

CModResampler::CModResampler() {
    numbered = true;
}

void CModResampler::regParams() {
    regParam(0, &modeStorage, &modeMask);
    regParam(1, &hostModeStorage, &hostModeMask);
}

CErrorList* CModResampler::init() {
    if (!definition) return nullptr;
    const CString owner = name ? *name : CString();
    // Read first because it decides which rate stage definition is looked up next.
    isUpsampler = definition->getAttrBool(CString("is-upsampler"));
    TML_CHECK_OWNER(definition->findObjectChecked(
                        stageDefinition, CString(isUpsampler ? "shared::audio.modUpsamplerInterpolator"
                                                             : "shared::audio.modDownsamplerDecimator")),
                    owner);
    TML_CHECK_OWNER(definition->findObjectChecked(steepFilterDefinition,
                                                  CString("shared::audio.modResamplerFilterSteep")),
                    owner);
    TML_CHECK_OWNER(
        definition->findObjectChecked(softFilterDefinition, CString("shared::audio.modResamplerFilterSoft")),
        owner);
    TML_CHECK_OWNER(checkFilterStages(steepFilterDefinition), owner);
    TML_CHECK_OWNER(checkFilterStages(softFilterDefinition), owner);
    return nullptr;
}

CErrorList* CModResampler::checkFilterStages(const CAudioProcessDefBase* filterDefinition) {
    // A filter definition that is not a process switch has no alternatives to examine and passes
    // the check.
    const auto* switchDef = dynamic_cast<const CModProcessSwitchDef*>(filterDefinition);
    if (!switchDef) return nullptr;
    const CString attribute("gen-array");
    for (auto it = switchDef->processMap.begin(); it != switchDef->processMap.end(); ++it) {
        const CAudioProcessDefBase* stage = it->value().definition;
        // Only the error of the lookup matters here; the array found is not kept.
        CAudioFilterGenArray* array = nullptr;
        if (stage) TML_CHECK_OWNER(stage->findObjectByAttr(array, attribute, true), stage->fullName());
    }
    return nullptr;
}

// Mode 3 gives 2 pairs whatever the host mode, and mode 0 with host mode 5 gives 3 after clamping.
// Without values the mode falls back to 1, which means no stages.
int32_t CModResampler::targetPairs() const {
    const auto mode = int32_t(roundHalfAway(firstValue(modeStorage, 1.0)));
    const auto hostMode = int32_t(roundHalfAway(firstValue(hostModeStorage, 0.0)));
    // Out of range values are held to the chains that exist: a negative count would otherwise ask
    // an empty chain to shrink.
    return std::clamp(mode != 0 ? mode - 1 : hostMode, 0, kMaxStagePairs);
}

void CModResampler::update() {
    // Two stages make a pair, so the target is always even and the growing loop adds both halves
    // at once.
    const int32_t target = 2 * targetPairs();
    while (stages.count() > target) removeProcess(isUpsampler);
    while (stages.count() < target) {
        const int32_t n = stages.count();
        // For two pairs an upsampler ends up as rate, steep, rate, soft. A downsampler inserts
        // both stages at position 0, the filter last, and so becomes soft, rate, steep, rate: each
        // filter precedes its decimator.
        insertProcess(isUpsampler ? n : 0, CString("modInterpDecim"), stageDefinition, -1);
        insertProcess(isUpsampler ? n + 1 : 0, CString("modFilter"),
                      n == 0 ? steepFilterDefinition : softFilterDefinition, -1);
    }
}

} // namespace tml
