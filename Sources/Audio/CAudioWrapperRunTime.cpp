// The plug-in core's run-time state: post-initialisation, resume and suspend with the
// reconfiguration of the graph, and the host notices that reach the graph as parameters.
#include "Audio/CAudioControlLock.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterHBFGen.h"
#include "Audio/KOLMA/CKOLMABlockReserve.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/CAudioStream.h"
#include "Audio/Process/CAudioStreamSegment.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/Application.h"
#include "Core/CPoolAllocator.h"
#include "Platform/RealFFT.h"

#include <cmath>

namespace tml {

namespace {

// What the first changes find in store for the audio thread: blocks of the pool's largest class
// for objects of classes it never needed before, regions for large blocks (the linear-phase
// filters' designs and their transforms' tables, large process objects), and kernel blocks of 2 to
// 64 kB for the slots that a program with more stages, a higher oversampling factor or the vintage
// path adds.
//
// With minimum-phase filters the largest single change (a program, which may bring another routing,
// or the oversampling straight to 8x with the vintage path, at eight channels) takes at most about
// 160 blocks of 2 kB and a few dozen of 4 to 32 kB; about 0.7 MB of pages for the process. No
// setting takes a block of 64 kB, but the editor's spectrum analysers do when their first set-up
// comes in a block (the editor opened while the host plays): each takes one for its transform's
// descriptor, and their records take 24 regions of 16 kB.
//
// Linear-phase filters take far more: the first switch straight to 8x in the routing with the most
// channels ("5.1 Surround", six inputs in five groups) has its FIR stages' convolvers take about 430
// blocks of 2 kB (most slots hold a spectrum of 256 samples or a single value), a few of 4 kB and
// about 40 of 8 kB, and the buffers at 8x take about 35 more blocks of one class that follows the
// host's block size (16 kB at 256 samples, 32 kB at 512 and more, as the blocks are cut into chunks
// of at most 512). An empty class lends from a larger one, so the 16 kB class is seeded for the
// blocks every size takes and the 32 kB class for the most that one size takes, each with a margin;
// about 4 MB. The filters' phase is a per-user setting that only the control side changes, so the
// stores grow to that when it is switched on (seedStores), not before.
//
// The same switch takes 13 to 16 blocks of the pool's largest class for the objects of its new
// stages. A program change that a host makes on its audio thread takes most: the first ones in a
// process, of two instances between the same two blocks, took up to 190 of them (timed changes,
// the captured program's chunks); the seed keeps a margin over that, about 1 MB for the process.
constexpr int kPoolSeedBlocks = 256;
constexpr int kLargeBlockSeeds[CPoolAllocator::kLargeStoreClassCount] = {4, 30, 4, 2};
constexpr int kKernelBlockSeeds[CKOLMABlockReserve::kClassCount] = {160, 18, 24, 16, 24, 4};
constexpr int kLinearPhaseKernelBlockSeeds[CKOLMABlockReserve::kClassCount] = {512, 24, 56, 48, 48, 4};

bool isPositiveFinite(double value) {
    return std::isfinite(value) && value > 0.0;
}

} // namespace

void CAudioWrapper::postInit() {
    m_interfaceBase->setDataProvider(this);
    m_programChangeBridge.attach(m_registry, 0);
    m_processEnv.collector->start();
    resume();
    suspend();
    m_hostNotification.store(true, std::memory_order_release);
}

void CAudioWrapper::resume() {
    {
        CCriticalSectionLock guard(m_audioEnv->lock);
        if (m_audioEnv->isActive) return;
        m_audioEnv->isActive = true;
    }
    m_interfaceBase->sendStartViz(-1);
    if (!m_vizAlwaysActive) m_interfaceBase->sendClearClient();
    reconfigure();
    m_kernelContext->runTasks();
    // What the audio thread borrowed from the pool's reserves before the suspend is in store again
    // before it runs, and the transforms it asked for are planned.
    refillStores();
}

void CAudioWrapper::refillStores() {
    CPoolAllocator::topUpReserves();
    CKOLMABlockReserve::topUp();
    realFFT::planRequested();
}

void CAudioWrapper::prepareFirstChanges() {
    for (int32_t kind = CAudioFilterGen::kBiquadGeneral; kind <= CAudioFilterGen::kBiquadNotch; ++kind)
        CAudioFilterGen::biquadKernelSet(m_kernelContext, kind);
    for (int32_t k = 1; k <= CAudioFilterHBFGen::kMaxCoefficients; ++k)
        CAudioFilterHBFGen::halfbandKernelSet(m_kernelContext, k);
    seedStores();
}

void CAudioWrapper::seedStores() {
    CPoolAllocator::seedLargestReserve(kPoolSeedBlocks);
    CPoolAllocator::seedLargeBlockStore(kLargeBlockSeeds);
    CKOLMABlockReserve::seedTargets(isLinearPhase() ? kLinearPhaseKernelBlockSeeds : kKernelBlockSeeds);
}

bool CAudioWrapper::isLinearPhase() const {
    if (!m_linearPhaseParam) return false;
    CCriticalSectionLock guard(m_linearPhaseParam->lock);
    return m_linearPhaseParam->values.getElementValue(0, 0.0) >= 0.5;
}

void CAudioWrapper::suspend() {
    {
        CCriticalSectionLock guard(m_audioEnv->lock);
        if (!m_audioEnv->isActive) return;
        m_audioEnv->isActive = false;
    }
    reconfigure();
    m_mainProcess->reset();
    m_outputModule->reset();
    if (!m_vizAlwaysActive) m_interfaceBase->sendStopViz(-1);
    m_processEnv.vizCollector->clear();
    if (m_vizAlwaysActive) m_interfaceBase->sendClearClient();
    m_kernelContext->runTasks();
}

void CAudioWrapper::startInputSegment() {
    double rate;
    int32_t inputs;
    {
        CCriticalSectionLock guard(m_audioEnv->lock);
        rate = m_audioEnv->sampleRate;
        inputs = m_inputChannelCount;
    }
    // Drops, newest first, the segments that some channel never received a block in, and appends
    // the new one; when none is left the reader moves onto it and reports it as a new format.
    CAudioStreamSegment* segment = m_externalInput->segmentList.beginSegment(rate);
    if (inputs > CAudioStreamSegment::kMaxQueues) inputs = CAudioStreamSegment::kMaxQueues;
    for (int32_t c = 0; c < inputs; ++c) segment->addChannel(c, 0, m_externalInput->producerLatency);
    m_inputSegment = segment;
}

void CAudioWrapper::reconfigure() {
    if (m_ioChanged.exchange(false, std::memory_order_acq_rel)) {
        m_interfaceBase->sendIoChannelCounts(-1);
        startInputSegment();
    }

    m_processEnv.vizCollector->update();
    m_processEnv.collector->processChanges(m_audioEnv->streamTime.load());

    // One sample of silence per input channel; without a slot for every channel none is appended,
    // so that the channels of the segment stay in step.
    const int32_t channels = m_inputSegment ? m_inputSegment->queueCount : 0;
    KOLMAHandle handles[CAudioStreamSegment::kMaxQueues];
    int32_t acquired = 0;
    for (; acquired < channels; ++acquired) {
        handles[acquired] = m_kernelContext->acquireSlot(int32_t(sizeof(double)));
        if (handles[acquired] == kKOLMANoHandle) break;
        m_kernelContext->slotSamples(handles[acquired])[0] = 0.0;
    }
    if (acquired == channels) {
        for (int32_t c = 0; c < channels; ++c) m_inputSegment->queues[c]->append(handles[c], 1);
    } else {
        for (int32_t c = 0; c < acquired; ++c) m_kernelContext->releaseSlot(handles[c]);
    }

    const int32_t latency = m_audioEnv->latency.load();
    m_mainProcess->process();
    drainOutput();
    double rate;
    {
        CCriticalSectionLock guard(m_audioEnv->lock);
        rate = m_audioEnv->sampleRate;
    }
    m_audioEnv->streamTime.store(m_audioEnv->streamTime.load() + 1.0 / rate);
    if (m_audioEnv->latency.load() != latency) setHostLatencyChanged();
}

void CAudioWrapper::drainOutput() {
    CModOutput* output = m_outputModule;
    while (output->beginBlock()) {
        m_kernelContext->runTasks();
        output->time += output->blockSamples * output->samplePeriod;
        if (output->endBlock()) break;
    }
}

void CAudioWrapper::setSampleRate(double rate) {
    if (!isPositiveFinite(rate)) return;
    {
        CCriticalSectionLock guard(m_audioEnv->lock);
        if (rate == m_audioEnv->sampleRate) return;
        m_audioEnv->sampleRate = rate;
    }
    setIoChanged();
    m_interfaceBase->sendSampleRate(-1);
}

void CAudioWrapper::setOffline(bool offline) {
    if (offline != m_offline) {
        m_offline = offline;
        setHostParam(m_hostOfflineParam, offline ? 1.0 : 0.0, true, m_audioEnv->streamTime.load());
    }
    updateHostOversamplingMode();
}

void CAudioWrapper::updateHostOversamplingMode() {
    int32_t mode;
    if (!m_offline) {
        mode = m_realtimeOversamplingMode - 1;
    } else {
        double rate;
        {
            CCriticalSectionLock guard(m_audioEnv->lock);
            rate = m_audioEnv->sampleRate;
        }
        const int32_t level = m_offlineOversamplingLevel;
        mode = rate < 72000.0 ? level + 1 : rate < 144000.0 ? level : level - 1;
        mode = mode < 0 ? 0 : mode > 3 ? 3 : mode;
    }
    if (mode == m_hostOversamplingMode) return;
    m_hostOversamplingMode = mode;
    setHostParam(m_hostOversamplingParam, double(mode), true, m_audioEnv->streamTime.load());
}

void CAudioWrapper::setHostTempo(double bpm) {
    if (!m_useHostTempo || !isPositiveFinite(bpm) || bpm == m_lastHostTempo) return;
    m_lastHostTempo = bpm;
    setHostParam(m_hostTempoParam, bpm, true, m_audioEnv->streamTime.load());
}

void CAudioWrapper::setHostRecording(bool recording) {
    if (!m_useHostRecording || recording == m_lastHostRecording) return;
    m_lastHostRecording = recording;
    setHostParam(m_hostRecordingParam, recording ? 1.0 : 0.0, true, m_audioEnv->streamTime.load());
}

void CAudioWrapper::setHostLatencyChanged() {
    m_latencyChanged.store(true, std::memory_order_release);
    m_latencyCleared.store(false, std::memory_order_release);
    m_hostLatencyPending.store(1, std::memory_order_release);
    if (!CPoolAllocator::inHeapFreeScope()) publishHostLatencyChange();
}

void CAudioWrapper::clearHostLatencyChanged() {
    if (m_latencyCleared.exchange(true, std::memory_order_acq_rel)) return;
    m_latencyChanged.store(false, std::memory_order_release);
    m_hostLatencyPending.store(0, std::memory_order_release);
    publishHostLatencyChange();
}

void CAudioWrapper::publishHostLatencyChange() {
    CAudioParamCollector* collector = m_processEnv.collector;
    if (!collector || m_hostLatencyPending.load(std::memory_order_acquire) < 0 ||
        CPoolAllocator::inHeapFreeScope())
        return;
    // Taken under the control lock, so that two threads write the values in the order they took
    // them.
    CAudioControlLockGuard control(collector->controlLock);
    const int value = m_hostLatencyPending.exchange(-1, std::memory_order_acq_rel);
    if (value >= 0) setHostParam(m_hostLatencyParam, double(value), false, 0.0);
}

bool CAudioWrapper::applyWindowSize() {
    if (!m_useWindowResizing || !m_windowSizeParam) return false;
    double width;
    double height;
    {
        CCriticalSectionLock guard(m_windowSizeParam->lock);
        if (!m_windowSizeParam->info.valid) return false;
        const CAudioParamStorage& values = m_windowSizeParam->values;
        const int32_t size = values.format().elementSize > 0 ? values.format().elementSize : 1;
        const int32_t elements = values.isDefined() && values.groupCount() > 0 ? values.elementCount(0) : 0;
        const int32_t templates = values.isDefined() ? values.templateElementCount() : 0;
        const auto templateValue = [&](int32_t e) {
            return templates > e ? values.templateValues()[e * size] : 0.0;
        };
        width = elements >= 1 ? values.row(0)[0] : templateValue(0);
        height = elements >= 2 ? values.row(0)[size] : templates >= 2 ? templateValue(1) : templateValue(0);
    }
    const int32_t w = int32_t(roundHalfAway(width * uiScale));
    const int32_t h = int32_t(roundHalfAway(height * uiScale));
    if (w == m_editorWidth && h == m_editorHeight) return true;
    m_editorWidth = w;
    m_editorHeight = h;
    if (isHostNotificationEnabled()) return resizeEditor(w, h) != 0;
    return true;
}

void CAudioWrapper::CWinSizeParamListener::onBridgeNotify(const CBridgeNotification*) {
    owner()->applyWindowSize();
}

} // namespace tml
