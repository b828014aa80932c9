/*
 * Extends the basic dispatcher with the 2.x requests, wraps the 2.x host calls and manages speaker
 * arrangements of variable length. A request is matched here first and falls through to the base
 * dispatcher when its opcode is not listed, so both layers act as one table. The host wrappers
 * pack their arguments into the generic callback and turn its integer answer into a typed one.
 * Arrangements are allocated, copied and freed by the static helpers, which share one pool and
 * keep the caller's pointer either valid or null.
 */
#include "Audio/VST/AudioEffectX.h"

#include "Audio/VST/AEffEditor.h"
#include "Core/CPoolAllocator.h"

#include <cstddef>
#include <cstring>

namespace tml {

namespace {

// Bytes of an arrangement with room for n speakers (never fewer than the record declares).
size_t arrangementBytes(int32_t n) {
    // Two speakers still get room for 8, because the record type declares that many; 10 get room
    // for 10.
    const size_t speakers = size_t(n < 8 ? 8 : n);
    return offsetof(VstSpeakerArrangement, speakers) + speakers * sizeof(VstSpeakerProperties);
}

} // namespace

AudioEffectX::AudioEffectX(VstHostCallback host, int32_t programCount, int32_t paramCount)
    : AudioEffect(host, programCount, paramCount) {}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
    case effProcessEvents:
        // In this and the similar cases below the null test comes first, so the virtual method is
        // not called at all without a pointer.
        return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        return ptr && string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProgramNameIndexed:
        // The arguments change places: value carries the category and index the program.
        return ptr && getProgramNameIndexed(int32_t(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetInputProperties:
        return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetSpeakerArrangement:
        if (!value || !ptr) return 0;
        // Two pointers are needed but the request has one pointer argument, so the inputs travel
        // as an integer in value and the outputs in ptr.
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effGetSpeakerArrangement:
        if (!value || !ptr) return 0;
        return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                     static_cast<VstSpeakerArrangement**>(ptr))
                   ? 1
                   : 0;
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString:
        return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:
        return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return ptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetTailSize:
        return getGetTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
        // The character arrives in index, the virtual key in value and the modifier bits as a
        // float in opt, hence the conversion back to an integer.
        return editor && editor->onKeyDown(index, int32_t(value), int32_t(opt)) ? 1 : 0;
    case effEditKeyUp:
        return editor && editor->onKeyUp(index, int32_t(value), int32_t(opt)) ? 1 : 0;
    case effSetEditKnobMode:
        return editor && editor->setKnobMode(int32_t(value)) ? 1 : 0;
    case effGetCurrentMidiProgram:
        return getCurrentMidiProgram(index, ptr);
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetProcessPrecision:
        return setProcessPrecision(int32_t(value)) ? 1 : 0;
    default:
        // Opening, closing, programs, parameter texts, chunks and the basic editor requests are
        // handled there. An override in a derived class has to pass unhandled opcodes on in the
        // same way.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstTimeInfo* AudioEffectX::getTimeInfo(int32_t filter) {
    // The filter goes in the value argument, with index left at 0; the answer is a pointer carried
    // as an integer.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

int32_t AudioEffectX::getCurrentProcessLevel() {
    return int32_t(callHost(audioMasterGetCurrentProcessLevel));
}

bool AudioEffectX::ioChanged() {
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::sizeWindow(int32_t width, int32_t height) {
    // The width travels as the index and the height as the value.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::updateDisplay() {
    return callHost(audioMasterUpdateDisplay) != 0;
}

bool AudioEffectX::beginEdit(int32_t index) {
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(int32_t index) {
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::getHostProductString(char* text, int size) {
    return getHostString(audioMasterGetProductString, text, size);
}

bool AudioEffectX::getHostVendorString(char* text, int size) {
    return getHostString(audioMasterGetVendorString, text, size);
}

bool AudioEffectX::getHostString(int32_t opcode, char* text, int size) {
    if (!text || size < 1) return false;
    // The host writes up to 64 bytes with its terminator; a longer buffer than that is ours, and
    // a host that writes no terminator still leaves one at the end of the buffer.
    std::memset(text, 0, size_t(size));
    const bool answered = callHost(opcode, 0, 0, text) != 0;
    text[size - 1] = 0;
    // Whatever the host wrote while answering 0 is dropped, so a false result leaves an empty
    // string.
    if (!answered) text[0] = 0;
    return answered;
}

bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, int32_t channels) {
    if (!arrangement) return false;
    // Freeing comes before the count check, so a negative count still leaves null behind. The
    // caller's pointer must therefore start as null or as an arrangement from this function; an
    // uninitialised one would be freed.
    deallocateArrangement(arrangement);
    if (channels < 0) return false;
    const size_t bytes = arrangementBytes(channels);
    void* block = CPoolAllocator::allocate(bytes);
    // The stored count is the requested one, not the rounded capacity: for 2 channels the other 6
    // entries exist but stay zero.
    std::memset(block, 0, bytes);
    *arrangement = static_cast<VstSpeakerArrangement*>(block);
    (*arrangement)->numChannels = channels;
    return true;
}

void AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement) {
    if (!arrangement || !*arrangement) return;
    CPoolAllocator::free(*arrangement);
    *arrangement = nullptr;
}

bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from) {
    if (!to) return false;
    // The target's old arrangement is freed before the copying starts, so from must not be that
    // same arrangement.
    if (!from || !allocateArrangement(to, from->numChannels)) {
        // Needed for a null from, where the allocation never ran and the earlier arrangement is
        // still there.
        deallocateArrangement(to);
        return false;
    }
    (*to)->type = from->type;
    // Only the counted speakers are copied, so from must really hold numChannels entries, even
    // beyond the declared 8. The allocation above made room for the same number.
    for (int32_t i = 0; i < from->numChannels; ++i) {
        (*to)->speakers[i] = from->speakers[i];
        (*to)->speakers[i].name[kVstMaxNameLen - 1] = 0;
    }
    return true;
}

} // namespace tml
