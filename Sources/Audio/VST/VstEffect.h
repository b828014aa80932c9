#pragma once
// The plug-in's side of the VST 2.4 binary interface: the effect record the host calls through,
// the requests it dispatches to the effect, the effect's flags and the editor rectangle. The
// record's layout is the one hosts compiled for x86-64 expect; every field's offset is checked
// below.
#include "Audio/VST/VstHostCallback.h"

#include <cstddef>
#include <cstdint>

namespace tml {

// The host's calls into the effect.
using AEffectDispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                           void* ptr, float opt);
// The retired accumulating process call and the replacing one share this form.
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          int32_t sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, int32_t index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, int32_t index);

// 'VstP', the record's first field.
inline constexpr int32_t kEffectMagic = 0x56737450;
// The interface version a 2.4 effect reports (effGetVstVersion).
inline constexpr int32_t kVstVersion = 2400;

// The effect record. The host reads the counts, flags, initial delay, unique id and version and
// calls the entries; `object` belongs to the plug-in (the effect object), `user` to the host.
struct AEffect {
    int32_t magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; // retired accumulating process
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags; // VstEffectFlags
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay; // latency in samples
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version; // the plug-in's own version
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

static_assert(sizeof(void*) == 8, "the effect record is declared for 64-bit hosts");
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, realQualities) == 84);
static_assert(offsetof(AEffect, offQualities) == 88);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);
static_assert(sizeof(AEffect) == 192);

// AEffect::flags.
enum VstEffectFlags : int32_t {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Requests from the host to the effect (the dispatcher's opcode). The comments give the arguments
// that carry something and the answer.
enum VstEffectOpcode : int32_t {
    effOpen = 0,
    effClose = 1,           // the effect deletes itself after answering
    effSetProgram = 2,      // value = program index
    effGetProgram = 3,      // answers the program index
    effSetProgramName = 4,  // ptr = text
    effGetProgramName = 5,  // ptr = buffer of 24 bytes
    effGetParamLabel = 6,   // index, ptr = buffer of 8 bytes
    effGetParamDisplay = 7, // index, ptr = buffer of 8 bytes
    effGetParamName = 8,    // index, ptr = buffer of 8 bytes
    effSetSampleRate = 10,  // opt = rate
    effSetBlockSize = 11,   // value = largest block
    effMainsChanged = 12,   // value: 0 suspend, else resume
    effEditGetRect = 13,    // ptr = ERect** out
    effEditOpen = 14,       // ptr = the host's parent window
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,              // answers 'NvEf'
    effGetChunk = 23,              // index: 0 bank, 1 program; ptr = void** out; answers the size
    effSetChunk = 24,              // index as above; value = size; ptr = data
    effProcessEvents = 25,         // ptr = VstEvents*
    effCanBeAutomated = 26,        // index
    effString2Parameter = 27,      // index, ptr = text
    effGetProgramNameIndexed = 29, // value = category, index, ptr = buffer of 24 bytes
    effGetInputProperties = 33,    // index, ptr = VstPinProperties*
    effGetOutputProperties = 34,   // index, ptr = VstPinProperties*
    effGetPlugCategory = 35,       // answers a VstPlugCategory
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42, // value = input VstSpeakerArrangement*, ptr = output one
    effSetBypass = 44,             // value: 1 bypass
    effGetEffectName = 45,         // ptr = buffer of 32 bytes
    effGetVendorString = 47,       // ptr = buffer of 64 bytes
    effGetProductString = 48,      // ptr = buffer of 64 bytes
    effGetVendorVersion = 49,
    effVendorSpecific = 50, // index, value, ptr, opt: the plug-in's own meaning
    effCanDo = 51,          // ptr = text; 1 yes, -1 no, 0 unknown
    effGetTailSize = 52,
    effGetParameterProperties = 56, // index, ptr = VstParameterProperties*
    effGetVstVersion = 58,          // answers 2400 for 2.4
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69, // value, ptr = VstSpeakerArrangement** out: inputs, outputs
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77, // value: VstProcessPrecision
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// The editor's rectangle in pixels.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
static_assert(sizeof(ERect) == 8);

} // namespace tml
