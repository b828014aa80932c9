// The effect's construction, initialisation, destruction and host notices.
#include "Audio/VST/CAudioWrapperVST.h"

#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstText.h"
#include "Core/CApplicationData.h"
#include "Core/CErrorList.h"
#include "Core/CGlobalData.h"
#include "Core/CMemoryBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CSystem.h"
#include "Platform/AudioThreadMark.h"

namespace tml {

namespace {

// The host's VST version from which it may keep more than two channels.
constexpr int32_t kMinMultiChannelVersion = 2300;

// The text of a 'dstr' item of a store, or the default when the item is missing. Whatever was read
// before a read error is used; the error is logged.
CString readSetting(CApplicationData& store, const char* name, const char* defaultText) {
    CMemoryBlock data;
    store.readData(CString(name), data, CApplicationData::kTypeString, false);
    if (data.size() == 0) return CString(defaultText);
    CString text;
    CMemoryReader reader(data.data(), data.size());
    if (CErrorList* error = reader.readString(text)) CErrorList::logAndDelete(error);
    return text;
}

} // namespace

CAudioWrapperVST::CAudioWrapperVST(VstHostCallback host) : AudioEffectX(host, 1, 1) {
    m_controlThread.store(currentThreadTag(), std::memory_order_relaxed);
}

CAudioWrapperVST::~CAudioWrapperVST() {
    if (AEffEditor* editor = getEditor()) editor->close();
    deallocateArrangement(&m_inputArrangement);
    deallocateArrangement(&m_outputArrangement);
    delete m_hostCallLock;
    m_hostCallLock = nullptr;
    // The core's destruction follows, then the VST base's, which deletes the editor object.
}

AEffect* CAudioWrapperVST::createEffect(VstHostCallback host) {
    auto* effect = new CAudioWrapperVST(host);
    if (CErrorList* error = effect->init()) {
        CSystem::showErrorWindow(error);
        delete effect;
        return nullptr;
    }
    return effect->getAeffect();
}

CErrorList* CAudioWrapperVST::init() {
    // 1. The core.
    if (CErrorList* error = CAudioWrapper::init()) return TML_PASS(error, CString::empty());

    // 2. The host's version, product and vendor.
    const int32_t hostVersion = getMasterVersion();
    char buffer[kHostStringBytes];
    m_hostProductName = getHostProductString(buffer, kHostStringBytes)
                            ? textFromHost(buffer, kHostStringBytes - 1)
                            : CString();
    m_hostVendorName = getHostVendorString(buffer, kHostStringBytes)
                           ? textFromHost(buffer, kHostStringBytes - 1)
                           : CString();

    // 3. Single precision until the host says otherwise.
    m_isDoublePrecision = false;

    // 4. Channel rule.
    if (hostVersion < kMinMultiChannelVersion || isForce2ch() || m_hostProductName == "Sony ACID Pro")
        setInternalChannelCount(2);

    // 5. Lock rule.
    const CString sync = readSetting(CGlobalData::instance(), "vst-func-sync", "0");
    bool wantLock = sync == "1" || sync == "true";
    for (const char* pattern : {"*WaveLab*", "*Samplitude*", "*Tracktion*"})
        if (m_hostProductName.matchWildcard(CString(pattern))) wantLock = true;
    if (wantLock) {
        delete m_hostCallLock;
        m_hostCallLock = new CCriticalSection();
    }

    // 6. Focus rule: one switch for the whole process.
    setFocusOnClick(!(m_hostVendorName == "Steinberg"));

    // 7. What the host reads from the record.
    setUniqueID(int32_t(pluginCode()));
    const int32_t presets = registry() ? registry()->getPresetCount() : 0;
    setNumPrograms(presets > 0 ? presets : 1);
    setNumParams(extParamList() ? extParamList()->memberCount() : 0);
    m_keptLabels.setCount(getNumParams());
    m_keptDisplays.setCount(getNumParams());
    m_keptProgramNames.setCount(getNumPrograms());
    programsAreChunks(true);
    canProcessReplacing(true);
    canDoubleReplacing(true);

    // 8. Every host input is a main input; inputs and outputs are the internal channels.
    m_declaredInputCount = getInternalChannelCount();
    m_declaredOutputCount = getInternalChannelCount();
    declareHostChannels(m_declaredInputCount, m_declaredOutputCount);

    // 9. The input channels' first names.
    updateChannelLabels();

    // 10. The core's first resume and suspend cycle; the host may be called from now on.
    postInit();
    keepFirstTexts();

    // 11. The editor object (setEditor declares it to the host).
    setEditor(new CAudioWrapperVSTEditor(this, editorWidth(), editorHeight(), instanceRoot()));
    return nullptr;
}

CAudioWrapperVSTEditor* CAudioWrapperVST::vstEditor() const {
    return static_cast<CAudioWrapperVSTEditor*>(getEditor());
}

bool CAudioWrapperVST::declareHostChannels(int32_t inputs, int32_t outputs) {
    AEffect* record = getAeffect();
    const bool changed = record->numInputs != inputs || record->numOutputs != outputs;
    setNumInputs(inputs);
    setNumOutputs(outputs);
    m_hostInputs.store(inputs, std::memory_order_relaxed);
    m_hostOutputs.store(outputs, std::memory_order_relaxed);
    return changed;
}

void CAudioWrapperVST::updateChannelLabels() {
    CCriticalSectionLock guard(labelLock());
    COwnedArray<CString>& labels = hostChannelLabels();
    labels.setCount(0);
    if (m_inputArrangement) {
        for (int32_t i = 0; i < m_inputArrangement->numChannels; ++i) {
            labels.add(textFromHost(m_inputArrangement->speakers[i].name, kVstMaxNameLen - 1));
        }
        return;
    }
    for (int32_t i = 0; i < m_declaredInputCount; ++i) {
        CString label("IN");
        label.append(CString::fromInt(i + 1));
        labels.add(label);
    }
}

// ---- Host notices ----------------------------------------------------------------------------------

// Hosts take these notices as the user's edits: none goes out for a change the host made itself.
// The end of an edit gesture is the exception: it closes a gesture of the user's that the host heard
// begin, also when a request of the host's (closing the editor) cuts it short, and without it a host
// would go on writing that parameter's automation.

void CAudioWrapperVST::automateParam(int32_t hostIndex, double normValue) {
    if (!mayReportEdits() || !getHostCallback()) return;
    callHost(audioMasterAutomate, hostIndex, 0, nullptr, float(normValue));
}

void CAudioWrapperVST::updateHostDisplay() {
    if (!mayReportEdits()) return;
    updateDisplay();
}

void CAudioWrapperVST::beginParamEdit(int32_t hostIndex) {
    if (!mayReportEdits()) return;
    beginEdit(hostIndex);
}

void CAudioWrapperVST::endParamEdit(int32_t hostIndex) {
    if (!isHostNotificationEnabled()) return;
    endEdit(hostIndex);
}

int32_t CAudioWrapperVST::resizeEditor(int32_t width, int32_t height) {
    CAudioWrapperVSTEditor* editor = vstEditor();
    if (!editor) return 1;
    editor->setSize(width, height);
    if (!isHostNotificationEnabled()) return 1;
    return sizeWindow(width, height) ? 1 : 0;
}

} // namespace tml
