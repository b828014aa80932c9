#pragma once
// The VST 2.4 effect of the plug-in: the VST base (AudioEffectX) joined with the plug-in core
// (CAudioWrapper). It answers the host's requests with the core's parameters, programs, chunks and
// channel layout, runs the host's blocks through the process graph, and implements the core's host
// notices with host calls.
//
// Entry and set-up (init): the host's VST version, product and vendor decide the channel rule
// (version below 2300, "force-2ch" or the product "Sony ACID Pro": two channels), the host-call lock
// (the setting "vst-func-sync" "1" or "true", or a product matching "*WaveLab*", "*Samplitude*" or
// "*Tracktion*") and the process-wide focus-on-click switch (off for the vendor "Steinberg").
//
// Block processing (CAudioWrapperVSTProcess.cpp): the host's block is cut into chunks of at most
// 512 samples; each chunk's inputs are copied or converted into kernel buffer slots (NaN and
// infinite samples replaced by zeros and counted in the process environment's nonFiniteInputs) and
// queued on the core's input segment, the main process runs, and the output stage writes every host output
// channel. The host's buffers hold floats when it calls processReplacing and doubles when it calls
// processDoubleReplacing, whatever precision it announced. Before the first resume, and for output
// channels that the graph does not feed, the host's outputs are zeros.
//
// The host passes as many channel buffers as the record declares: the internal channel count from
// init, and the counts of the last accepted speaker arrangement from then on (the record follows
// the arrangement at once and the host is told with ioChanged; the graph takes the new counts at
// the next resume). Processing never reads or writes a channel beyond them.
//
// Host operations (CAudioWrapperVSTHost.cpp): parameters, programs, chunks, speaker arrangements,
// names, capabilities. Every pointer the host passes is checked before use; texts are cut to the
// host's buffer sizes. The state chunk may be asked for from several host threads at once.
//
// Threads: processing on the host's audio thread; dispatcher requests on its user-interface thread,
// and parameters, programs and queries also on its audio thread between blocks, where they wait for
// nothing (CAudioWrapper's host changes).
// The host-call lock, when there is one, serialises processing with resume and suspend; without it
// the processing gate keeps blocks out of a graph that resume rebuilds. The audio
// thread allocates nothing, logs nothing and counts what it detects (audioCounters, and the
// process environment's counters).
#include "Audio/CAudioWrapper.h"
#include "Audio/VST/AudioEffectX.h"
#include "Audio/VST/CHostTextCache.h"
#include "Core/CString.h"
#include "Core/CThreadBlockTable.h"
#include "Platform/AudioThreadMark.h"
#include "Platform/CCriticalSection.h"
#include "UI/CWindowProc.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace tml {

class CAudioControlLock;
class CAudioExtParam;
class CAudioWrapperVSTEditor;

class CAudioWrapperVST : public AudioEffectX, public CAudioWrapper {
public:
    // The largest chunk of a host block that runs through the graph at once.
    static constexpr int32_t kMaxChunkSamples = 512;
    // Bytes of the buffers the host's product and vendor texts are read into.
    static constexpr int kHostStringBytes = 65;

    // Events of the audio thread, counted instead of logged.
    struct AudioCounters {
        // Chunks skipped because the kernel context had no buffer slot for an input channel.
        std::atomic<int64_t> slotFailures{0};
        // Blocks processed before the first resume (or after a suspend): the outputs got zeros.
        std::atomic<int64_t> inactiveBlocks{0};
    };

    explicit CAudioWrapperVST(VstHostCallback host);
    ~CAudioWrapperVST() override;

    // VSTPluginMain's work once the host knows VST 2 and the library has started: builds and
    // initialises the effect and returns its record; on failure shows the error in the fatal-error
    // window, deletes the effect and returns null.
    static AEffect* createEffect(VstHostCallback host);

    // ---- The core's initialisation and host notices ----------------------------------------------
    [[nodiscard]] CErrorList* init() override;
    void automateParam(int32_t hostIndex, double normValue) override;
    void updateHostDisplay() override;
    using CAudioWrapper::beginParamEdit;
    using CAudioWrapper::endParamEdit;
    void beginParamEdit(int32_t hostIndex) override;
    void endParamEdit(int32_t hostIndex) override;
    int32_t resizeEditor(int32_t width, int32_t height) override;

    // ---- Requests from the host ------------------------------------------------------------------
    // Every request runs in the framework's floating-point mode.
    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
    void suspend() override;
    void resume() override;
    void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames) override;
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    int32_t getProgram() override;
    void setProgram(int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(int32_t index, char* label) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t size, bool isPreset) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    bool setSpeakerArrangement(VstSpeakerArrangement* inputs, VstSpeakerArrangement* outputs) override;
    bool getSpeakerArrangement(VstSpeakerArrangement** inputs, VstSpeakerArrangement** outputs) override;
    bool setProcessPrecision(int32_t precision) override;
    int32_t processEvents(VstEvents* events) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override;
    intptr_t vendorSpecific(int32_t lArg, intptr_t lArg2, void* ptr, float opt) override;
    intptr_t canDo(char* text) override;
    int32_t getPlugCategory() override;

    // ---- State, for the editor and for tests -----------------------------------------------------
    const CString& hostProductName() const { return m_hostProductName; }
    const CString& hostVendorName() const { return m_hostVendorName; }
    bool hasHostCallLock() const { return m_hostCallLock != nullptr; }

    // The processing gate. The audio thread enters it for a block, and runs the graph only when
    // it is running; suspend and resume stop it first and wait until no block is inside, so a
    // host that keeps processing while it suspends or resumes hears silence instead of a graph
    // being rebuilt. Neither side of the audio thread waits: it only reads and writes two flags.
    bool enterProcessing();
    void leaveProcessing();
    bool isDoublePrecision() const { return m_isDoublePrecision; }
    int32_t declaredInputCount() const { return m_declaredInputCount; }
    int32_t declaredOutputCount() const { return m_declaredOutputCount; }
    const VstSpeakerArrangement* inputArrangement() const { return m_inputArrangement; }
    const VstSpeakerArrangement* outputArrangement() const { return m_outputArrangement; }
    CAudioWrapperVSTEditor* vstEditor() const;
    const AudioCounters& audioCounters() const { return m_audioCounters; }
    // Whether the calling thread is the effect's control thread: its calls are the control side's,
    // also between blocks it runs itself (a host with one thread, an offline render on the main
    // thread), so they may wait and reach the heap, and they prepare what the blocks after them
    // take. The control thread is the one that made, opened or last resumed the effect, unless it
    // is the thread that runs the effect's blocks while another thread of the host calls the
    // effect (or holds its control lock): then it is an audio thread like any other that runs
    // blocks (Platform/AudioThreadMark.h), and the next thread that runs no blocks and sends a
    // request of the host's user-interface thread (the editor's, the chunk's) takes the role.
    bool isControlThread() const;

    // The window layer's process-wide focus-on-click switch, as the last initialised effect set it.
    static bool isFocusOnClick() { return tml::isFocusOnClick(); }

private:
    // The exported parameter of a host index, or null.
    CAudioExtParam* exportedParam(int32_t index) const;
    // A text for the host, cut to length bytes: read as usual, but on an audio thread only when
    // tryRead(CString&) finds what it reads free at once; else the text last handed out for the
    // same index of kept.
    template <class Read, class TryRead>
    void answerText(CHostTextCache& kept, int32_t index, char* out, int32_t length, Read&& read,
                    TryRead&& tryRead);
    // The own name of a program for the host, kept as the program's: the current one's when asked
    // is negative.
    void programNameForHost(int32_t program, int32_t asked, char* text);
    // Hands every text of the parameters and programs out once, so that an audio thread finds one
    // kept for each from the start.
    void keepFirstTexts();
    // A request that only reads, answered on a thread that runs blocks in a heap-free scope: what
    // its texts take comes from the pool's reserves, and what still reaches the heap is counted.
    intptr_t answerHeapFree(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    // The role of the calling thread for the length of one host call. It notes the call: a thread
    // that calls while another one runs the blocks shows that the host uses more than one. A call
    // of the control thread is the control side's (ControlCallScope). When the control thread runs
    // the blocks itself, a call that a host makes between its blocks (holdLock) must not wait for
    // another thread: holdLock takes the control lock with a try that readies the stores, and
    // holds it for the rest of the call, so that nothing inside waits for it; when another thread
    // holds it, the host uses more than one thread after all, and the call is an audio thread's.
    // The editor's events that a request pumps come before (their edits reach the host as the
    // user's once they leave the lock; held across them, their notices would go out as the host's).
    class CallRole {
    public:
        explicit CallRole(CAudioWrapperVST& effect);
        ~CallRole();
        CallRole(const CallRole&) = delete;
        CallRole& operator=(const CallRole&) = delete;
        bool isControl() const { return m_control; }
        void holdLock();

    private:
        CAudioWrapperVST& m_effect;
        CAudioControlLock* m_held = nullptr;
        bool m_control = false;
        std::optional<ControlCallScope> m_scope;
    };

    // Notes a host call of the calling thread (CallRole) and tells whether it is the control
    // thread's.
    bool noteCall();
    // A request of the host's user-interface thread (the editor's, the chunk's): one from a thread
    // that does not run the blocks takes the control thread's role when the control thread has
    // turned out to be an audio thread.
    void claimControl(int32_t opcode);
    // Makes the calling thread the control thread (a resume or an open), unless it runs the
    // effect's blocks while other threads call; a new run learns anew which thread runs them.
    void takeControl();
    // Notes the calling thread as the one that runs the blocks.
    void noteBlockThread();
    // Reads the host's process level and hands a change of the offline state to the core.
    void detectOffline();
    // The core's formats and channel counts for the next run of the graph.
    void updateFormats(int32_t inputs, int32_t outputs);
    // The host's input channel labels: the names of the input arrangement's speakers, else IN1 ...
    void updateChannelLabels();
    // Declares the channels of the host's buffers in the record; true when a count changed.
    bool declareHostChannels(int32_t inputs, int32_t outputs);
    // The routine behind both processing entries; Sample is the type of the host's buffers.
    template <typename Sample> void processBlock(Sample** inputs, Sample** outputs, int32_t sampleFrames);
    // Queues one chunk of every input channel on the core's input segment; false (nothing queued)
    // when a buffer slot is missing.
    template <typename Sample> bool queueInputs(Sample** inputs, int32_t length, int32_t offset);
    // Writes one chunk of the output module's blocks into the host's outputs, and zeros where the
    // graph delivered nothing.
    template <typename Sample> void runOutputStage(Sample** outputs, int32_t length, int32_t offset);
    // Closes the processing gate and waits until the block inside it, if any, has left.
    void stopProcessing();
    // Zeros every host output channel from offset on for length samples.
    template <typename Sample> void zeroOutputs(Sample** outputs, int32_t length, int32_t offset);

    CCriticalSection* m_hostCallLock = nullptr;
    // The texts last handed to the host (answerText).
    CHostTextCache m_keptLabels;
    CHostTextCache m_keptDisplays;
    CHostTextCache m_keptProgramNames;
    // The state chunks handed to the host, one per thread that asked: each stays valid until the
    // same thread asks again, so a saving thread and the user-interface thread can ask at once.
    CThreadBlockTable m_chunkBlocks;
    VstSpeakerArrangement* m_inputArrangement = nullptr;
    VstSpeakerArrangement* m_outputArrangement = nullptr;
    bool m_isDoublePrecision = false;
    CString m_hostProductName;
    CString m_hostVendorName;
    bool m_isOffline = false;
    int32_t m_declaredInputCount = 0;
    int32_t m_declaredOutputCount = 0;
    // What the audio thread works with, set by resume: whether the graph is running, its input
    // and output channel counts and its sample rate.
    std::atomic<bool> m_running{false};
    // The roles of the host's threads (isControlThread): the tag of the control thread, of the
    // thread that ran the last block, whether the control thread has run blocks since it took the
    // role (its calls between blocks then never wait, CallRole), and whether a thread other than
    // the one that runs the blocks has called the effect (or a second thread ran blocks) since the
    // run began.
    std::atomic<uint64_t> m_controlThread{0};
    std::atomic<uint64_t> m_blockThread{0};
    std::atomic<bool> m_controlRunsBlocks{false};
    std::atomic<bool> m_otherThreadsCall{false};
    // Set while a block is inside the processing gate.
    std::atomic<bool> m_processing{false};
    // The last block told the host of a latency change (audioMasterIOChanged), and no block came
    // since: a suspend now only answers that notice.
    std::atomic<bool> m_latencyNoticed{false};
    std::atomic<int32_t> m_runInputs{0};
    std::atomic<int32_t> m_runOutputs{0};
    std::atomic<double> m_runSampleRate{44100.0};
    // The channels of the host's buffers, as the record declares them.
    std::atomic<int32_t> m_hostInputs{0};
    std::atomic<int32_t> m_hostOutputs{0};
    AudioCounters m_audioCounters;
};

} // namespace tml
