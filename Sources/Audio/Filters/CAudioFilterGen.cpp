/*
 * Supplies what the concrete generators share: looking values up by name and appending biquad
 * stages. A design routine hands its raw coefficients to emitBiquad, which normalises them and
 * asks biquadKernelSet for the kernels of the kind. The sets live in the context's filter
 * workspace, so stages of one kind in one context share a set.
 */
#include "Audio/Filters/CAudioFilterGen.h"

#include "Audio/Filters/CAudioFilterDesignCache.h"
#include "Audio/KOLMA/CKOLMAFilterWorkspace.h"
#include "Audio/KOLMA/KOLMABiquadKernels.h"

namespace tml {

namespace {

// The process kernel of each biquad kind, by kind; every kind shares the initialiser and the
// updater.
const CKOLMAKernelDesc* const kBiquadProcessKernels[] = {
    &KOLMA_fltbiqcommon, &KOLMA_fltbiqlp, &KOLMA_fltbiqhp, &KOLMA_fltbiqbp, &KOLMA_fltbiqnotch,
};

} // namespace

CAudioFilterGen::~CAudioFilterGen() {
    CAudioFilterDesignCache::forget(this);
}

// Leaves value untouched when it returns false, so a default set by the caller survives.
bool CAudioFilterGen::findValue(const double* values, int32_t valueCount, const ValueIndex& valueIndex,
                                const char* name, double& value) {
    const auto* node = valueIndex.find(CString(name));
    if (!node) return false;
    const int32_t index = node->value();
    if (index < 0 || index >= valueCount) return false;
    value = values[index];
    return true;
}

const CKOLMAFilterKernelSet* CAudioFilterGen::biquadKernelSet(CKOLMAContext* context, int32_t kind) {
    if (!context || kind < kBiquadGeneral || kind > kBiquadNotch) return nullptr;
    bool created = false;
    CKOLMAFilterKernelSet* set = CKOLMAFilterWorkspace::getKernelSet(context, kBiquadKeyBase + kind, created);
    // Only a new set is filled. The keys run from 11 to 15, clear of the 1 to 8 that the half-band
    // generator uses in the same workspace.
    if (created) {
        set->initKernel = &KOLMA_fltbiqi;
        set->updateKernel = &KOLMA_fltbiqu;
        set->processKernel = kBiquadProcessKernels[kind];
        set->stateSize = CKOLMABiquadState::kBytes;
        set->isStateFinite = kolmaBiquadStateIsFinite;
    }
    return set;
}

void CAudioFilterGen::emitBiquad(CAudioFilterStageList& stages, CKOLMAContext* context, int32_t kind,
                                 double b0, double b1, double b2, double a0, double a1, double a2) {
    CAudioFilterStage* stage = stages.addStage();
    stage->kernelSet = biquadKernelSet(context, kind);
    // The kernels assume a leading feedback coefficient of 1, so a0 is divided out here and must
    // not be zero.
    stage->b.add(b0 / a0);
    stage->b.add(b1 / a0);
    stage->b.add(b2 / a0);
    stage->a.add(a1 / a0);
    stage->a.add(a2 / a0);
}

} // namespace tml
