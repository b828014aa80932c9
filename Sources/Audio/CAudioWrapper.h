#pragma once
// The plug-in core, i.e. whatever of one effect instance does not depend on the host. It makes
// the instance's tree from the "plugin" template of the shared description, finds the instance's
// service objects by name, makes the main and output processes, keeps the plug-in's identity, channel
// configuration, editor size and run-time state (sample rate, offline rendering, tempo, transport,
// latency), keeps the global parameters that every instance shares through the per-user
// application data, and saves and restores the state chunk.
//
// A host adaptor derives from it: it implements the host-side operations (automateParam,
// updateHostDisplay, beginParamEdit / endParamEdit with a host index, optionally resizeEditor),
// constructs the core, calls init and then postInit, and afterwards drives resume, suspend, the
// host notices and the chunk. The core calls none of the host-side operations before the end of
// postInit (isHostNotificationEnabled).
//
// Only the user's changes are the host's edits. Whatever a change the host made itself moves (the
// exported parameters a chunk or a program sets, a renamed program, the settings its set-up
// touches), the host hears nothing of it: hosts take every automation notice, display update and
// edit gesture as an edit of the user's, mark a session modified the moment they restore it and
// write automation in their write modes. The adaptor runs each such change in a CHostChangeScope
// and drops those notices while mayReportEdits() is false; only the end of an edit gesture, which
// closes a gesture of the user's, always goes out.
//
// The audio interface base reaches the core through its CAudioInterfaceDataProvider face. Edit
// gestures it passes on arrive while it holds the instance's control lock (and its undo lock); the
// core then queues the host's begin-edit / end-edit on that lock, and they reach the host once the
// lock's outermost holder has left it, like the automation notices of exported parameters.
//
// Threads: the host's UI thread calls init, postInit, the chunk operations and the data provider;
// resume, suspend, setSampleRate and setOffline come from the host's dispatcher, setOffline,
// setHostTempo, setHostRecording and setHostLatencyChanged also from its processing call (where the
// latency's parameter waits for the adaptor's publishHostLatencyChange at the host's next request).
// The audio environment's lock guards its active flag, its sample rate and the core's input, output
// and side-chain channel counts; the label lock guards the host channel labels.
//
// Note for adaptors: overriding beginParamEdit(int32_t) hides the data-provider overloads in the
// derived class; add `using CAudioWrapper::beginParamEdit; using CAudioWrapper::endParamEdit;`.
#include "Audio/CAudioControlLock.h"
#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioHostChangeQueue.h"
#include "Audio/CAudioInterfaceDataProvider.h"
#include "Audio/Process/CAudioProcessEnv.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlock.h"
#include "Core/COwnedArray.h"
#include "Core/COwnedBridge.h"
#include "Core/CString.h"
#include "Platform/CCriticalSection.h"

#include <atomic>
#include <cstdint>

namespace tml {

class CAudioCCTable;
class CAudioEnv;
class CAudioExtParamList;
class CAudioInterfaceBase;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamRegistry;
class CAudioProcessBase;
class CAudioProcessDefBase;
class CAudioStream;
class CAudioStreamSegment;
class CAudioVizCollector;
class CKOLMAContext;
class CKOLMAContextObject;
class CModOutput;
class CObject;

class CAudioWrapper : public CAudioExtParamHostBridge, public CAudioInterfaceDataProvider {
public:
    // The most host channel labels and input channels the core handles.
    static constexpr int32_t kMaxChannels = 32;
    static constexpr int32_t kMaxGroups = 8;
    // The largest payload a state chunk may state (inflated size); larger chunks are refused.
    static constexpr uint32_t kMaxChunkPayload = 64u * 1024u * 1024u;
    // The bytes of the host header that precede the compressed block of a chunk.
    static constexpr int32_t kChunkHeaderSize = 16;
    // A bank chunk's header names the program that was current when it was taken: its first word
    // is this mark and its second the program's index (the rest zeros). Earlier builds wrote zeros
    // and skip the header, so each reads the other's bank chunks; a header without the mark leaves
    // the current program as it is.
    static constexpr uint32_t kChunkProgramMark = 0x67727063; // "cprg"

    // A parameter kept equal to one 'dstr' item of a per-user store, in both directions and across
    // every instance of the process (CAudioWrapperGlobalParam.h).
    class CGlobalParam;

    // Applies the window-size parameter to the editor size on every change of it.
    class CWinSizeParamListener : public COwnedBridge<CAudioWrapper> {
    public:
        using COwnedBridge::COwnedBridge;
        ~CWinSizeParamListener() override { detach(); }
        void onBridgeNotify(const CBridgeNotification* notification) override;
    };

    // Asks the host to refresh its program and parameter display when the master registry's
    // programs change (not for the core's own changes, nor before the end of postInit).
    class CProgramChangeBridge : public COwnedBridge<CAudioWrapper> {
    public:
        using COwnedBridge::COwnedBridge;
        ~CProgramChangeBridge() override { detach(); }
        void onBridgeNotify(const CBridgeNotification* notification) override;
    };

    // Runs the host's changes that its audio thread left for the control side (postHostParam), on
    // behalf of the instance's control lock, and readies the stores for the changes of the control
    // side.
    class CHostChangeHandOff : public CAudioControlHandOff {
    public:
        explicit CHostChangeHandOff(CAudioWrapper& owner) : m_owner(owner) {}
        void prepare() override;
        // Linear-phase filters switched on: the stores grow to what the largest switch from there
        // takes (seedStores, refillStores), before the audio side hears of it.
        void prepareForChange(CAudioParam* param) override;
        bool hasWork() const override;
        void runWork() override;
        void sendWorkNotices(const CArray<CAudioHostNotice, 4>& notices) override;

    private:
        CAudioWrapper& m_owner;
    };

    // Says, while it lives, whose change the calling thread is making. Origin::host: a change the
    // host asked for (its chunk, program or parameter, its set-up calls, the editor's opening and
    // closing); whatever it moves, the host hears of it as no edit (mayReportEdits).
    // Origin::user: the user's input handed to the editors (the host's idle call, keys and wheel,
    // and every pump of the editors' events); what it moves is the user's edit and reaches the
    // host, also when the host runs it inside a call of its own for this instance or another one
    // (a host that runs its event loop inside a call, an editor's events pumped while another
    // instance's editor opens). Scopes nest; each puts back what it found.
    class CHostChangeScope {
    public:
        enum class Origin { host, user };
        explicit CHostChangeScope(Origin origin = Origin::host);
        ~CHostChangeScope();
        CHostChangeScope(const CHostChangeScope&) = delete;
        CHostChangeScope& operator=(const CHostChangeScope&) = delete;

    private:
        int m_outerHostChanges;
    };

    // Where the host's buffers come from and go to (the adaptor's).
    struct SampleFormat {
        bool inputDouble = false;
        bool inputInterleaved = false;
        bool outputDouble = false;
        bool outputInterleaved = false;
        bool sidechainDouble = false;
        bool sidechainInterleaved = false;
    };

    CAudioWrapper();
    ~CAudioWrapper() override;
    CAudioWrapper(const CAudioWrapper&) = delete;
    CAudioWrapper& operator=(const CAudioWrapper&) = delete;

    // ---- Host-side operations (the adaptor's) -----------------------------------------------------

    // automateParam(hostIndex, normValue) is CAudioExtParamHostBridge's, pure. Exported parameters
    // call it for every change, also while the instance is built (postInit's start of the
    // collector applies the first preset) and while the host makes a change of its own: an adaptor
    // drops it, like a display update and the begin of an edit gesture, while mayReportEdits() is
    // false.
    // Asks the host to refresh its display of programs and parameters.
    virtual void updateHostDisplay() = 0;
    // Start and end of an edit gesture on an exported parameter.
    virtual void beginParamEdit(int32_t hostIndex) = 0;
    virtual void endParamEdit(int32_t hostIndex) = 0;
    // Asks the host to resize the editor window; the core's own does nothing and returns 0.
    virtual int32_t resizeEditor(int32_t width, int32_t height);
    // A deferred edit gesture reaches the host: beginParamEdit / endParamEdit with the host index
    // once host notification is enabled.
    void editParamGesture(int32_t hostIndex, bool begin) override;
    // A deferred state change reaches the host: updateHostDisplay once host notification is
    // enabled.
    void hostStateChanged() override;

    // ---- Construction and initialisation ----------------------------------------------------------

    // Builds the instance (once, before anything else). The first failure is returned with a
    // location entry of this file added; what was made stays until the destructor.
    [[nodiscard]] virtual CErrorList* init();
    // Steps of init: the four-character plug-in code and the version of the project.
    [[nodiscard]] CErrorList* acquirePluginCode();
    [[nodiscard]] CErrorList* parseVersion();
    // Sets element 0 of group 0 of a real parameter (nothing without info or for another type).
    // audioThread: applied directly at time (else queued for the next block); origin: the change's
    // origin, the parameter itself when null.
    void setHostParam(CAudioParam* param, double value, bool audioThread, double time,
                      CObject* origin = nullptr);
    // Appends a new, unbound global parameter and returns it.
    CGlobalParam* addGlobalParam();

    // ---- Run-time state ---------------------------------------------------------------------------

    // Connects the core with the interface base, the registry and the collector, starts the
    // collector, resumes and suspends once, then lets the core notify the host.
    void postInit();
    void resume();
    void suspend();
    // Makes on the calling thread what the audio thread would otherwise take from the heap the
    // first time a setting is used: the filter kernel sets of the context, and seeds for the pool's
    // reserves and the kernel blocks in store (seedStores), which the resume then fills. Called by a
    // host's resume before the graph first runs (not by postInit's own cycle, which a host scanning
    // the library also runs).
    void prepareFirstChanges();
    // Raises the stores' seeds to what the largest switch that one change can bring from the
    // current settings takes, for the next refillStores: a program or the oversampling, which a host
    // may change on its audio thread, in any routing and with the filters' current phase. Only the
    // linear-phase filters take far more than the rest, and switching them on is the control side's
    // change (a per-user setting), so the stores take that much only from then on.
    void seedStores();
    // Whether the oversampling filters are linear-phase, as the control side set them last.
    bool isLinearPhase() const;
    // Refills the pool's reserves and the kernel blocks in store from what the audio side took, and
    // plans the transforms it asked for: on a thread that may use the heap, before a change reaches
    // the audio side (each outermost entry of the control lock, and every resume).
    static void refillStores();
    // Brings the I/O configuration, the pending changes and one sample of silence per input channel
    // through the graph.
    void reconfigure();
    // Ignores a rate that is not a positive finite number.
    void setSampleRate(double rate);
    void setOffline(bool offline);
    // Ignores a tempo that is not a positive finite number.
    void setHostTempo(double bpm);
    void setHostRecording(bool recording);
    // Raises the latency notice and sets "host-latency-change" to 1. Inside an audio block (a
    // heap-free scope) only the notice is raised at once: the parameter's change would take the
    // control lock, which the audio thread never waits for, and waits for publishHostLatencyChange.
    virtual void setHostLatencyChanged();
    // The first call after a change clears the notice and sets "host-latency-change" to 0.
    void clearHostLatencyChanged();
    // Writes the value of "host-latency-change" that a change inside an audio block left; nothing
    // when none is waiting, and nothing inside an audio block. The adaptor calls it from the host's
    // requests on threads that process no blocks.
    void publishHostLatencyChange();
    // Takes the editor size from the window-size parameter; see CWinSizeParamListener.
    bool applyWindowSize();

    // ---- The host's changes on its audio thread ---------------------------------------------------
    //
    // A host plays automation, and may choose a program, on the thread that runs the blocks. There
    // the change is noted and nothing else (no lock, no heap): the value is the host's at once
    // (hostParamValue, hostProgram), and the change goes through the parameter layer with the
    // control lock, as the host's change it is, in the order the host made it: at the start of the
    // next block when that thread finds the lock free (tryApplyHostChanges), else by the thread that
    // holds the lock, before that thread's own work or before it lets the lock go. From there it
    // reaches the audio side as any other change does, in the first block after.

    // A value the host set for the exported parameter hostIndex (not a number: ignored; otherwise
    // limited to 0 to 1), or a program it chose, on a thread that runs blocks.
    void postHostParam(int32_t hostIndex, double normValue);
    void postHostProgram(int32_t program);
    // The audio thread at the start of a block, and any thread but the control thread after it
    // posted: makes the host's waiting changes when the control lock is free, in a heap-free scope,
    // each only while the locks below that it takes are free at once.
    void tryApplyHostChanges();
    // The host's value of an exported parameter: the one it posted last while that waits, else the
    // parameter's last normalised value; 0 for an index outside the list. Waits for no lock.
    double hostParamValue(int32_t hostIndex);
    // The program the host chose last while that waits, else the registry's current program.
    int32_t hostProgram();

    // ---- State chunk ------------------------------------------------------------------------------

    // The current preset (isPreset) or the session bank as a chunk, with the 16-byte host header
    // when withHeader (a bank's names its current program). On failure out keeps what it held when
    // the failure happened.
    [[nodiscard]] CErrorList* getChunk(CMemoryBlock& out, bool isPreset, bool withHeader);
    // Applies a chunk written by getChunk with the same flags; a bank chunk brings back the program
    // its header names with the bank. A chunk that does not read (short, damaged, of the other kind,
    // too large) or that the registry refuses changes nothing.
    [[nodiscard]] CErrorList* setChunk(const void* data, int32_t size, bool isPreset, bool withHeader);

    // ---- Data-provider face -----------------------------------------------------------------------

    int32_t getInternalChannelCount() override { return m_internalChannelCount; }
    int32_t getGroupCount() override { return m_groupCount; }
    int32_t getInputChannelCount() override;
    int32_t getOutputChannelCount() override;
    int32_t getSidechainChannelCount() override;
    double getSampleRate() override;
    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    // A user's change of a stored parameter that no exported parameter reports (or of any
    // parameters) makes the host refresh its display, which also tells it that the state it saves
    // has changed; under the control lock once the lock has been left.
    void userChangedParams(CAudioParam* param, int32_t group, int32_t first, int32_t count) override;
    void importChannelLabels() override;

    // ---- Accessors --------------------------------------------------------------------------------

    CObject* instanceRoot() const { return m_instanceRoot; }
    CObject* project() const { return m_project; }
    CObject* plugin() const { return m_plugin; }
    uint32_t pluginCode() const { return m_pluginCode; }
    int32_t versionMajor() const { return m_versionMajor; }
    int32_t versionMinor() const { return m_versionMinor; }
    int32_t versionThird() const { return m_versionThird; }
    const CString& pluginName() const { return m_pluginName; }
    const CString& vendorName() const { return m_vendorName; }
    // The adaptor's channel rule may lower it (to 2).
    void setInternalChannelCount(int32_t count) { m_internalChannelCount = count; }
    bool isForce2ch() const { return m_force2ch; }

    // Under the audio environment's lock: stores the counts and sets the I/O-changed flag when one
    // of them differs. Returns whether one differed.
    bool setIoChannelCounts(int32_t inputs, int32_t outputs, int32_t sidechains);
    bool isIoChanged() const { return m_ioChanged.load(std::memory_order_acquire); }
    void setIoChanged() { m_ioChanged.store(true, std::memory_order_release); }
    // The latency notice for the host: set by setHostLatencyChanged, cleared by the adaptor once it
    // told the host (clearLatencyChangedFlag) and by clearHostLatencyChanged.
    bool isLatencyChanged() const { return m_latencyChanged.load(std::memory_order_acquire); }
    void clearLatencyChangedFlag() { m_latencyChanged.store(false, std::memory_order_release); }
    bool isHostNotificationEnabled() const { return m_hostNotification.load(std::memory_order_acquire); }
    // Whether the host may be told of an edit (automation, a display update, the begin of an edit
    // gesture) now: host notification is on and the calling thread makes no change the host asked
    // for.
    bool mayReportEdits() const;

    CAudioExtParamList* extParamList() const { return m_extParamList; }
    CAudioParamRegistry* registry() const { return m_registry; }
    CKOLMAContext* kernelContext() const { return m_kernelContext; }
    CKOLMAContextObject* kernelContextObject() const { return m_kernelContextObject; }
    CAudioEnv* audioEnv() const { return m_audioEnv; }
    CAudioVizCollector* vizCollector() const { return m_processEnv.vizCollector; }
    CAudioParamCollector* paramCollector() const { return m_processEnv.collector; }
    CAudioInterfaceBase* interfaceBase() const { return m_interfaceBase; }
    CAudioCCTable* ccTable() const { return m_ccTable; }
    CAudioProcessEnv* processEnv() { return &m_processEnv; }
    CAudioProcessBase* mainProcess() const { return m_mainProcess; }
    CAudioProcessBase* outputProcess() const { return m_outputProcess; }
    CModOutput* outputModule() const { return m_outputModule; }
    CAudioStream* externalInputStream() const { return m_externalInput; }
    // The newest segment of the external input stream: the adaptor appends one block per input
    // channel to it for every sub-block.
    CAudioStreamSegment* inputSegment() const { return m_inputSegment; }

    // The host's input channel labels (8-bit texts), written by the adaptor under the label lock.
    CCriticalSection& labelLock() { return m_labelLock; }
    COwnedArray<CString>& hostChannelLabels() { return m_hostChannelLabels; }

    int32_t editorWidth() const { return m_editorWidth; }
    int32_t editorHeight() const { return m_editorHeight; }

    bool isOffline() const { return m_offline; }
    bool isVizAlwaysActive() const { return m_vizAlwaysActive; }
    bool usesHostTempo() const { return m_useHostTempo; }
    bool usesHostRecording() const { return m_useHostRecording; }
    int32_t realtimeOversamplingMode() const { return m_realtimeOversamplingMode; }
    int32_t offlineOversamplingLevel() const { return m_offlineOversamplingLevel; }
    // The level read from "oversampling-level" at init; takes effect at the next setOffline.
    void setOfflineOversamplingLevel(int32_t level) { m_offlineOversamplingLevel = level; }
    double lastHostTempo() const { return m_lastHostTempo; }
    bool lastHostRecording() const { return m_lastHostRecording; }
    int32_t hostOversamplingMode() const { return m_hostOversamplingMode; }
    const COwnedArray<CGlobalParam>& globalParams() const { return m_globalParams; }

    // The adaptor's block-processing state.
    SampleFormat sampleFormat;
    const void* const* sidechainInputBuffers = nullptr;

protected:
    // The origin the core gives its own parameter and registry changes.
    CObject* originObject() const { return m_origin; }

private:
    friend class CProgramChangeBridge;
    friend class CWinSizeParamListener;

    // Runs init's steps; init adds the location entry to a failure.
    [[nodiscard]] CErrorList* initSteps();
    // Queues or sends a begin- or end-edit of an exported element.
    void passParamEdit(CAudioParam* param, int32_t group, int32_t element, bool begin);
    // The host index of an exported element, or -1.
    int32_t hostIndexOf(CAudioParam* param, int32_t group, int32_t element) const;
    // Reshapes the external input stream for the current input channel count.
    void startInputSegment();
    // Runs the output module's block loop without writing anywhere.
    void drainOutput();
    // Re-derives the host oversampling mode and writes it when it changed.
    void updateHostOversamplingMode();
    // Makes the host's waiting changes; the control lock is held.
    void applyHostChanges();

    CObject* m_instanceRoot = nullptr;
    CObject* m_project = nullptr;
    CObject* m_plugin = nullptr;
    CAudioExtParamList* m_extParamList = nullptr;
    CAudioParamRegistry* m_registry = nullptr;
    uint32_t m_pluginCode = 0;
    int32_t m_internalChannelCount = 0;
    int32_t m_groupCount = 0;
    int32_t m_versionMajor = 0;
    int32_t m_versionMinor = 0;
    int32_t m_versionThird = 0;
    bool m_force2ch = false;
    std::atomic<bool> m_latencyChanged{true};
    bool m_vizAlwaysActive = false;
    CKOLMAContext* m_kernelContext = nullptr;
    CAudioStream* m_externalInput = nullptr;
    CAudioStreamSegment* m_inputSegment = nullptr;
    int32_t m_inputChannelCount = 0;
    int32_t m_outputChannelCount = 0;
    std::atomic<bool> m_ioChanged{false};
    int32_t m_sidechainChannelCount = 0;
    COwnedArray<CString> m_hostChannelLabels;
    CCriticalSection m_labelLock;
    std::atomic<bool> m_hostNotification{false};
    CAudioEnv* m_audioEnv = nullptr;
    CAudioInterfaceBase* m_interfaceBase = nullptr;
    CKOLMAContextObject* m_kernelContextObject = nullptr;
    CAudioProcessEnv m_processEnv;
    CString m_pluginName;
    CString m_vendorName;
    CAudioProcessDefBase* m_mainDef = nullptr;
    CString m_mainName;
    CAudioProcessBase* m_mainProcess = nullptr;
    CAudioProcessDefBase* m_outputDef = nullptr;
    CString m_outputName;
    CAudioProcessBase* m_outputProcess = nullptr;
    CModOutput* m_outputModule = nullptr;
    CAudioCCTable* m_ccTable = nullptr;
    // Per parameter, key element << 8 | group -> host index.
    CMap<CAudioParam*, CMap<int32_t, int32_t>> m_extParamIndex;
    // Set by the first clearHostLatencyChanged after a change, cleared by the next change.
    std::atomic<bool> m_latencyCleared{false};
    // The value "host-latency-change" waits to be set to (0 or 1), or -1 when it waits for none.
    std::atomic<int> m_hostLatencyPending{-1};
    int32_t m_realtimeOversamplingMode = 0;
    int32_t m_offlineOversamplingLevel = 0;
    int32_t m_hostOversamplingMode = 0;
    double m_lastHostTempo = 0.0;
    bool m_lastHostRecording = false;
    bool m_useHostTempo = false;
    bool m_useHostRecording = false;
    bool m_offline = false;
    CAudioParam* m_hostOversamplingParam = nullptr;
    CAudioParam* m_hostOfflineParam = nullptr;
    CAudioParam* m_hostLatencyParam = nullptr;
    CAudioParam* m_hostTempoParam = nullptr;
    CAudioParam* m_hostRecordingParam = nullptr;
    CAudioParam* m_windowSizeParam = nullptr;
    // The per-user switch of the oversampling filters' phase (seedStores).
    CAudioParam* m_linearPhaseParam = nullptr;
    int32_t m_editorWidth = 0;
    int32_t m_editorHeight = 0;
    bool m_useWindowResizing = false;
    CWinSizeParamListener* m_winSizeListener = nullptr;
    COwnedArray<CGlobalParam> m_globalParams;
    CProgramChangeBridge m_programChangeBridge;
    // The host's changes made on its audio thread, and their runner on the control lock.
    CAudioHostChangeQueue m_hostChanges;
    CHostChangeHandOff m_hostChangeHandOff{*this};
    // Stands for the core as the origin of its changes and the source of its notifications.
    CObject* m_origin = nullptr;
};

} // namespace tml
