#pragma once
// The host's side of the VST 2.4 binary interface: the callback through which the plug-in asks its
// host, and the requests it makes. The effect record is in VstEffect.h, the records passed with
// requests in VstTypes.h; VstInterface.h includes all three.
#include <cstdint>

namespace tml {

// The effect record that the plug-in hands to its host (VstEffect.h).
struct AEffect;

// The host's callback: the effect asking (null before an effect exists), the request, and its
// arguments. What the answer means depends on the request.
using VstHostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                     void* ptr, float opt);

// Requests to the host (the opcode argument of the callback). Numbers the interface retired are
// left out; their values stay reserved.
enum VstHostOpcode : int32_t {
    // A parameter changed: index, opt = the new normalised value.
    audioMasterAutomate = 0,
    // The VST version the host implements (2400 for 2.4); 0 from a host that does not know VST 2.
    audioMasterVersion = 1,
    // The unique id of the effect being loaded in a shell.
    audioMasterCurrentId = 2,
    // The plug-in asks the host to run its idle handling.
    audioMasterIdle = 3,
    // The host's time information: value = the wanted VstTimeInfo flags; answers a VstTimeInfo*.
    audioMasterGetTime = 7,
    // Events from the plug-in to the host: ptr = VstEvents*.
    audioMasterProcessEvents = 8,
    // The inputs, outputs or initial delay changed; answers 1 when the host took them up.
    audioMasterIOChanged = 13,
    // The editor's size changed: index = width, value = height; answers 1 when resized.
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    // The thread the call comes from: one of VstProcessLevel.
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    // Host texts into ptr: vendor and product up to 63 characters and a zero.
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    // Whether the host can do what the text at ptr names: 1 yes, -1 no, 0 unknown.
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    // Programs, parameter names or texts changed: the host refreshes what it shows.
    audioMasterUpdateDisplay = 42,
    // An edit gesture on parameter index begins or ends.
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
};

} // namespace tml
