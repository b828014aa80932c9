/*
 * Connects a host's plug-in instance to the framework: it builds the object tree, the parameters
 * and the two audio processes, passes edits on to the host, and saves and restores the state as a
 * chunk. init must succeed before most other methods are used, as they rely on the collector,
 * registry and audio environment it looks up. Changes made here carry m_origin, by which the
 * wrapper recognises its own notifications. Where the control lock is held, messages to the host
 * are deferred until its release, so that the host is not called from inside it.
 */
#include "Audio/CAudioWrapper.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamLockScope.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioWrapperGlobalParam.h"
#include "Audio/CKOLMAContextObject.h"
#include "Audio/KOLMA/CKOLMAContext.h"
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Process/CAudioStream.h"
#include "Audio/Process/CAudioStreamSegment.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/Application.h"
#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CGlobalData.h"
#include "Core/CInputStream.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"
#include "Core/FourCC.h"

#include <cmath>

namespace tml {

namespace {

// Tag the compressed block as a preset or a bank; getChunk and setChunk choose between them by
// isPreset in the same way.
constexpr uint32_t kPresetChunkId = fourCC("aprs");
constexpr uint32_t kBankChunkId = fourCC("abnk");

// The little-endian 32-bit word at bytes, as the streams write one.
uint32_t readWord(const uint8_t* bytes) {
    // Each byte is widened before its shift, so the top byte cannot run into a sign bit. The bytes
    // 1, 2, 0, 0 give 1 + 2 * 256 = 513.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// An integer by the framework's rules, or fallback when the text is not one.
int32_t integerOf(const CString& text, int32_t fallback) {
    bool ok = false;
    const int32_t value = text.toInt(fallback, &ok);
    return ok ? value : fallback;
}

// Pixels of the description at the user-interface scale.
int32_t scaled(int32_t pixels) {
    return int32_t(roundHalfAway(double(pixels) * uiScale));
}

// How many changes the host asked for the calling thread is making (CHostChangeScope). A count of
// the thread, not of an instance: what one instance's change moves in another (a global parameter
// kept in the per-user data) is the same change of the host's.
thread_local int t_hostChanges = 0;

} // namespace

// Nested host scopes count up from 0 to 1 to 2; a user scope inside them sets 0, and its end
// brings back 2.
CAudioWrapper::CHostChangeScope::CHostChangeScope(Origin origin) : m_outerHostChanges(t_hostChanges) {
    // The user's input starts afresh: the host's changes it runs inside are not its own.
    t_hostChanges = origin == Origin::host ? m_outerHostChanges + 1 : 0;
}

CAudioWrapper::CHostChangeScope::~CHostChangeScope() {
    // Restores the saved count instead of subtracting one, since a user scope has set it to 0.
    // Scopes must therefore end in reverse order on the thread that opened them.
    t_hostChanges = m_outerHostChanges;
}

bool CAudioWrapper::mayReportEdits() const {
    // An edit that the host itself asked for must not be reported back to it as a new one.
    return isHostNotificationEnabled() && t_hostChanges == 0;
}

// The new CObject serves as an identity: changes that carry its address are known as the wrapper's
// own.
CAudioWrapper::CAudioWrapper() : m_programChangeBridge(this), m_origin(new CObject()) {}

CAudioWrapper::~CAudioWrapper() {
    // What the host left waiting goes with the instance.
    if (m_processEnv.collector) m_processEnv.collector->controlLock.setHandOff(nullptr);
    // Run before anything is taken apart, while the processes and the object tree still exist.
    if (m_kernelContext) m_kernelContext->runTasks();
    // The bridge and the window-size listener are detached first, so no notification reaches a
    // wrapper that is half gone.
    m_programChangeBridge.detach();
    if (m_winSizeListener) m_winSizeListener->detach();
    // The members are nulled before the processes go, so code that runs during the teardown finds
    // null and not a dying process.
    CAudioProcessBase* mainProcess = m_mainProcess;
    m_mainProcess = nullptr;
    CAudioProcessBase* outputProcess = m_outputProcess;
    m_outputProcess = nullptr;
    m_outputModule = nullptr;
    m_externalInput = nullptr;
    m_inputSegment = nullptr;
    // Both processes are disconnected before either is deleted, because initSteps links the main
    // process to the output process.
    if (mainProcess) mainProcess->disconnect();
    if (outputProcess) outputProcess->disconnect();
    delete mainProcess;
    delete outputProcess;
    // The tree takes the collector, the registries and the stores' other users with it; the bridges
    // still attached to them are closed by their bases.
    if (m_instanceRoot) CObject::destroyTree(m_instanceRoot);
    m_instanceRoot = nullptr;
    // The bindings go after the tree, from last to first so that the remaining indexes stay valid.
    for (int i = m_globalParams.count() - 1; i >= 0; --i) m_globalParams.removeAt(i);
    delete m_winSizeListener;
    m_winSizeListener = nullptr;
    // Goes last, as its address identifies the wrapper's changes for as long as anything can still
    // compare it.
    delete m_origin;
}

// Ignores the requested size and gives 0.
int32_t CAudioWrapper::resizeEditor(int32_t, int32_t) {
    return 0;
}

void CAudioWrapper::editParamGesture(int32_t hostIndex, bool begin) {
    // passParamEdit has tested this already on its own path; the test here covers other callers.
    if (!isHostNotificationEnabled()) return;
    if (begin)
        beginParamEdit(hostIndex);
    else
        endParamEdit(hostIndex);
}

void CAudioWrapper::hostStateChanged() {
    if (isHostNotificationEnabled()) updateHostDisplay();
}

// ---- Initialisation ------------------------------------------------------------------------------

CErrorList* CAudioWrapper::init() {
    if (CErrorList* error = initSteps()) return TML_PASS(error, CString::empty());
    return nullptr;
}

// Builds the instance in order of dependence: tree, project attributes, looked-up objects,
// processes, bindings, then the first parameter values. The first error ends it at once and leaves
// what was made so far to the destructor, which copes with members that are still null.
CErrorList* CAudioWrapper::initSteps() {
    CApplication* application = CApplication::instance();
    if (!application)
        return TML_ERROR(CString::empty(), "@tmlstr_CAudioWrapper_init_NoApp No application object created.");
    TML_CHECK(application->initRootObject(m_instanceRoot, CString()));

    CObject* audio = nullptr;
    TML_CHECK(m_instanceRoot->findObjectChecked(audio, CString("shared::audio")));
    CObject* made = nullptr;
    // The shared audio object names the tag from which the plugin child is made. Paths that begin
    // with "plugin" resolve only after this step.
    TML_CHECK(m_instanceRoot->createChild(made, audio->getAttrString(CString("plugin-tag")),
                                          CString("plugin"), true, nullptr, nullptr));
    TML_CHECK(m_instanceRoot->findObjectChecked(m_plugin, CString("plugin")));
    TML_CHECK(m_instanceRoot->findObjectChecked(m_project, CString("shared::project")));

    m_pluginName = m_project->getAttrString(CString("app-name"));
    m_vendorName = m_project->getAttrString(CString("app-vendor"));
    if (m_pluginName.isEmpty())
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
    if (m_vendorName.isEmpty())
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");

    m_internalChannelCount = m_project->getAttrInt(CString("plugin-intchannel-count"));
    // A count out of range fails the initialisation and is not clamped.
    if (m_internalChannelCount < 1 || m_internalChannelCount > kMaxChannels)
        return TML_ERROR(CString::empty(), "@tmlstr_CAudioWrapper_init_InvalidIntChannelCount Invalid "
                                           "'plugin-intchannel-count' attribute value.");
    m_groupCount = m_project->getAttrInt(CString("plugin-group-count"));
    if (m_groupCount < 1 || m_groupCount > kMaxGroups)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute value.");

    TML_CHECK(acquirePluginCode());
    TML_CHECK(parseVersion());

    TML_CHECK(m_instanceRoot->findObjectChecked(m_kernelContextObject, CString("plugin.kolma-context")));
    TML_CHECK(m_instanceRoot->findObjectChecked(m_audioEnv, CString("plugin.audio-env")));
    TML_CHECK(m_instanceRoot->findObjectChecked(m_processEnv.collector, CString("plugin.param-collector")));
    TML_CHECK(m_instanceRoot->findObjectChecked(m_processEnv.vizCollector, CString("plugin.viz-collector")));
    // The collector gets the address of counters that live inside this wrapper.
    m_processEnv.vizCollector->setCounters(&m_processEnv.counters);
    TML_CHECK(m_instanceRoot->findObjectChecked(m_interfaceBase, CString("plugin.interface-base")));
    TML_CHECK(m_instanceRoot->findObjectChecked(m_extParamList, CString("plugin.ext-param-list")));
    TML_CHECK(m_instanceRoot->findObjectChecked(m_ccTable, CString("plugin.cctable")));
    TML_CHECK(m_instanceRoot->findObjectChecked(m_registry, CString("plugin.param-registry")));
    TML_CHECK(m_instanceRoot->findObjectChecked(m_mainDef, CString("shared::audio.modMain")));
    TML_CHECK(m_instanceRoot->findObjectChecked(m_outputDef, CString("shared::audio.modOutput")));

    // The process environment must be complete here, as createProcess receives its address further
    // down.
    m_kernelContext = m_kernelContextObject->context();
    m_processEnv.audioEnv = m_audioEnv;
    m_processEnv.kernelContext = m_kernelContext;

    CAudioParamCollector* collector = m_processEnv.collector;
    m_hostOversamplingParam = collector->getParam(CString("plugin.modMain.host-oversampling-mode"));
    m_hostOfflineParam = collector->getParam(CString("plugin.modMain.host-offline"));
    m_hostLatencyParam = collector->getParam(CString("plugin.modMain.host-latency-change"));

    m_realtimeOversamplingMode = m_project->getAttrInt(CString("auto-oversampling-rtmode"));
    m_vizAlwaysActive = m_project->getAttrBool(CString("is-viz-always-active"));
    m_useHostTempo = m_project->getAttrBool(CString("use-host-bpm"));
    if (m_useHostTempo) {
        // No real tempo is negative, so the first one from the host cannot equal this value.
        m_lastHostTempo = -1.0;
        m_hostTempoParam = collector->getParam(CString("plugin.modMain.host-bpm"));
    }
    m_useHostRecording = m_project->getAttrBool(CString("use-host-recording"));
    if (m_useHostRecording) {
        m_lastHostRecording = false;
        m_hostRecordingParam = collector->getParam(CString("plugin.modMain.host-rec"));
    }

    // createProcess gets the address of this name, which is a member and so lives as long as the
    // wrapper.
    m_mainName = CString("plugin.modMain");
    TML_CHECK(
        m_mainDef->createProcess(&m_mainProcess, &m_mainName, &m_processEnv, 0.0, 0, 0, false, false, false));
    m_outputName = CString("plugin.modOutput");
    TML_CHECK(m_outputDef->createProcess(&m_outputProcess, &m_outputName, &m_processEnv, 0.0, 0, 0, false,
                                         false, false));
    // The definition is found by path, so its process type is known only at run time; the cast
    // gives null for any other type, and that ends the initialisation.
    m_outputModule = dynamic_cast<CModOutput*>(m_outputProcess);
    if (!m_outputModule)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioWrapper_init_InvalidOutProcessType Output process object "
                         "'shared::audio.modOutput' is not of required 'CModOutput' type.");

    m_editorWidth = scaled(m_project->getAttrInt(CString("window-width")));
    m_editorHeight = scaled(m_project->getAttrInt(CString("window-height")));

    m_useWindowResizing = m_project->getAttrBool(CString("use-window-resizing"));
    if (m_useWindowResizing) {
        m_windowSizeParam = collector->getParam(CString("plugin.modMain.main-window-size"));
        // The current size is applied directly, before the listener is attached for later changes.
        applyWindowSize();
        delete m_winSizeListener;
        m_winSizeListener = new CWinSizeParamListener(this);
        // The parameter's address, as an integer, is the key under which the listener is attached.
        m_winSizeListener->attach(collector, int64_t(reinterpret_cast<intptr_t>(m_windowSizeParam)));
    }

    struct GlobalItem {
        const char* param;
        const char* item;
        bool global;
    };
    // Pairs a parameter with an item of a settings store. The flag picks CGlobalData when true and
    // CLocalData when false, so of these five just the denorm-enable item is global.
    static const GlobalItem kGlobalItems[] = {
        {"plugin.modMain.lp-oversampling-enable", "lp-oversampling-enable", false},
        {"plugin.modMain.meter-rmstime", "integration-time", false},
        {"plugin.modMain.meter-releasetime", "release-time", false},
        {"plugin.modMain.meter-peaktime", "peak-level-hold-time", false},
        {"plugin.modMain.denorm-enable", "denorm-enable", true},
    };
    for (const GlobalItem& item : kGlobalItems) {
        CApplicationData* store = item.global ? static_cast<CApplicationData*>(&CGlobalData::instance())
                                              : static_cast<CApplicationData*>(&CLocalData::instance());
        addGlobalParam()->bind(collector, CString(item.param), store, CString(item.item));
    }
    m_linearPhaseParam = collector->getParam(CString("plugin.modMain.lp-oversampling-enable"));

    m_externalInput = m_mainProcess->addExternalInput(0, 0, 0.0);
    // Both input pointers are kept for use and never deleted here; the destructor just clears
    // them.
    m_inputSegment = m_externalInput->lastSegment;
    m_mainProcess->addLink(m_outputProcess, 0, 0);

    for (int i = 0; i < m_extParamList->memberCount(); ++i) {
        CAudioExtParam* exported = m_extParamList->member(i);
        // The host index is the position in the list. Entries without a parameter keep their index
        // but get no place in the lookup map.
        exported->setHost(this, i);
        if (!exported->param()) continue;
        // The group takes the low 8 bits and must stay below 256: element 3 with group 2 gives 3 *
        // 256 + 2 = 770. hostIndexOf builds the same key, so both must change together. If two
        // entries share parameter, element and group, the later index wins.
        const int32_t key = (exported->element() << 8) | exported->group();
        m_extParamIndex.findOrInsert(exported->param())->value().findOrInsert(key)->value() = i;
    }
    // Sized before the hand-off is set in the next step, so that no host change can arrive at a
    // store without room for it.
    m_hostChanges.setParamCount(m_extParamList->memberCount());
    collector->controlLock.setHandOff(&m_hostChangeHandOff);

    {
        CCriticalSectionLock guard(m_audioEnv->lock);
        // Starts with one input, one output and no sidechain until setIoChannelCounts brings other
        // counts.
        m_inputChannelCount = 1;
        m_outputChannelCount = 1;
        m_sidechainChannelCount = 0;
    }
    // Called after the audio environment's lock has been left, as in setIoChannelCounts.
    setIoChanged();

    CString text;
    // The level is 1 when the item is absent or its text is not an integer.
    m_offlineOversamplingLevel =
        integerOf(CApplicationData::getStringValue(&CGlobalData::instance(), text,
                                                   CString("oversampling-level"), CString("1")),
                  1);
    CApplicationData::getStringValue(&CGlobalData::instance(), text, CString("force-2ch"), CString("0"));
    // Exactly these two texts switch it on; any other, such as "TRUE" or "yes", leaves it off.
    m_force2ch = text == "1" || text == "true";

    // The instance starts in real time: an offline flag that is already set is cleared and its
    // parameter follows.
    if (m_offline) {
        m_offline = false;
        setHostParam(m_hostOfflineParam, 0.0, true, m_audioEnv->streamTime.load());
    }
    // The attribute counts from 1 and the parameter from 0, so attribute 3 gives mode 2. The
    // parameter is changed only when the mode differs from the last one sent.
    const int32_t mode = m_realtimeOversamplingMode - 1;
    if (mode != m_hostOversamplingMode) {
        m_hostOversamplingMode = mode;
        setHostParam(m_hostOversamplingParam, double(mode), true, m_audioEnv->streamTime.load());
    }
    return nullptr;
}

CErrorList* CAudioWrapper::acquirePluginCode() {
    const CString& text = m_project ? m_project->getAttrString(CString("plugin-code")) : CString::empty();
    if (text.length() != 4)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string '%1'.",
            text);
    uint32_t code = 0;
    // The first character ends up in the highest byte: "abcd" gives 0x61626364.
    for (int i = 0; i < 4; ++i) code = code * 256u + uint32_t(text.unitAt(i));
    m_pluginCode = code;
    return nullptr;
}

CErrorList* CAudioWrapper::parseVersion() {
    const CString& text = m_project ? m_project->getAttrString(CString("app-version")) : CString::empty();
    COwnedArray<CString> parts;
    text.split(parts, '.', true);
    if (parts.count() == 2 || parts.count() == 3) {
        m_versionMajor = integerOf(*parts[0], -1);
        m_versionMinor = integerOf(*parts[1], -1);
        m_versionThird = parts.count() == 3 ? integerOf(*parts[2], -1) : 0;
        if (m_versionMajor >= 0 && m_versionMinor >= 0 && m_versionThird >= 0) return nullptr;
    }
    return TML_ERROR(CString::empty(),
                     "@tmlstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version in string '%1'.",
                     text);
}

// Sets one real value on a parameter as a change of this wrapper, unless the caller names another
// origin. A null or invalid parameter, or one that does not hold single real values, is left alone
// without an error. The time counts only for calls on the audio thread; otherwise the context gets
// 0.
void CAudioWrapper::setHostParam(CAudioParam* param, double value, bool audioThread, double time,
                                 CObject* origin) {
    if (!param) return;
    CAudioParamChange change;
    {
        // The format is copied and the parameter's lock left again before the scope below takes
        // the control lock, because the control lock comes first in the lock order.
        CCriticalSectionLock guard(param->lock);
        if (!param->info.valid || param->info.format.dataType != CAudioParamFormat::kReal) return;
        change.format = param->values.format();
    }
    // The change refers to this local array, so it has to be applied before the method returns.
    const double values[1] = {value};
    // A real change carries one value per component; the host parameters have one.
    change.group = 0;
    change.firstElement = 0;
    change.elementCount = 1;
    change.resize = true;
    change.values = values;
    // With the default origin, onBridgeNotify recognises the change and does not announce it to
    // the host.
    change.origin = origin ? origin : m_origin;
    if (change.format.elementSize != 1) return;
    CAudioParamChangeContext context;
    context.deliverNow = audioThread;
    context.time = audioThread ? time : 0.0;
    // The scope's notices (automation of exported parameters) go out once it is released, after the
    // parameter's lock has been left.
    CAudioParamLockScope scope(nullptr, param->collector ? &param->collector->controlLock : nullptr,
                               audioThread);
    param->applyChange(change, &scope, context);
    scope.release();
}

CAudioWrapper::CGlobalParam* CAudioWrapper::addGlobalParam() {
    auto* param = new CGlobalParam();
    m_globalParams.add(param);
    return param;
}

// ---- Data-provider face ----------------------------------------------------------------------------

int32_t CAudioWrapper::getInputChannelCount() {
    // Before init has found the audio environment there is no lock to take, so the member is read
    // directly.
    if (!m_audioEnv) return m_inputChannelCount;
    CCriticalSectionLock guard(m_audioEnv->lock);
    return m_inputChannelCount;
}

int32_t CAudioWrapper::getOutputChannelCount() {
    if (!m_audioEnv) return m_outputChannelCount;
    CCriticalSectionLock guard(m_audioEnv->lock);
    return m_outputChannelCount;
}

int32_t CAudioWrapper::getSidechainChannelCount() {
    if (!m_audioEnv) return m_sidechainChannelCount;
    CCriticalSectionLock guard(m_audioEnv->lock);
    return m_sidechainChannelCount;
}

double CAudioWrapper::getSampleRate() {
    // Answers 44100 until init has found the audio environment.
    if (!m_audioEnv) return 44100.0;
    CCriticalSectionLock guard(m_audioEnv->lock);
    return m_audioEnv->sampleRate;
}

bool CAudioWrapper::setIoChannelCounts(int32_t inputs, int32_t outputs, int32_t sidechains) {
    bool changed;
    {
        // All three counts are compared and stored under one lock, so no reader sees a mix of old
        // and new between them.
        CCriticalSectionLock guard(m_audioEnv->lock);
        changed = inputs != m_inputChannelCount || outputs != m_outputChannelCount ||
                  sidechains != m_sidechainChannelCount;
        m_inputChannelCount = inputs;
        m_outputChannelCount = outputs;
        m_sidechainChannelCount = sidechains;
    }
    // Called without the lock, and only for a real change; repeating the same counts costs nothing
    // more.
    if (changed) setIoChanged();
    return changed;
}

int32_t CAudioWrapper::hostIndexOf(CAudioParam* param, int32_t group, int32_t element) const {
    const auto* node = m_extParamIndex.find(param);
    if (!node) return -1;
    // Must match the key built in initSteps. An element that is not exported gives -1, which
    // callers take as unknown to the host.
    const auto* index = node->value().find((element << 8) | group);
    return index ? index->value() : -1;
}

void CAudioWrapper::beginParamEdit(CAudioParam* param, int32_t group, int32_t element) {
    passParamEdit(param, group, element, true);
}

void CAudioWrapper::endParamEdit(CAudioParam* param, int32_t group, int32_t element) {
    passParamEdit(param, group, element, false);
}

void CAudioWrapper::passParamEdit(CAudioParam* param, int32_t group, int32_t element, bool begin) {
    // Gestures on elements the host does not know are dropped here.
    const int32_t hostIndex = hostIndexOf(param, group, element);
    if (hostIndex < 0 || !isHostNotificationEnabled()) return;
    // The interface base passes gestures on while it holds the control lock (and its undo lock):
    // the host hears of them after the lock's outermost release, in order with the automation.
    CAudioParamCollector* collector = m_processEnv.collector;
    if (collector && collector->controlLock.isHeld()) {
        // The notice carries the host index, already looked up, and this wrapper as the receiver,
        // so the gesture can be passed on without the parameter.
        CAudioHostNotice notice;
        notice.bridge = this;
        notice.hostIndex = hostIndex;
        notice.kind = begin ? CAudioHostNotice::kBeginEdit : CAudioHostNotice::kEndEdit;
        collector->controlLock.defer(notice);
        return;
    }
    editParamGesture(hostIndex, begin);
}

void CAudioWrapper::userChangedParams(CAudioParam* param, int32_t group, int32_t first, int32_t count) {
    // A null parameter stands for a change of the state as a whole and skips the tests that
    // follow.
    if (param) {
        bool stored;
        {
            CCriticalSectionLock guard(param->lock);
            // A parameter that is neither storable nor persistent does not make the host's saved
            // state out of date, so the host is not told.
            stored = param->info.valid && (param->info.isStorable || param->info.isPersistent);
        }
        if (!stored) return;
        // The host's automation reports each exported element that changed.
        bool reported = group >= 0 && first >= 0 && count > 0;
        // One element that is not exported is enough to need the notice: first 2 and count 3 test
        // elements 2, 3 and 4 and stop at the first miss. A negative group or an empty range also
        // leads to the notice.
        for (int32_t e = first; reported && e < first + count; ++e)
            reported = hostIndexOf(param, group, e) >= 0;
        if (reported) return;
    }
    if (!isHostNotificationEnabled()) return;
    CAudioParamCollector* collector = m_processEnv.collector;
    if (collector && collector->controlLock.isHeld()) {
        // Deferred for the same reason as the gestures in passParamEdit: the host must not be
        // called while the control lock is held.
        CAudioHostNotice notice;
        notice.bridge = this;
        notice.kind = CAudioHostNotice::kStateChanged;
        collector->controlLock.defer(notice, true);
        return;
    }
    updateHostDisplay();
}

// ---- State chunk -------------------------------------------------------------------------------------

CErrorList* CAudioWrapper::getChunk(CMemoryBlock& out, bool isPreset, bool withHeader) {
    // Serves twice: it first collects the raw state, which moves to payload, and then takes the
    // header and the compressed block. It must be empty again in between, because setChunk expects
    // the header at the first byte.
    CMemoryWriteBuffer buffer;
    int32_t program = -1;
    if (isPreset)
        TML_CHECK(m_registry->acquirePreset(false, -1, -1, buffer));
    else
        TML_CHECK(m_registry->acquireBank(false, buffer, &program));
    CMemoryBlock payload;
    buffer.getData(payload, true);
    if (withHeader) {
        // All words stay 0 unless a bank reports its program. Without the mark, setChunk does not
        // read a program from the header.
        int32_t header[kChunkHeaderSize / 4] = {};
        if (program >= 0) {
            header[0] = int32_t(kChunkProgramMark);
            header[1] = program;
        }
        for (int32_t word : header) TML_CHECK(buffer.writeInt(word));
    }
    TML_CHECK(buffer.writeCompressedData(payload, isPreset ? kPresetChunkId : kBankChunkId));
    buffer.getData(out, false);
    return nullptr;
}

// Reverses getChunk and must be called with the same isPreset and withHeader, since these decide
// the block id and whether leading bytes are skipped.
CErrorList* CAudioWrapper::setChunk(const void* data, int32_t size, bool isPreset, bool withHeader) {
    const uint32_t id = isPreset ? kPresetChunkId : kBankChunkId;
    const auto* bytes = static_cast<const uint8_t*>(data);
    int32_t program = -1;
    if (withHeader) {
        // A block with no more than the header holds no state: it counts as success and changes
        // nothing.
        if (size <= kChunkHeaderSize) return nullptr;
        if (!bytes)
            return TML_ERROR(CString::empty(), "@tmlstr_CAudioWrapper_setChunk_NoData No chunk data given.");
        // Without the mark the second word is ignored and program stays -1, which is handed to
        // activateBank as it is.
        if (!isPreset && readWord(bytes) == kChunkProgramMark) program = int32_t(readWord(bytes + 4));
        bytes += kChunkHeaderSize;
        size -= kChunkHeaderSize;
    }
    if (!bytes || size < 0)
        return TML_ERROR(CString::empty(), "@tmlstr_CAudioWrapper_setChunk_NoData No chunk data given.");
    // The stated size is checked against the reader's limit before anything is inflated.
    static_assert(kMaxChunkPayload <= uint32_t(CInputStream::kMaxDataBytes));
    if (size >= 8) {
        // The second word of the compressed block states the inflated size. Blocks shorter than 8
        // bytes have no such word and go to the reader as they are.
        const uint32_t stated = readWord(bytes + 4);
        if (stated > kMaxChunkPayload)
            return TML_ERROR(
                CString::empty(),
                "@tmlstr_CAudioWrapper_setChunk_ChunkTooLarge Chunk payload of %1 bytes is too large.",
                CString::fromInt64(int64_t(stated)));
    }
    CMemoryBlock payload;
    {
        CMemoryReader reader(bytes, size);
        TML_CHECK(reader.readCompressedData(payload, id));
    }
    // Reads from payload, which must outlive it; the registry therefore sees the state already
    // inflated.
    CMemoryReader reader(payload.data(), payload.size());
    if (isPreset)
        TML_CHECK(m_registry->activatePreset(reader, true, -1));
    else
        TML_CHECK(m_registry->activateBank(reader, true, program));
    return nullptr;
}

void CAudioWrapper::CProgramChangeBridge::onBridgeNotify(const CBridgeNotification* notification) {
    CAudioWrapper* core = owner();
    // Changes the wrapper made itself are not announced, nor is anything while notifications are
    // switched off.
    if (notification->source == core->m_origin || !core->isHostNotificationEnabled()) return;
    core->updateHostDisplay();
}

// ---- Channel labels ----------------------------------------------------------------------------------

void CAudioWrapper::importChannelLabels() {
    // Copies the host's channel labels into the parameter of channel names as one undoable change.
    // With no labels, or with labels that all match already, it returns before any change or undo
    // record is made.
    CAudioParamCollector* collector = m_processEnv.collector;
    CAudioParam* param = collector->getParam(CString("plugin.modMain.io-params.in-channel-names"));
    // The control lock first, as every change of the parameter layer takes it; the labels are
    // copied under the label lock, the parameter's texts read under its own lock.
    CAudioParamLockScope scope(nullptr, &collector->controlLock, false);
    COwnedArray<CString> labels;
    {
        CCriticalSectionLock guard(m_labelLock);
        // The limit also keeps the labels within the fixed values array further down.
        const int n = m_hostChannelLabels.count() < kMaxChannels ? m_hostChannelLabels.count() : kMaxChannels;
        // Deep copies, so the label lock can be left before the parameter is touched.
        for (int i = 0; i < n; ++i) labels.add(new CString(*m_hostChannelLabels[i]));
    }
    if (labels.isEmpty()) return;
    int equal = 0;
    for (int i = 0; i < labels.count(); ++i)
        if (param->getStringValue(0, i) == *labels[i]) ++equal;
    if (equal == labels.count()) return;

    CAudioParamData pool;
    double values[kMaxChannels];
    // Text travels as numbers: each value is what addString returned for the label in pool. The
    // pool goes along in the change and must live until it is applied.
    for (int i = 0; i < labels.count(); ++i) values[i] = double(pool.addString(*labels[i]));
    CAudioParamChange change;
    {
        // The parameter must hold single strings; otherwise the method leaves it as it is.
        CCriticalSectionLock guard(param->lock);
        const CAudioParamFormat& format = param->values.format();
        if (!param->info.valid || format.dataType != CAudioParamFormat::kString || format.elementSize != 1)
            return;
        change.format = format;
    }
    change.group = 0;
    change.firstElement = 0;
    // Together with resize, this makes the change cover as many elements as there are labels.
    change.elementCount = labels.count();
    change.resize = true;
    change.origin = m_origin;
    change.values = values;
    change.data = &pool;
    // Made after the last early return, so it always reaches submitUndoData. applyChange gets it
    // through the context before it is submitted.
    auto* record = new CAudioParamUndoData(CString("Channel label import"), false, -1);
    CAudioParamChangeContext context;
    context.undoData = record;
    param->applyChange(change, &scope, context);
    m_interfaceBase->submitUndoData(record, false);
    // The scope still holds the control lock, so a notice to the host is deferred and goes out
    // after the release.
    userChangedParams(param, 0, 0, change.elementCount);
    scope.release();
}

} // namespace tml
