/*
 * Measures one meter channel and turns each finished period into a level and peak record. The
 * definition picks the kernel pair and start value in initStats; updateParams then sizes the
 * state, the hold ring and the record store. After that computeStats feeds sub-blocks to the
 * kernels, and makeVizData scales the two results into a store record. The history and state slots
 * are shared by the init, running and result kernels, so a restart replaces both together.
 */
#include "Audio/Processes/CModMeterModule.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizRecycler.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMAMeterKernels.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Process/CAudioProcessEnv.h"
#include "Audio/Process/CAudioProcessTerminalBase.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Processes/CModStatsResult.h"
#include "Core/CString.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tml {

namespace {

// Indexed by key number, in the same order as records; entries 7 and 8 are used only when key 9 is
// at least 0.5.
constexpr double kMeterBuiltIn[CModMeterModule::kKeyCount] = {1.0, 0.15, 1.0,  1.0, 0.0,
                                                              0.0, 1.0,  0.15, 0.0, 0.0};

// The "fps" text: an optional '-', digits, at most one '.' or ','; anything else gives 30.
double parseFps(const CString& text) {
    bool ok = false;
    const double value = text.isWide() ? parseDecimal(text.chars16(), &ok) : parseDecimal(text.chars8(), &ok);
    return ok ? value : CModStatsModule::kDefaultFps;
}

} // namespace

CModMeterModule::~CModMeterModule() {
    kernelContext->releaseSlot(history);
    kernelContext->releaseSlot(state);
    if (recycler) recycler->releaseOwner();
}

void CModMeterModule::registerParams() {
    registerParamRecords(records, kKeyCount);
}

void CModMeterModule::initStats() {
    CAudioVizCollector* collector = environment ? environment->vizCollector : nullptr;
    vizSlot = collector && processName ? collector->getSlot(*processName) : nullptr;
    fps = environment && environment->audioEnv ? environment->audioEnv->vizFps : 0.0;
    if (def) {
        const CString& text = def->getAttrString(CString("fps"));
        if (!text.isEmpty()) fps = parseFps(text);
    }
    // Whatever gave the rate, even the 0.0 left when there is no audio environment, passes through
    // validFps here.
    fps = validFps(fps);
    // Stays false until the first restart in updateParams has built the state and the store.
    active = false;
    inverted = def && def->getAttrBool(CString("is-inverted"));
    isDiff = def && def->getAttrBool(CString("is-diff"));
    // Tested first, so "is-diff" wins when both attributes are true. The two kernels and
    // initialValue belong together: the kernels work on the same state, and setupStats writes
    // initialValue into it.
    if (isDiff) {
        statsKernel = &KOLMA_meterd;
        resultKernel = &KOLMA_metersubd;
        initialValue = 1.0;
    } else if (def && def->getAttrBool(CString("is-compression"))) {
        statsKernel = &KOLMA_meterc;
        resultKernel = &KOLMA_metersubc;
        initialValue = 1.0;
    } else {
        statsKernel = &KOLMA_meter;
        resultKernel = &KOLMA_metersub;
        initialValue = 0.0;
    }
}

void CModMeterModule::updateParams() {
    bool restart = allChanged;
    // Keys 2 and 6 are left out because their factors enter only when a result is made, so the
    // running state stays valid when they change.
    for (int key : {0, 1, 3, 4, 5, 7, 8, 9}) restart = restart || records[key].changed;
    if (restart) {
        secondInput = nullptr;
        if (inputCount > 0) {
            // An input port 1 stream takes precedence; a second module input is used only when
            // none is found.
            CAudioBlock** found = nullptr;
            owner->findPortStreams(&found, &inputs[0], 1, 1);
            secondInput = found ? found : (inputCount > 1 ? inputs[1] : nullptr);
        }
        outputCount = 0;
        resultsReady = 0;
        active = true;
        dropResults();
        restartPeriod();
        setupStats();
        // Sizes the store for the records of kRecordSeconds: at 48000 Hz with a period of 1600
        // samples that is 30. A quotient that is not finite counts as 0 and ends up at
        // kMinRecords.
        const double perSecond = inputSampleRate / period;
        const double wanted = std::isfinite(perSecond) ? std::ceil(perSecond * kRecordSeconds) : 0.0;
        const int32_t records =
            int32_t(std::clamp(wanted, double(kMinRecords), double(CAudioVizCollector::kMaxQueuedItems)));
        // Made once and kept across restarts; later ones only reserve again for the new period.
        if (!recycler) recycler = new CAudioVizRecycler(CAudioVizData::kMeter);
        recycler->reserve(records);
    }
    // Keys that are not bound are never marked: a fresh start reads them too, as their built-in
    // values.
    if (allChanged || records[2].changed) gain = value(2, kMeterBuiltIn[2]);
    if (allChanged || records[6].changed) peakGain = value(6, kMeterBuiltIn[6]);
}

void CModMeterModule::setupStats() {
    kernelContext->releaseSlot(state);
    state = kernelContext->acquireSlot(CKOLMAMeterState::kBytes);
    const int32_t blockLength = samplesPerBlock();
    // Hold time in whole statistics blocks: 1.0 s at 44100 Hz with blocks of 441 samples gives
    // 100. Below one block, or for NaN, the count stays 1, and the cap is compared as a double so
    // that the conversion cannot overflow.
    const double holdBlocks = roundHalfAway(value(0, kMeterBuiltIn[0]) * inputSampleRate / blockLength);
    int32_t holdCount = 1;
    if (holdBlocks >= 1.0)
        holdCount = holdBlocks < double(kMaxHoldCount) ? int32_t(holdBlocks) : kMaxHoldCount;
    const bool second = value(9, kMeterBuiltIn[9]) >= 0.5;
    if (auto* record = static_cast<CKOLMAMeterState*>(kernelContext->slotData(state))) {
        std::memset(record, 0, sizeof(CKOLMAMeterState));
        record->startValue = initialValue;
        // Must equal the number of doubles acquired for history below.
        record->ringLength = holdCount;
        record->subBlockLength = blockLength;
        record->integrationTime = second ? value(7, kMeterBuiltIn[7]) : value(1, kMeterBuiltIn[1]);
        record->releaseTime = second ? value(8, kMeterBuiltIn[8]) : value(5, kMeterBuiltIn[5]);
        record->referenceTime = value(3, kMeterBuiltIn[3]);
        record->isRelative = value(4, kMeterBuiltIn[4]) >= 0.5 ? 1 : 0;
    }
    kernelContext->releaseSlot(history);
    history = kernelContext->acquireSlot(holdCount * int32_t(sizeof(double)));
    // Comes last because it takes both slots, with the record already filled in.
    emitKernel(kernelContext, KOLMA_meteri, 0, inputSampleRate, {history, state});
}

// The last sub-block of a period goes to the result kernel instead of the statistics kernel, so it
// is passed on once, together with the buffer for the result.
void CModMeterModule::computeStats(bool endOfPeriod) {
    const KOLMAHandle input = kolmaAdvance(inputBlock(0), consumed);
    const int32_t n = subBlockLength;
    if (isDiff) {
        // The cell is looked at on every call, since its block can differ from call to call;
        // without one the input is compared with itself.
        const KOLMAHandle reference =
            secondInput && *secondInput ? kolmaAdvance((*secondInput)->handle, consumed) : input;
        if (endOfPeriod)
            emitKernel(kernelContext, *resultKernel, n, gain,
                       {history, state, addResult()->buffer, input, reference});
        else
            emitKernel(kernelContext, *statsKernel, n, 0.0, {history, state, input, reference});
        return;
    }
    if (endOfPeriod)
        emitKernel(kernelContext, *resultKernel, n, gain, {history, state, addResult()->buffer, input});
    else
        emitKernel(kernelContext, *statsKernel, n, 0.0, {history, state, input});
}

CAudioVizData* CModMeterModule::makeVizData(const double* values) {
    // The cast relies on the store having been created for kMeter records.
    auto* record = static_cast<CAudioVizDataMeter*>(recycler ? recycler->take() : nullptr);
    if (!record) return nullptr;
    // The peak factor is applied after the reciprocal: with values 0.5 and 0.5 and peakGain 2, the
    // inverted record holds 2 and 4, the plain one 0.5 and 1.
    if (inverted) {
        record->value = 1.0 / values[0];
        record->peak = peakGain / values[1];
    } else {
        record->value = values[0];
        record->peak = values[1] * peakGain;
    }
    return record;
}

} // namespace tml
