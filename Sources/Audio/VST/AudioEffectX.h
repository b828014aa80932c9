#pragma once
// The VST 2.x part of an effect: the requests after the first 25 (events, speaker arrangements,
// names, capabilities, precision and the rest) as virtual operations with their defaults, and the
// 2.x calls to the host.
//
// Pointers a request carries are checked before an operation sees them (null: the request answers
// 0). Defaults: every parameter can be automated, no MIDI programs (current -1), no tail, VST
// version 2400; what is not listed answers 0.
#include "Audio/VST/AudioEffect.h"
#include "Audio/VST/VstTypes.h"

#include <cstdint>

namespace tml {

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(VstHostCallback host, int32_t programCount, int32_t paramCount);
    ~AudioEffectX() override = default;

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

    // ---- 2.x requests from the host (pointers never null) ----------------------------------------
    virtual int32_t processEvents(VstEvents* events) { return 0; }
    virtual bool canParameterBeAutomated(int32_t index) { return true; }
    virtual bool string2parameter(int32_t index, char* text) { return false; }
    virtual bool getProgramNameIndexed(int32_t category, int32_t index, char* text) { return false; }
    virtual bool getInputProperties(int32_t index, VstPinProperties* properties) { return false; }
    virtual bool getOutputProperties(int32_t index, VstPinProperties* properties) { return false; }
    virtual int32_t getPlugCategory() { return kPlugCategUnknown; }
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* inputs, VstSpeakerArrangement* outputs) {
        return false;
    }
    // The pointers are the host's out-parameters.
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** inputs, VstSpeakerArrangement** outputs) {
        *inputs = nullptr;
        *outputs = nullptr;
        return false;
    }
    virtual bool setBypass(bool onOff) { return false; }
    virtual bool getEffectName(char* name) { return false; }
    virtual bool getVendorString(char* text) { return false; }
    virtual bool getProductString(char* text) { return false; }
    virtual int32_t getVendorVersion() { return 0; }
    virtual intptr_t vendorSpecific(int32_t lArg, intptr_t lArg2, void* ptr, float opt) { return 0; }
    virtual intptr_t canDo(char* text) { return 0; }
    virtual int32_t getGetTailSize() { return 0; }
    virtual int32_t getVstVersion() { return kVstVersion; }
    virtual int32_t getCurrentMidiProgram(int32_t channel, void* program) { return -1; }
    virtual int32_t startProcess() { return 0; }
    virtual int32_t stopProcess() { return 0; }
    virtual bool setProcessPrecision(int32_t precision) { return false; }

    // ---- 2.x calls to the host -------------------------------------------------------------------
    // The host's time information with at least the fields of filter (VstTimeInfoFlags), or null.
    VstTimeInfo* getTimeInfo(int32_t filter);
    // One of VstProcessLevel.
    int32_t getCurrentProcessLevel();
    // Tells the host that the inputs, outputs or initial delay changed; true when it took them up.
    bool ioChanged();
    bool sizeWindow(int32_t width, int32_t height);
    bool updateDisplay();
    bool beginEdit(int32_t index);
    bool endEdit(int32_t index);
    // The host's product and vendor texts into text, a buffer of size bytes (at least 1): the host
    // writes up to kVstMaxProductStrLen (kVstMaxVendorStrLen) bytes, and the result is always
    // terminated within size. False when the host gives none.
    bool getHostProductString(char* text, int size);
    bool getHostVendorString(char* text, int size);

    // ---- Speaker arrangements --------------------------------------------------------------------
    // A zeroed arrangement with room for channels speakers (at least the record's 8); any earlier
    // one in *arrangement is freed first. False, with *arrangement null, for a negative count.
    static bool allocateArrangement(VstSpeakerArrangement** arrangement, int32_t channels);
    static void deallocateArrangement(VstSpeakerArrangement** arrangement);
    // *to becomes a copy of from: type, count and channels speakers, every name terminated. False,
    // with *to null, when from's count is negative or from is null.
    static bool matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from);

private:
    bool getHostString(int32_t opcode, char* text, int size);
};

} // namespace tml
