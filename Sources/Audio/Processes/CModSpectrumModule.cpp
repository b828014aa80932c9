/*
 * Turns the samples of one channel into spectrum records. update reads the changed keys, derives
 * the transform size, then hop and coefficient, and rebuilds the buffers when needed. processBlock
 * copies input into the ring and calls analyseFrame each time samplesToFrame runs out; that emits
 * the window, transform and accumulation kernels and takes snapshots, which submitSnapshots turns
 * into records once their notice has fired. The sample data live in slots of the kernel context,
 * while the members here track positions, frame counts and times.
 */
#include "Audio/Processes/CModSpectrumModule.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizRecycler.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/CKOLMARealDFT.h"
#include "Audio/KOLMA/CKOLMARealDFTWorkspace.h"
#include "Audio/KOLMA/KOLMASpectrumKernels.h"
#include "Audio/KOLMA/KOLMATransformKernels.h"
#include "Audio/Process/CAudioProcessEnv.h"
#include "Audio/Process/ProcessKernels.h"
#include "Core/CString.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace {

constexpr double kSpectrumBuiltIn[CModSpectrumModule::kKeyCount] = {5.0, 0.5, 0.3, 0.0, 0.0, 0.0, 0.0};
constexpr int32_t kModeMax = 1;
constexpr int32_t kModeAvg = 2;
constexpr int32_t kModeRTMax = 3;

// nearest(x), halves away from zero, within +-2^30; 0 for no number.
int32_t nearest(double x) {
    // The limit keeps the conversion to int32_t defined for huge and infinite values. A NaN would
    // pass through clamp unchanged, which is why it is caught first.
    constexpr double kLimit = double(1 << 30);
    const double r = roundHalfAway(x);
    if (!(r == r)) return 0;
    return int32_t(std::clamp(r, -kLimit, kLimit));
}

} // namespace

CModSpectrumModule::~CModSpectrumModule() {
    // Returns the transform set-up and the slots while the kernel context pointer is still at
    // hand. The recycler is let go, not deleted, because queued records may still need it.
    releaseAnalysis();
    if (recycler) recycler->releaseOwner();
}

void CModSpectrumModule::registerParams() {
    registerParamRecords(records, kKeyCount);
}

double CModSpectrumModule::environmentTime() const {
    return environment && environment->audioEnv ? environment->audioEnv->streamTime.load() : 0.0;
}

void CModSpectrumModule::attach() {
    CAudioVizCollector* collector = environment ? environment->vizCollector : nullptr;
    // Cleared first, so that without a collector or a process name both slots stay null and
    // submitSnapshots skips the records.
    primarySlot = secondarySlot = nullptr;
    if (collector && processName) {
        primarySlot = collector->getSlot(*processName);
        CString secondaryName(*processName);
        secondaryName.append("-sec");
        secondarySlot = collector->getSlot(secondaryName);
    }
    secondaryEnabled = false;
}

void CModSpectrumModule::update() {
    // Keys that are not bound are never marked: a fresh start reads them too, as their built-in
    // values.
    auto changed = [this](int key) { return allChanged || records[key].changed; };
    // secondaryEnabled still has its previous value here. That is enough for key 5, since a change
    // of key 6 forces the rebuild by itself.
    const bool rebuild =
        changed(0) || changed(3) || changed(4) || changed(6) || (changed(5) && secondaryEnabled);
    if (changed(0)) {
        // The built-in 5 gives order 11, hence N = 2048 and 1025 bins, counting both the zero and
        // the half-rate bin.
        order = std::clamp(nearest(value(0, kSpectrumBuiltIn[0])) + 6, kMinOrder, kMaxOrder);
        fftSize = 1 << order;
        binCount = fftSize / 2 + 1;
    }
    if (changed(1)) stepFraction = 1.0 - value(1, kSpectrumBuiltIn[1]);
    if (changed(3)) primaryMode = nearest(value(3, kSpectrumBuiltIn[3]));
    if (changed(6)) secondaryEnabled = value(6, kSpectrumBuiltIn[6]) >= 0.5;
    if (changed(5)) secondaryMode = nearest(value(5, kSpectrumBuiltIn[5]));
    if (changed(2)) {
        avgTime = value(2, kSpectrumBuiltIn[2]);
        // Written as a negated comparison so that a NaN also ends up at the minimum.
        if (!(avgTime >= kMinAverageTime)) avgTime = kMinAverageTime;
    }
    // Has to follow the reading of keys 0 to 2, whose results it combines, and precede the rebuild
    // branch, which starts the countdown from hop.
    if (changed(1) || changed(2) || rebuild) updateHop();
    if (rebuild) {
        releaseAnalysis();
        setupAnalysis();
        accumulationStart = lastSnapshotTime = environmentTime();
        samplesToFrame = hop;
    }
    outputCount = 0;
    moduleTime = environmentTime();
}

void CModSpectrumModule::updateHop() {
    const int32_t step = nearest(fftSize * stepFraction);
    // The frame countdown starts from hop, and the ring takes at most N samples between frames.
    hop = std::clamp(step, 1, std::max(fftSize, 1));
    // Old content fades to 1 percent over T. With N = 2048, overlap 0.5, 48000 Hz and T = 0.3, hop
    // is 1024, about 14.06 frames fall within T, and the coefficient is about 0.28.
    coefficient = 1.0 - std::pow(0.01, 1.0 / ((inputSampleRate / hop) * avgTime));
}

void CModSpectrumModule::releaseAnalysis() {
    if (dft) {
        // The set-up goes back to the workspace it was taken from, so workspace must not be
        // replaced before this has run.
        if (workspace)
            workspace->giveBack(dft);
        else
            delete dft;
        dft = nullptr;
    }
    // Each handle is set to none after its release, because update and setupAnalysis both call
    // this method in the course of one rebuild.
    for (KOLMAHandle* held : {&ring, &primaryAcc, &secondaryAcc, &frame, &windowState}) {
        kernelContext->releaseSlot(*held);
        *held = kKOLMANoHandle;
    }
    for (CSpectrumSnapshot& snapshot : snapshots) snapshot.release();
    snapshotReady = 0;
}

void CModSpectrumModule::setupAnalysis() {
    if (order < kMinOrder || order > kMaxOrder) {
        order = std::clamp(order, kMinOrder, kMaxOrder);
        fftSize = 1 << order;
        binCount = fftSize / 2 + 1;
        // hop and coefficient depend on N and have to follow the corrected size.
        updateHop();
    }
    releaseAnalysis();
    workspace = kernelContext->getRealDFTWorkspace();
    dft = workspace ? workspace->take(order) : nullptr;
    windowScale = (4.0 / std::sqrt(2.0)) / fftSize;
    primaryFrames = secondaryFrames = 0;
    ringPos = 0;
    // Clears through an emitted kernel, so the zeros are written in sequence with the other
    // kernels. The maximum and average modes build on the accumulator's previous content and need
    // this defined start.
    auto cleared = [this](int32_t count) {
        const KOLMAHandle handle = kernelContext->acquireSlot(count * int32_t(sizeof(double)));
        emitKernel(kernelContext, KOLMA_fill0, count, 0.0, {handle});
        return handle;
    };
    ring = cleared(fftSize);
    primaryAcc = cleared(binCount);
    if (secondaryEnabled) secondaryAcc = cleared(binCount);
    // Needs no clearing: the window kernels write all N values of the frame before the transform
    // reads them.
    frame = kernelContext->acquireSlot(fftSize * int32_t(sizeof(double)));
    windowState = kernelContext->acquireSlot(int32_t(sizeof(CKOLMAWindowState)));
    snapshots[0].hold(kernelContext, binCount);
    if (secondaryEnabled) snapshots[1].hold(kernelContext, binCount);
    if (!recycler) recycler = new CAudioVizRecycler(CAudioVizData::kSpectrum);
    recycler->reserve(kRecordsPerSlot * (secondaryEnabled ? 2 : 1), binCount);
    const double fps = environment && environment->audioEnv ? environment->audioEnv->vizFps : 0.0;
    // Without a frame rate the interval is infinite, so the elapsed time cannot reach it and no
    // snapshot is taken.
    snapshotInterval = fps > 0.0 ? 1.0 / fps : HUGE_VAL;
}

void CModSpectrumModule::resetAnalysis() {
    // Before the first update there is no size to build for; update does the first set-up.
    if (fftSize < 1) return;
    setupAnalysis();
    accumulationStart = environmentTime();
}

void CModSpectrumModule::processBlock() {
    // Nothing runs before the first set-up.
    if (fftSize < 1 || samplesToFrame < 1) return;
    const int32_t n = blockLength;
    const KOLMAHandle input = inputBlock(0);
    for (int32_t taken = 0; taken < n;) {
        // Stops at the next frame boundary or at the end of the block, so a frame is analysed
        // exactly when hop samples have arrived, however the blocks are cut.
        const int32_t chunk = std::min(samplesToFrame, n - taken);
        // A chunk is at most N long and so wraps at most once. With N = 2048, ringPos 1536 and a
        // chunk of 1024, 512 samples go to the end of the ring and 512 to its start, leaving
        // ringPos at 512.
        const int32_t first = std::min(chunk, fftSize - ringPos);
        emitKernel(kernelContext, KOLMA_copy, first, 0.0,
                   {kolmaAdvance(ring, ringPos), kolmaAdvance(input, taken)});
        if (chunk > first)
            emitKernel(kernelContext, KOLMA_copy, chunk - first, 0.0,
                       {ring, kolmaAdvance(input, taken + first)});
        ringPos = (ringPos + chunk) % fftSize;
        // Advanced before the analysis, because the snapshot time is counted back from the end of
        // the frame.
        moduleTime += chunk / inputSampleRate;
        taken += chunk;
        if (chunk == samplesToFrame) {
            analyseFrame();
            samplesToFrame = hop;
        } else {
            samplesToFrame -= chunk;
        }
    }
    // Also picks up snapshots taken earlier whose notice had not fired when analyseFrame looked.
    submitSnapshots();
}

void CModSpectrumModule::analyseFrame() {
    const int32_t n = fftSize;
    emitKernel(kernelContext, KOLMA_windowi, n, windowScale, {windowState});
    // The ring is unrolled in two pieces, from the oldest sample to the ring's end and then from
    // its start up to ringPos. Both share the window state set up just before, so the older piece
    // has to come first.
    emitKernel(kernelContext, KOLMA_window, n - ringPos, 0.0,
               {frame, windowState, kolmaAdvance(ring, ringPos)});
    if (ringPos > 0)
        emitKernel(kernelContext, KOLMA_window, ringPos, 0.0,
                   {kolmaAdvance(frame, n - ringPos), windowState, ring});
    emitKernel(kernelContext, KOLMA_rdftf, n, 0.0,
               {frame, dft ? dft->descriptor : kKOLMANoHandle, dft ? dft->workSlot : kKOLMANoHandle});
    accumulate(primaryAcc, primaryMode, primaryFrames);
    if (secondaryEnabled) accumulate(secondaryAcc, secondaryMode, secondaryFrames);
    // Checked once per frame, so snapshots fall on frame boundaries. At 30 per second the interval
    // is 33.3 ms; with frames 21.3 ms apart, every second frame gives a snapshot, 42.7 ms after
    // the last.
    if (moduleTime - lastSnapshotTime >= snapshotInterval) {
        takeSnapshot(primaryAcc, primaryFrames, false);
        if (secondaryEnabled) takeSnapshot(secondaryAcc, secondaryFrames, true);
        lastSnapshotTime = moduleTime;
        // Handed on at once: a block with several snapshots would otherwise overwrite one.
        submitSnapshots();
    }
}

void CModSpectrumModule::accumulate(KOLMAHandle accumulator, int32_t mode, int32_t& frames) {
    switch (mode) {
    case kModeMax:
        emitKernel(kernelContext, KOLMA_specmax, binCount, 0.0, {accumulator, frame});
        break;
    case kModeAvg:
        emitKernel(kernelContext, KOLMA_specadd, binCount, 0.0, {accumulator, frame});
        // Counted in this mode alone. In the other modes the count stays 0, which makes
        // takeSnapshot copy the accumulator without dividing.
        ++frames;
        break;
    case kModeRTMax:
        emitKernel(kernelContext, KOLMA_specrtmax, binCount, coefficient, {accumulator, frame});
        break;
    default:
        emitKernel(kernelContext, KOLMA_specavg, binCount, coefficient, {accumulator, frame});
        break;
    }
}

void CModSpectrumModule::takeSnapshot(KOLMAHandle accumulator, int32_t frames, bool secondary) {
    CSpectrumSnapshot& snapshot = snapshots[secondary ? 1 : 0];
    // A snapshot without a buffer was not set up by the last rebuild, as happens to the second one
    // while its accumulator is off.
    if (snapshot.buffer == kKOLMANoHandle) return;
    snapshot.arm(&snapshotReady);
    // Half a frame before the newest sample: for N = 2048 at 48000 Hz, about 21.3 ms earlier.
    snapshot.time = moduleTime - 0.5 * fftSize / inputSampleRate;
    snapshot.secondary = secondary;
    if (frames < 1)
        emitKernel(kernelContext, KOLMA_copy, binCount, 0.0, {snapshot.buffer, accumulator});
    else
        emitKernel(kernelContext, KOLMA_mulc, binCount, 1.0 / frames, {snapshot.buffer, accumulator});
}

void CModSpectrumModule::submitSnapshots() {
    if (!snapshotReady) return;
    // Both snapshots share this flag. It is lowered before they are examined, so a notice that
    // fires later raises it again for the next call.
    snapshotReady = 0;
    CAudioVizCollector* collector = environment ? environment->vizCollector : nullptr;
    for (CSpectrumSnapshot& snapshot : snapshots) {
        if (!snapshot.armed || !snapshot.ready) continue;
        // The notice has fired: the slot no longer carries it.
        snapshot.armed = false;
        snapshot.ready = 0;
        CAudioVizSlot* slot = snapshot.secondary ? secondarySlot : primarySlot;
        const double* values = snapshot.values();
        // The snapshot's own flags are already down, so without a receiver its values are given
        // up, not kept for a later try.
        if (!collector || !slot || !values || !recycler) continue;
        // The cast relies on the recycler having been made for records of kind kSpectrum.
        auto* record = static_cast<CAudioVizDataSpectrum*>(recycler->take(binCount));
        if (!record) {
            // Every record is still queued or being written: this snapshot is not shown.
            if (environment) environment->counters.countDroppedVizRecord();
            continue;
        }
        record->channel = channelKey;
        record->group = group;
        record->band = 0;
        record->time = snapshot.time;
        // The snapshot keeps its buffer for the next one; the record gets a copy in its own room.
        record->setValues(values, binCount);
        record->sampleRate = inputSampleRate;
        record->fftSize = fftSize;
        record->mode = snapshot.secondary ? secondaryMode : primaryMode;
        // The maximum and the mean cover everything since the restart, so their span grows with
        // time; the running modes report the configured T.
        record->averagingTime = record->mode == kModeMax || record->mode == kModeAvg
                                    ? snapshot.time - accumulationStart
                                    : avgTime;
        collector->submitData(slot, record);
    }
}

} // namespace tml
