/*
 * Designs an FIR filter from a bound generator at set-up and convolves one channel's blocks with
 * it. bindGenerator fixes the layout of the values array, bound parameters first and pseudo values
 * behind them; collectPoints and setup fill it. setup copies the designed taps into slots, or uses
 * the stage's own buffer, builds a convolver and hands it to filterState, from which run takes it.
 * bindGenerator has to come first, because setup relies on the generator and indexes it leaves.
 * While filterState is null, run passes its input through.
 */
#include "Audio/Processes/CModFilterFIRModule.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/Filters/CAudioFilterDesignCache.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Process/CAudioProcessEnv.h"
#include "Audio/Process/CAudioProcessTerminalBase.h"
#include "Audio/Process/ProcessKernels.h"
#include "Audio/Processes/CFIRCoefficientRun.h"
#include "Core/CErrorList.h"
#include "Core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tml {

namespace {

// The allocations bound as the module's own keys.
bool isOwnKey(const CString& name) {
    return name == "count" || name == "index" || name == "latency" || name == "fixsr";
}

// A NaN fails every comparison, so the negated first test returns INT32_MIN for it before the
// cast, which would be undefined. As a count that generates no filter; as an exponent it is
// clamped to 0.
int32_t roundedValue(double value) {
    const double rounded = roundHalfAway(value);
    // Far outside any count, index or exponent: treated as the nearest int32.
    if (!(rounded > -2147483648.0)) return INT32_MIN;
    if (!(rounded < 2147483647.0)) return INT32_MAX;
    return int32_t(rounded);
}

// The most FIR coefficient runs one filter is copied into (32 x 32768 taps, beyond the generators'
// longest filter).
constexpr int kMaxRuns = 32;

// Block sizes beyond the engine's largest (2^14) give a convolver without segments; the exponent is
// kept one above it, so that the size stays an int.
constexpr int32_t kMaxExponent = 15;

} // namespace

CModFilterFIRModule::~CModFilterFIRModule() {
    delete filterState;
}

void CModFilterFIRModule::bindGenerator() {
    if (!bindPending) return;
    // Cleared before the test of def, so a first call without a def uses up the binding too.
    bindPending = false;
    if (!def) return;
    generatorArray = CAudioFilterGenArray::findNamedBy(*def, processName);
    static const char* const kPointNames[3] = {"points", "points2", "points3"};
    for (auto it = def->paramAllocs.begin(); it != def->paramAllocs.end(); ++it) {
        const CString& name = it->value()->paramName();
        if (isOwnKey(name)) continue;
        const int32_t position = generatorParams.count();
        for (int k = 0; k < 3; ++k)
            if (name == kPointNames[k]) pointsIndex[k] = position;
        // The position is the parameter's index both in generatorParams and in the values. If two
        // allocations share a name, nameIndex keeps the later position, while both stay in
        // generatorParams.
        nameIndex.findOrInsert(name)->value() = position;
        const int32_t key = it->key();
        if (key >= 0 && key < kMaxKeys) paramChanged[key] = &spareChanged;
        generatorParams.add(CAudioModuleParam());
        owner->regModuleParam(key, &generatorParams[position].storage);
    }
    pseudoCount = 0;
    // Without "points" no pseudo value is added, even if "points2" or "points3" exist: the indexes
    // stay -1 and collectPoints skips storing them.
    if (pointsIndex[0] < 0) return;
    const char* const pseudoNames[4] = {"element-size", "element-count", "element-count2", "element-count3"};
    const bool wanted[4] = {true, true, pointsIndex[1] >= 0, pointsIndex[2] >= 0};
    for (int i = 0; i < 4; ++i) {
        if (!wanted[i]) continue;
        const CString name(pseudoNames[i]);
        bool inserted = false;
        auto* node = nameIndex.findOrInsert(name, &inserted);
        // Pseudo values are numbered after the bound parameters: with five of those and only
        // "points" present, "element-size" gets 5 and "element-count" 6. If an allocation already
        // has the name, its index is shared, and setup later overwrites the collected value with
        // the allocation's own.
        if (inserted) node->value() = generatorParams.count() + pseudoCount++;
        const int32_t index = node->value();
        if (i == 0)
            elementSizeIndex = index;
        else
            elementCountIndex[i - 1] = index;
    }
}

// A single list is returned in place, pointing into its storage; further lists make a joined copy
// in m_gather, which the next call may overwrite. Only the counts and the element size go into the
// values.
const double* CModFilterFIRModule::collectPoints(double* values) {
    const int32_t valueCount = generatorParams.count() + pseudoCount;
    auto store = [&](int32_t index, double value) {
        if (index >= 0 && index < valueCount) values[index] = value;
    };
    const double* data = nullptr;
    int handled = 0;
    int32_t gathered = 0; // doubles gathered so far
    for (int list = 0; list < 3; ++list) {
        if (pointsIndex[list] < 0) continue;
        const CAudioParamStorage* storage = generatorParams[pointsIndex[list]].storage;
        int32_t count = 0, elementSize = 1;
        const double* row = nullptr;
        if (storage && storage->isDefined()) {
            const int g = storage->format().isSingleGroup ? 0 : group;
            count = storage->elementCount(g);
            row = storage->row(g);
            elementSize = std::max(1, int(storage->format().elementSize));
        }
        // With the count at 0 the copy loop below never reads through a null row.
        if (!row) count = 0;
        if (handled == 0) {
            store(elementSizeIndex, elementSize);
            data = count > 0 ? row : nullptr;
            store(elementCountIndex[0], count);
        } else {
            // The earlier lists' doubles stay in front; the list's own follow.
            const int32_t total = gathered + count * elementSize;
            // At the second list data still points into the first one's storage, so those doubles
            // are moved to m_gather first; at a third they are there already. With 3 points of
            // size 2 and then 4 of size 2, gathered is 6, total is 14 and the second list starts
            // at index 6.
            if (data != m_gather.data()) {
                CArray<double> previous;
                previous.setCount(gathered);
                for (int32_t i = 0; i < gathered; ++i) previous[i] = data[i];
                m_gather.setCount(total);
                for (int32_t i = 0; i < gathered; ++i) m_gather[i] = previous[i];
            } else {
                m_gather.setCount(total);
            }
            for (int32_t i = 0; i < count * elementSize; ++i) m_gather[gathered + i] = row[i];
            store(elementCountIndex[handled], count);
            data = total > 0 ? m_gather.data() : nullptr;
        }
        gathered += count * elementSize;
        ++handled;
    }
    return data;
}

void CModFilterFIRModule::setup() {
    // The old filter goes first, so that every early return below leaves the worker passing its
    // input on with moduleLatency alone.
    delete filterState;
    filterState = nullptr;
    outputs[0].latency = moduleLatency;
    if (!generatorArray) return;
    for (const CAudioModuleParam& param : generatorParams)
        if (!param.storage || !param.storage->isDefined()) return;

    const int32_t valueCount = generatorParams.count() + pseudoCount;
    m_values.setCount(valueCount);
    for (double& value : m_values) value = 0.0;
    // Fills the pseudo values once. The loop over the filters rewrites only the first
    // generatorParams.count() entries, so they hold for every filter.
    const double* points = collectPoints(m_values.data());

    CAudioFilterStageList stages;
    const int32_t count = roundedValue(getParamValue(records[0], kDefaultCount));
    // One filter without point lists may have been designed before: its taps are then taken from
    // the cache of designs, and a new design of its kind is added there.
    const bool cacheable = count == 1 && !points;
    CAudioFilterDesignCache::Design design;
    bool cached = false;
    const CAudioFilterGen* designGenerator = nullptr;
    double designRate = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t e = element + i;
        CAudioFilterGen* generator =
            generatorArray->getItemGen(roundedValue(getParamValueAt(records[1], e, kDefaultIndex)));
        if (!generator) continue;
        for (int p = 0; p < generatorParams.count(); ++p)
            m_values[p] = getParamValueAt(generatorParams[p], e, 0.0);
        const double fixed = getParamValueAt(records[3], e, kDefaultFixSampleRate);
        const double rate = fixed >= 0.5 ? kFixedSampleRate : inputSampleRate;
        if (cacheable) {
            // find is given the generator, the rate and the values but no point data, so designs
            // from different point lists could not be told apart; hence the condition on points.
            cached = CAudioFilterDesignCache::find(generator, rate, m_values.data(), valueCount, design);
            if (cached) break;
            designGenerator = generator;
            designRate = rate;
        }
        // Every generator is given the same list, so firCount below counts the FIR stages of all
        // filters together.
        generator->generate(stages, rate, m_values.data(), valueCount, nameIndex, kernelContext,
                            const_cast<double*>(points));
    }

    CAudioFilterStage* fir = nullptr;
    if (!cached) {
        int firCount = 0;
        for (CAudioFilterStage* stage : stages.stages) {
            // A stage with a kernel set or with a coefficients is not FIR and is passed over
            // without a log entry.
            if (stage->kernelSet || !stage->a.isEmpty()) continue;
            if (!fir) fir = stage;
            ++firCount;
        }
        if (firCount == 0) return;
        if (firCount > 1) {
            // Combining several filters is not defined: no filter rather than one built from part
            // of the taps.
            writeLog(CString("FIR filter combining was not implemented yet!"));
            return;
        }
        design.latency = stages.latency;
        if (fir->bufferHandle == kKOLMANoHandle) {
            // The taps are not copied here: they stay in the stage's b, so stages must live until
            // the runs are filled.
            design.taps = fir->b.data();
            design.tapCount = fir->b.count();
            if (designGenerator)
                CAudioFilterDesignCache::add(designGenerator, designRate, m_values.data(), valueCount,
                                             design);
        }
    }

    // The taps as a chain of runs: the stage's own buffer, or copies of at most kMaxTaps taps each.
    CFIRCoefficientRun runs[kMaxRuns];
    int runCount = 0;
    int32_t tapCount = 0;
    KOLMAHandle copies[kMaxRuns];
    int copyCount = 0;
    // After a cache hit fir is null, so the taps come from design through the copying branch.
    if (fir && fir->bufferHandle != kKOLMANoHandle) {
        runs[0] = CFIRCoefficientRun{fir->bufferContext, fir->bufferHandle, fir->bufferCount, nullptr};
        runCount = 1;
        tapCount = fir->bufferCount;
    } else {
        const int32_t taps = design.tapCount;
        // With kMaxTaps at 32768, 70000 taps become runs of 32768, 32768 and 4464. Zero taps make
        // no run, and the convolver is then built from a null chain.
        for (int32_t at = 0; at < taps && runCount < kMaxRuns; at += CFIRCoefficientRun::kMaxTaps) {
            const int32_t n = std::min(CFIRCoefficientRun::kMaxTaps, taps - at);
            const KOLMAHandle slot = kernelContext->acquireSlot(n * int32_t(sizeof(double)));
            copies[copyCount++] = slot;
            if (double* target = kernelContext->slotSamples(slot))
                std::copy(design.taps + at, design.taps + at + n, target);
            runs[runCount++] = CFIRCoefficientRun{kernelContext, slot, n, nullptr};
            tapCount += n;
        }
    }
    // The chain lies on this stack frame, so it must not be followed after setup returns.
    for (int r = 0; r + 1 < runCount; ++r) runs[r].next = &runs[r + 1];

    // The default 7 gives blocks of 128; a value of 20 is clamped to 15 and gives 32768, a
    // negative one to 0 and gives 1.
    const int32_t exponent =
        std::clamp(roundedValue(getParamValue(records[2], kDefaultLatency)), 0, kMaxExponent);
    const int32_t blockSize = int32_t(1) << exponent;
    filterState = new CFIRFilterState(kernelContext, blockSize);
    // The state begins with an active convolver built from no taps; the designed one enters
    // through handOver, as a change of filter.
    filterState->activeConvolver = new CFIRConvolver();
    filterState->activeConvolver->build(kernelContext, blockSize, nullptr, 0);
    auto* convolver = new CFIRConvolver();
    convolver->build(kernelContext, blockSize, runCount > 0 ? runs : nullptr, tapCount);
    // Made while the stream runs, the filter starts from silence rather than from its first sample.
    convolver->primeFromSilence = environment && environment->isInHostBlock;
    filterState->handOver(convolver);
    outputs[0].latency = moduleLatency + design.latency + convolver->latency();

    // The early returns all come before the first acquireSlot, so this is the one place that
    // releases the copies. A stage's own buffer is not among them.
    for (int c = copyCount - 1; c >= 0; --c) kernelContext->releaseSlot(copies[c]);
}

void CModFilterFIRModule::run() {
    const KOLMAHandle input = inputBlock(0);
    if (!filterState) {
        // The output needs a reference of its own to the slot, as acquireSlot gives it on the
        // other path.
        kernelContext->retainSlot(input);
        outputs[0].block = input;
        return;
    }
    const KOLMAHandle output = kernelContext->acquireSlot(blockLength * int32_t(sizeof(double)));
    filterState->takeOver()->run(input, output, blockLength);
    outputs[0].block = output;
}

} // namespace tml
