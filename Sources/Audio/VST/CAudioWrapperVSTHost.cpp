// The effect's host operations: parameters, programs, chunks, speaker arrangements, names and
// capabilities.
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/KOLMA/CKOLMABlockReserve.h"
#include "Audio/VST/CAudioWrapperVST.h"
#include "Audio/VST/CAudioWrapperVSTEditor.h"
#include "Audio/VST/VstText.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryBlock.h"
#include "Core/CObject.h"
#include "Core/CPoolAllocator.h"
#include "Platform/AudioThreadMark.h"
#include "Platform/CFloatingPointGuard.h"
#include "Platform/RealFFT.h"

#include <cstdio>
#include <cstring>

namespace tml {

namespace {

// Text lengths of the host's buffers, terminator excluded.
constexpr int kParamTextLength = kVstMaxParamStrLen - 1;    // 7
constexpr int kProgramNameLength = kVstMaxProgNameLen - 1;  // 23
constexpr int kEffectNameLength = kVstMaxEffectNameLen - 1; // 31
constexpr int kVendorTextLength = kVstMaxVendorStrLen - 1;  // 63
// The longest text the parameter-text requests read from and write to the host's buffer.
constexpr int kParamTextBuffer = 64;

// The answer of the two parameter-text requests of vendorSpecific.
constexpr intptr_t kParamTextAnswer = 0xbeef;

// Four-character codes of the vendor requests, the first character highest.
constexpr uint32_t code(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}
constexpr uint32_t kVendorCA = code("stCA");
constexpr uint32_t kVendorCa = code("stCa");
constexpr uint32_t kWheel = code("Whee");
constexpr uint32_t kFUID = code("FUID");
static_assert(kVendorCA == 0x73744341 && kWheel == 0x57686565 && kFUID == 0x46554944);

struct CategoryRow {
    const char* name;
    int32_t value;
};

const CategoryRow kCategories[] = {
    {"kPlugCategUnknown", kPlugCategUnknown},
    {"kPlugCategEffect", kPlugCategEffect},
    {"kPlugCategSynth", kPlugCategSynth},
    {"kPlugCategAnalysis", kPlugCategAnalysis},
    {"kPlugCategMastering", kPlugCategMastering},
    {"kPlugCategSpacializer", kPlugCategSpacializer},
    {"kPlugCategRoomFx", kPlugCategRoomFx},
    {"kPlugSurroundFx", kPlugSurroundFx},
    {"kPlugCategRestoration", kPlugCategRestoration},
    {"kPlugCategOfflineProcess", kPlugCategOfflineProcess},
    {"kPlugCategShell", kPlugCategShell},
    {"kPlugCategGenerator", kPlugCategGenerator},
};

} // namespace

// ---- Parameters ------------------------------------------------------------------------------------

// The control thread makes the change at once, waiting for the control lock if another thread
// holds it (one that runs the blocks itself holds the lock already, CallRole). Any other thread,
// an audio thread above all, never waits nor reaches the heap: the change is posted and made at
// once when the locks it takes are free, else by the control lock's next holder or the next block
// (postHostParam).
void CAudioWrapperVST::setParameter(int32_t index, float value) {
    CFloatingPointGuard floatingPoint;
    CallRole role(*this);
    role.holdLock();
    CAudioExtParamList* list = extParamList();
    if (!list || index < 0 || index >= list->memberCount()) return;
    CHostChangeScope hostChange;
    if (role.isControl()) {
        if (CAudioExtParam* param = list->member(index)) param->setNormValue(double(value));
        return;
    }
    postHostParam(index, double(value));
    tryApplyHostChanges();
}

float CAudioWrapperVST::getParameter(int32_t index) {
    CFloatingPointGuard floatingPoint;
    noteCall();
    return float(hostParamValue(index));
}

void CAudioWrapperVST::getParameterLabel(int32_t index, char* label) {
    CAudioExtParam* param = exportedParam(index);
    answerText(
        m_keptLabels, index, label, kParamTextLength, [&] { return param ? param->getLabel() : CString(); },
        [&](CString& text) { return !param || param->tryGetLabel(text); });
}

void CAudioWrapperVST::getParameterDisplay(int32_t index, char* text) {
    CAudioExtParam* param = exportedParam(index);
    const double value = hostParamValue(index);
    answerText(
        m_keptDisplays, index, text, kParamTextLength,
        [&] { return param ? param->formatNormValue(value) : CString(); },
        [&](CString& display) { return !param || param->tryFormatNormValue(value, display); });
}

void CAudioWrapperVST::getParameterName(int32_t index, char* text) {
    CAudioExtParam* param = exportedParam(index);
    copyTextToHost(text, param ? param->hostName() : CString(), kParamTextLength);
}

// ---- Programs ----------------------------------------------------------------------------------------

int32_t CAudioWrapperVST::getProgram() {
    return hostProgram();
}

void CAudioWrapperVST::setProgram(int32_t program) {
    if (program < 0 || program >= getNumPrograms()) return;
    curProgram = program;
    // As a parameter's value (setParameter); the request's role (CallRole) decided whether this is
    // the control side's call.
    if (isControlThread() && !isAudioThread()) {
        if (registry()) registry()->selectPreset(program, originObject());
        return;
    }
    postHostProgram(program);
    tryApplyHostChanges();
}

void CAudioWrapperVST::setProgramName(char* name) {
    CAudioParamRegistry* list = registry();
    if (!list) return;
    // The registry adds its id and ':' and renames the current program as an undo step.
    list->renamePreset(list->getCurrentPreset(), textFromHost(name, kProgramNameLength), originObject());
}

void CAudioWrapperVST::getProgramName(char* name) {
    CAudioParamRegistry* list = registry();
    programNameForHost(list ? list->getCurrentPreset() : 0, -1, name);
}

bool CAudioWrapperVST::getProgramNameIndexed(int32_t category, int32_t index, char* text) {
    if (index >= 0 && index < getNumPrograms())
        programNameForHost(index, index, text);
    else
        copyTextToHost(text, CString(), kProgramNameLength);
    return true;
}

void CAudioWrapperVST::programNameForHost(int32_t program, int32_t asked, char* text) {
    CAudioParamRegistry* list = registry();
    const auto ownName = [](const CString& fullName) {
        CString id;
        CString own;
        CAudioParamRegistry::splitPresetName(fullName, id, own);
        return own;
    };
    answerText(
        m_keptProgramNames, program, text, kProgramNameLength,
        [&] {
            return list ? ownName(asked < 0 ? list->getCurrentPresetName() : list->getPresetName(asked))
                        : CString();
        },
        [&](CString& own) {
            CString full;
            if (list && !list->tryGetPresetName(asked, full)) return false;
            own = ownName(full);
            return true;
        });
}

template <class Read, class TryRead>
void CAudioWrapperVST::answerText(CHostTextCache& kept, int32_t index, char* out, int32_t length, Read&& read,
                                  TryRead&& tryRead) {
    if (isAudioThread()) {
        CString text;
        if (!tryRead(text)) {
            kept.load(index, out, length + 1);
            return;
        }
        copyTextToHost(out, text, length);
    } else {
        copyTextToHost(out, read(), length);
    }
    kept.store(index, out);
}

void CAudioWrapperVST::keepFirstTexts() {
    char text[kProgramNameLength + 1];
    for (int32_t i = 0; i < getNumParams(); ++i) {
        getParameterLabel(i, text);
        getParameterDisplay(i, text);
    }
    for (int32_t p = 0; p < getNumPrograms(); ++p) getProgramNameIndexed(0, p, text);
}

CAudioExtParam* CAudioWrapperVST::exportedParam(int32_t index) const {
    CAudioExtParamList* list = extParamList();
    return list && index >= 0 && index < list->memberCount() ? list->member(index) : nullptr;
}

// ---- State chunk -------------------------------------------------------------------------------------

int32_t CAudioWrapperVST::getChunk(void** data, bool isPreset) {
    // Hosts ask from a saving or undo thread while their user-interface thread asks too: the chunk
    // is written into a block of this call's own and then kept as the calling thread's answer,
    // which the host reads until the same thread asks again.
    CMemoryBlock chunk;
    if (CErrorList* error = CAudioWrapper::getChunk(chunk, isPreset, true)) {
        delete error;
        *data = nullptr;
        return 0;
    }
    const CMemoryBlock& kept = m_chunkBlocks.store(chunk);
    *data = const_cast<unsigned char*>(kept.data());
    return kept.size();
}

int32_t CAudioWrapperVST::setChunk(void* data, int32_t size, bool isPreset) {
    if (!data || size < 0) return 0;
    if (CErrorList* error = CAudioWrapper::setChunk(data, size, isPreset, true)) {
        delete error;
        return 0;
    }
    return 1;
}

// ---- Speaker arrangements ------------------------------------------------------------------------------

bool CAudioWrapperVST::setSpeakerArrangement(VstSpeakerArrangement* inputs, VstSpeakerArrangement* outputs) {
    if (!inputs || !outputs) return false;
    const int32_t in = inputs->numChannels;
    const int32_t out = outputs->numChannels;
    if (in < 0 || out < 0 || in > m_declaredInputCount || out > m_declaredOutputCount) return false;
    if (in != out && out != 1 && out != 2) return false;
    matchArrangement(&m_inputArrangement, inputs);
    matchArrangement(&m_outputArrangement, outputs);
    updateChannelLabels();
    // The host passes the arrangement's buffers from now on; it reads the counts from the record
    // when it hears of the change.
    if (declareHostChannels(in, out)) ioChanged();
    return true;
}

bool CAudioWrapperVST::getSpeakerArrangement(VstSpeakerArrangement** inputs,
                                             VstSpeakerArrangement** outputs) {
    if (m_inputArrangement && m_outputArrangement) {
        *inputs = m_inputArrangement;
        *outputs = m_outputArrangement;
        return true;
    }
    *inputs = nullptr;
    *outputs = nullptr;
    return false;
}

// ---- Events, names and capabilities ----------------------------------------------------------------------

int32_t CAudioWrapperVST::processEvents(VstEvents* events) {
    // The plug-in takes the host's events and uses none of them.
    return 1;
}

bool CAudioWrapperVST::getEffectName(char* name) {
    copyTextToHost(name, pluginName(), kEffectNameLength);
    return true;
}

bool CAudioWrapperVST::getVendorString(char* text) {
    copyTextToHost(text, vendorName(), kVendorTextLength);
    return true;
}

bool CAudioWrapperVST::getProductString(char* text) {
    CString product = vendorName();
    product.append(" ");
    product.append(pluginName());
    copyTextToHost(text, product, kVendorTextLength);
    return true;
}

int32_t CAudioWrapperVST::getVendorVersion() {
    return versionMajor() << 16 | versionMinor() << 8 | versionThird();
}

intptr_t CAudioWrapperVST::vendorSpecific(int32_t lArg, intptr_t lArg2, void* ptr, float opt) {
    if (lArg == effGetParamDisplay || lArg == effString2Parameter) {
        if (!ptr) return 0;
        char* text = static_cast<char*>(ptr);
        CAudioExtParamList* list = extParamList();
        CAudioExtParam* param =
            list && lArg2 >= 0 && lArg2 < list->memberCount() ? list->member(int(lArg2)) : nullptr;
        if (lArg == effGetParamDisplay) {
            copyTextToHost(text, param ? param->formatNormValue(double(opt)) : CString(), kParamTextLength);
        } else if (!param) {
            text[0] = 0;
        } else {
            const double value = param->parseNormValue(textFromHost(text, kParamTextBuffer - 1));
            char printed[kParamTextBuffer];
            std::snprintf(printed, sizeof(printed), "%f", value);
            copyTextToHost(text, CString(printed), kParamTextBuffer - 1);
        }
        return kParamTextAnswer;
    }
    if (uint32_t(lArg) != kVendorCA && uint32_t(lArg) != kVendorCa) return 0;
    if (lArg2 == intptr_t(kWheel)) {
        AEffEditor* editor = getEditor();
        return editor && editor->onWheel(opt) ? 1 : 0;
    }
    if (lArg2 == intptr_t(kFUID)) {
        if (!ptr) return 0;
        auto* guid = static_cast<unsigned char*>(ptr);
        std::memset(guid, 0, 16);
        const CString& text = project() ? project()->getAttrString(CString("plugin-uuid")) : CString::empty();
        return text.parseGUID(guid) ? 1 : 0;
    }
    return 0;
}

// The plug-in uses no MIDI (processEvents drops the host's events), so it claims no MIDI input:
// hosts would otherwise give it an input that does nothing.
intptr_t CAudioWrapperVST::canDo(char* text) {
    // Hosts compare this answer with the unsigned 32-bit value.
    if (std::strcmp(text, "hasCockosExtensions") == 0) return intptr_t(0xbeef0000u);
    if (std::strcmp(text, "receiveVstTimeInfo") == 0) return 1;
    return 0;
}

int32_t CAudioWrapperVST::getPlugCategory() {
    const CString& text =
        project() ? project()->getAttrString(CString("plugin-category-vst")) : CString::empty();
    for (const CategoryRow& row : kCategories)
        if (text == row.name) return row.value;
    return kPlugCategUnknown;
}

} // namespace tml
