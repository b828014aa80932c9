// The effect's audio path: the dispatcher's floating-point mode, suspend, resume, the processing
// precision and the block processing shared by both processing entries.
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/KOLMA/KOLMAInputKernels.h"
#include "Audio/Process/CAudioBlockQueue.h"
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/CAudioStreamSegment.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Core/CPoolAllocator.h"
#include "Platform/AudioThreadMark.h"
#include "Platform/CFloatingPointGuard.h"
#include "Platform/PagePrefault.h"
#include "Platform/RealFFT.h"

#include <algorithm>
#include <thread>

namespace tml {

namespace {

// Holds the host-call lock, when the effect has one, for a scope.
class HostCallScope {
public:
    explicit HostCallScope(CCriticalSection* lock) : m_lock(lock) {
        if (m_lock) m_lock->enter();
    }
    ~HostCallScope() {
        if (m_lock) m_lock->leave();
    }
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

private:
    CCriticalSection* m_lock;
};

// Leaves the processing gate when the block ends.
class ProcessingScope {
public:
    explicit ProcessingScope(CAudioWrapperVST& effect) : m_effect(effect) {}
    ~ProcessingScope() { m_effect.leaveProcessing(); }
    ProcessingScope(const ProcessingScope&) = delete;
    ProcessingScope& operator=(const ProcessingScope&) = delete;

private:
    CAudioWrapperVST& m_effect;
};

// The requests that only read what the effect holds: on a thread that runs blocks they lend what
// their texts take from the pool's reserves instead of the heap.
bool onlyReads(int32_t opcode) {
    switch (opcode) {
    case effGetProgram:
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effCanBeAutomated:
    case effGetProgramNameIndexed:
    case effGetPlugCategory:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
    case effGetVendorVersion:
    case effCanDo:
    case effGetTailSize:
    case effGetParameterProperties:
    case effGetVstVersion:
        return true;
    default:
        return false;
    }
}

// The requests of a host's user-interface thread, which never sends them on its audio thread: the
// editor's and the chunk's.
bool isUserInterfaceRequest(int32_t opcode) {
    switch (opcode) {
    case effEditOpen:
    case effEditIdle:
    case effEditGetRect:
    case effGetChunk:
    case effSetChunk:
        return true;
    default:
        return false;
    }
}

} // namespace

intptr_t CAudioWrapperVST::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    CFloatingPointGuard floatingPoint;
    if (opcode == effOpen) takeControl();
    claimControl(opcode);
    CallRole role(*this);
    // Requests that the host makes from inside one of ours (a window procedure that asks the host
    // something) do not pump again.
    static thread_local int depth = 0;
    // While the editor is open, the host's requests on its thread pump it before they are answered
    // (cheap on other threads and while closed); the idle call pumps on its own, and the close
    // requests leave nothing to pump.
    if (depth == 0 && opcode != effEditIdle && opcode != effEditOpen && opcode != effEditClose &&
        opcode != effClose)
        if (CAudioWrapperVSTEditor* editor = vstEditor()) editor->pumpForHostCall();
    // The requests a host makes between its blocks; not the closing one, which ends the lock's owner.
    if (onlyReads(opcode) || opcode == effSetProgram || opcode == effProcessEvents) role.holdLock();
    // What a change made on the audio thread left to do there: the pages of the stores' memory, and
    // the parameter that a latency change found at the end of a block sets (under the control lock,
    // which a thread that processes blocks never waits for, also between its blocks).
    if (!isAudioThread()) {
        prefaultRequestedPages();
        publishHostLatencyChange();
    }
    // Every request is a change of the host's own, except those that hand the editor the user's
    // input: the idle call with the events it pumps, the keys and the wheel (a vendor request).
    const bool userInput = opcode == effEditIdle || opcode == effEditKeyDown || opcode == effEditKeyUp ||
                           opcode == effVendorSpecific;
    CHostChangeScope origin(userInput ? CHostChangeScope::Origin::user : CHostChangeScope::Origin::host);
    ++depth;
    const intptr_t answer = isAudioThread() && onlyReads(opcode) && !CPoolAllocator::inHeapFreeScope()
                                ? answerHeapFree(opcode, index, value, ptr, opt)
                                : AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    --depth;
    return answer;
}

intptr_t CAudioWrapperVST::answerHeapFree(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                          float opt) {
    CPoolAllocator::HeapFreeScope heapFree;
    const intptr_t answer = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    if (heapFree.heapCalls() > 0) processEnv()->counters.countHeapCalls(heapFree.heapCalls());
    return answer;
}

// ---- The roles of the host's threads ---------------------------------------------------------------

bool CAudioWrapperVST::isControlThread() const {
    const uint64_t self = currentThreadTag();
    if (m_controlThread.load(std::memory_order_relaxed) != self) return false;
    return !(m_otherThreadsCall.load(std::memory_order_relaxed) &&
             m_blockThread.load(std::memory_order_relaxed) == self);
}

bool CAudioWrapperVST::noteCall() {
    const uint64_t self = currentThreadTag();
    const uint64_t blocks = m_blockThread.load(std::memory_order_relaxed);
    if (blocks != 0 && blocks != self && !m_otherThreadsCall.load(std::memory_order_relaxed))
        m_otherThreadsCall.store(true, std::memory_order_relaxed);
    return isControlThread();
}

void CAudioWrapperVST::takeControl() {
    const uint64_t self = currentThreadTag();
    // A thread that runs the blocks while others call stays an audio thread, also when it resumes
    // the effect again.
    if (m_otherThreadsCall.load(std::memory_order_relaxed) &&
        m_blockThread.load(std::memory_order_relaxed) == self)
        return;
    m_controlThread.store(self, std::memory_order_relaxed);
    m_controlRunsBlocks.store(false, std::memory_order_relaxed);
    m_otherThreadsCall.store(false, std::memory_order_relaxed);
    m_blockThread.store(0, std::memory_order_relaxed);
}

void CAudioWrapperVST::claimControl(int32_t opcode) {
    if (!isUserInterfaceRequest(opcode) || !m_otherThreadsCall.load(std::memory_order_relaxed)) return;
    const uint64_t self = currentThreadTag();
    const uint64_t blocks = m_blockThread.load(std::memory_order_relaxed);
    if (self == blocks || m_controlThread.load(std::memory_order_relaxed) != blocks) return;
    m_controlThread.store(self, std::memory_order_relaxed);
    m_controlRunsBlocks.store(false, std::memory_order_relaxed);
}

void CAudioWrapperVST::noteBlockThread() {
    const uint64_t self = currentThreadTag();
    const uint64_t previous = m_blockThread.load(std::memory_order_relaxed);
    if (previous != self) {
        // A second thread that runs the blocks: the host uses more than one.
        if (previous != 0) m_otherThreadsCall.store(true, std::memory_order_relaxed);
        m_blockThread.store(self, std::memory_order_relaxed);
    }
    if (!m_controlRunsBlocks.load(std::memory_order_relaxed) &&
        m_controlThread.load(std::memory_order_relaxed) == self)
        m_controlRunsBlocks.store(true, std::memory_order_relaxed);
}

CAudioWrapperVST::CallRole::CallRole(CAudioWrapperVST& effect)
    : m_effect(effect), m_control(effect.noteCall()) {
    if (m_control) m_scope.emplace(true);
}

void CAudioWrapperVST::CallRole::holdLock() {
    CAudioWrapperVST& effect = m_effect;
    CAudioParamCollector* collector = effect.paramCollector();
    if (!m_control || m_held || !collector || !effect.m_controlRunsBlocks.load(std::memory_order_relaxed))
        return;
    if (collector->controlLock.tryEnter(true)) {
        m_held = &collector->controlLock;
        return;
    }
    effect.m_otherThreadsCall.store(true, std::memory_order_relaxed);
    m_control = false;
    m_scope.reset();
}

CAudioWrapperVST::CallRole::~CallRole() {
    // The notices that the host's own change queued on the lock go out as its own: none.
    CHostChangeScope host;
    if (m_held) m_held->leave();
}

void CAudioWrapperVST::detectOffline() {
    const bool offline = getCurrentProcessLevel() == kVstProcessLevelOffline;
    if (offline == m_isOffline) return;
    m_isOffline = offline;
    setOffline(offline);
}

void CAudioWrapperVST::updateFormats(int32_t inputs, int32_t outputs) {
    sampleFormat.inputDouble = m_isDoublePrecision;
    sampleFormat.inputInterleaved = false;
    sampleFormat.sidechainDouble = false;
    sampleFormat.sidechainInterleaved = false;
    sampleFormat.outputDouble = m_isDoublePrecision;
    sampleFormat.outputInterleaved = false;
    setIoChannelCounts(inputs, outputs, 0);
}

bool CAudioWrapperVST::enterProcessing() {
    m_processing.store(true, std::memory_order_seq_cst);
    if (m_running.load(std::memory_order_seq_cst)) return true;
    m_processing.store(false, std::memory_order_release);
    return false;
}

void CAudioWrapperVST::leaveProcessing() {
    m_processing.store(false, std::memory_order_release);
}

void CAudioWrapperVST::stopProcessing() {
    m_running.store(false, std::memory_order_seq_cst);
    while (m_processing.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

void CAudioWrapperVST::suspend() {
    HostCallScope lock(m_hostCallLock);
    stopProcessing();
    // Some hosts answer a latency notice with a suspend and a resume, to read the new delay: the
    // switch that moved the latency then goes on with the compressor's running values, as it does
    // in a host that only reads the delay. A resume that brings another sample rate or channel
    // layout still starts them from rest (its run sets the workers up anew outside a host block).
    processEnv()->keepsRunningValues = m_latencyNoticed.exchange(false, std::memory_order_relaxed);
    CAudioWrapper::suspend();
    processEnv()->keepsRunningValues = false;
}

void CAudioWrapperVST::resume() {
    HostCallScope lock(m_hostCallLock);
    takeControl();
    CAudioEnv* env = audioEnv();
    if (!env) return;
    // The resume's own notices (the latency, the offline state) add no stages: what it puts in the
    // stores stays without pages until a change that may take from them.
    PagePrefaultHold noPrefault;
    // A host may resume without a suspend, or keep processing between the two: the graph is
    // rebuilt only once no block runs through it.
    stopProcessing();
    {
        CCriticalSectionLock guard(env->lock);
        env->blockSize = getBlockSize();
    }
    CAudioWrapper::setSampleRate(double(AudioEffect::getSampleRate()));
    detectOffline();
    const int32_t inputs = m_inputArrangement ? m_inputArrangement->numChannels : m_declaredInputCount;
    const int32_t outputs = m_outputArrangement ? m_outputArrangement->numChannels : m_declaredOutputCount;
    updateFormats(inputs, outputs);
    // The plans of the transforms the graphs take, made once per process by the first resume of a
    // host (not by the core's own cycle at construction, which a host scanning the library also runs).
    realFFT::ensurePlanned();
    prepareFirstChanges();
    CAudioWrapper::resume();
    // The graph's latency as the host's initial delay, before any notice can make the host read it.
    setInitialDelay(env->latency.load());
    clearHostLatencyChanged();
    m_runInputs.store(getInputChannelCount(), std::memory_order_relaxed);
    m_runOutputs.store(getOutputChannelCount(), std::memory_order_relaxed);
    m_runSampleRate.store(CAudioWrapper::getSampleRate(), std::memory_order_relaxed);
    m_running.store(true, std::memory_order_seq_cst);
}

bool CAudioWrapperVST::setProcessPrecision(int32_t precision) {
    if (precision != kVstProcessPrecision32 && precision != kVstProcessPrecision64) return false;
    m_isDoublePrecision = precision == kVstProcessPrecision64;
    updateFormats(getInputChannelCount(), getOutputChannelCount());
    return true;
}

void CAudioWrapperVST::processReplacing(float** inputs, float** outputs, int32_t sampleFrames) {
    processBlock(inputs, outputs, sampleFrames);
}

void CAudioWrapperVST::processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames) {
    processBlock(inputs, outputs, sampleFrames);
}

template <typename Sample>
void CAudioWrapperVST::processBlock(Sample** inputs, Sample** outputs, int32_t sampleFrames) {
    CFloatingPointGuard floatingPoint;
    noteBlockThread();
    m_latencyNoticed.store(false, std::memory_order_relaxed);
    HostCallScope lock(m_hostCallLock);
    // The pool lends from its reserves rather than refill from the heap while the block runs.
    CPoolAllocator::HeapFreeScope heapFree;
    // The host's control calls on this thread leave their system calls to other threads, unless it
    // is the effect's control thread.
    AudioBlockScope audioBlock;
    const int32_t total = sampleFrames > 0 ? sampleFrames : 0;
    if (!enterProcessing()) {
        // No graph runs before the first resume, after a suspend or while a resume rebuilds it:
        // the host hears silence.
        m_audioCounters.inactiveBlocks.fetch_add(1, std::memory_order_relaxed);
        zeroOutputs(outputs, total, 0);
        return;
    }
    ProcessingScope processing(*this);
    CAudioEnv* env = audioEnv();
    // What the host set on this thread since the last block, when the control side is free; else
    // its holder makes it before it lets go, and a later block hears it.
    tryApplyHostChanges();

    detectOffline();
    // The host's tempo and transport, when the description follows them.
    if (usesHostTempo() || usesHostRecording()) {
        int32_t filter = 0;
        if (usesHostTempo()) filter |= kVstTempoValid;
        if (usesHostRecording())
            filter |= kVstTransportPlaying | kVstTransportCycleActive | kVstTransportRecording;
        if (const VstTimeInfo* time = getTimeInfo(filter)) {
            if (time->flags & kVstTempoValid) setHostTempo(time->tempo);
            if (usesHostRecording()) setHostRecording((time->flags & kVstTransportRecording) != 0);
        }
    }

    const int32_t latencyBefore = env->latency.load();
    CKOLMAContext* context = kernelContext();
    const int64_t growthBefore = context ? context->growthCount() : 0;
    vizCollector()->update();
    paramCollector()->processChanges(env->streamTime.load());
    processEnv()->beginHostBlock();

    for (int32_t offset = 0; offset < total;) {
        const int32_t length = std::min(total - offset, kMaxChunkSamples);
        if (queueInputs(inputs, length, offset)) {
            mainProcess()->process();
            runOutputStage(outputs, length, offset);
        } else {
            // Without a buffer slot for every input channel the graph cannot run this chunk.
            m_audioCounters.slotFailures.fetch_add(1, std::memory_order_relaxed);
            zeroOutputs(outputs, length, offset);
        }
        offset += length;
    }

    processEnv()->endHostBlock();
    env->streamTime.store(env->streamTime.load() +
                          double(total) / m_runSampleRate.load(std::memory_order_relaxed));
    const int64_t heapCalls = heapFree.heapCalls() + (context ? context->growthCount() - growthBefore : 0);
    if (heapCalls) processEnv()->counters.countHeapCalls(heapCalls);
    const int32_t latencyAfter = env->latency.load();
    if (latencyAfter != latencyBefore) setHostLatencyChanged();
    if (isLatencyChanged()) {
        clearLatencyChangedFlag();
        // The host re-reads the initial delay when it hears of the change.
        setInitialDelay(latencyAfter);
        ioChanged();
        m_latencyNoticed.store(true, std::memory_order_relaxed);
    }
}

template <typename Sample>
bool CAudioWrapperVST::queueInputs(Sample** inputs, int32_t length, int32_t offset) {
    CAudioStreamSegment* segment = inputSegment();
    CKOLMAContext* context = kernelContext();
    if (!segment || !context) return false;
    const int32_t channels = std::min(m_runInputs.load(std::memory_order_relaxed), segment->queueCount);
    // Channels the graph runs beyond the host's buffers (an arrangement not yet resumed) are silence.
    const int32_t hostChannels = m_hostInputs.load(std::memory_order_relaxed);
    KOLMAHandle handles[CAudioStreamSegment::kMaxQueues];
    for (int32_t i = 0; i < channels; ++i) {
        handles[i] = context->acquireSlot(length * int32_t(sizeof(double)));
        if (handles[i] == kKOLMANoHandle) {
            for (int32_t j = 0; j < i; ++j) context->releaseSlot(handles[j]);
            return false;
        }
    }
    // NaN and infinite host samples become zeros in the same pass: one of them in a filter's or a
    // detector's state would spoil every later sample of that state.
    int64_t replaced = 0;
    for (int32_t i = 0; i < channels; ++i) {
        double* samples = context->slotSamples(handles[i]);
        const Sample* source = inputs && i < hostChannels ? inputs[i] : nullptr;
        if (!source)
            std::fill(samples, samples + length, 0.0);
        else
            replaced += kolmaTakeInput(samples, source + offset, length);
        if (segment->queues[i]->append(handles[i], length)) processEnv()->counters.countGrownQueue();
    }
    if (replaced) processEnv()->counters.countNonFiniteInputs(replaced);
    return true;
}

template <typename Sample>
void CAudioWrapperVST::runOutputStage(Sample** outputs, int32_t length, int32_t offset) {
    CModOutput* output = outputModule();
    CKOLMAContext* context = kernelContext();
    // The host's buffers only: the graph may still run more channels than the host now passes.
    const int32_t hostChannels = m_hostOutputs.load(std::memory_order_relaxed);
    const int32_t channels =
        std::min({m_runOutputs.load(std::memory_order_relaxed), hostChannels, int32_t(kMaxChannels)});
    int32_t written[kMaxChannels] = {};
    if (output && context && output->beginBlock()) {
        for (;;) {
            const int32_t available = output->blockSamples;
            context->runTasks();
            if (const CAudioProcessPort* port = output->findPort(0)) {
                for (int k = 0; k < port->channelCount; ++k) {
                    const int32_t c = port->channels[k].channel();
                    const CAudioBlock* block = port->channelBlocks[k];
                    if (c < 0 || c >= channels || !block) continue;
                    const int32_t n = std::min(length - written[c], available);
                    if (n <= 0) continue;
                    const double* source = context->slotSamples(block->handle);
                    Sample* target = outputs ? outputs[c] : nullptr;
                    if (target) {
                        target += offset + written[c];
                        if (source) {
                            kolmaGiveOutput(target, source, n);
                        } else {
                            std::fill(target, target + n, Sample(0));
                        }
                    }
                    written[c] += n;
                }
            }
            output->time += available * output->samplePeriod;
            if (output->endBlock() || !output->beginBlock()) break;
        }
    }
    // Whatever the graph did not deliver, and every channel it does not feed, is silence.
    if (!outputs) return;
    for (int32_t c = 0; c < hostChannels; ++c) {
        Sample* target = outputs[c];
        const int32_t done = c < kMaxChannels ? written[c] : 0;
        if (target && done < length) std::fill(target + offset + done, target + offset + length, Sample(0));
    }
}

template <typename Sample>
void CAudioWrapperVST::zeroOutputs(Sample** outputs, int32_t length, int32_t offset) {
    if (!outputs || length <= 0) return;
    const int32_t hostChannels = m_hostOutputs.load(std::memory_order_relaxed);
    for (int32_t c = 0; c < hostChannels; ++c)
        if (Sample* target = outputs[c]) std::fill(target + offset, target + offset + length, Sample(0));
}

} // namespace tml
