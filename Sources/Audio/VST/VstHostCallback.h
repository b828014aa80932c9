#pragma once
// The host's side of the VST 2.4 binary interface, as far as the library entry uses it: the
// callback through which the plug-in asks its host, and the requests it makes. The VST adaptor
// adds the effect record and the other requests here.
#include <cstdint>

namespace tml {

// The effect record that the plug-in hands to its host; the VST adaptor defines it.
struct AEffect;

// The host's callback: the effect asking (null before an effect exists), the request, and its
// arguments. What the answer means depends on the request.
using VstHostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                     void* ptr, float opt);

// Requests to the host.
enum VstHostOpcode : int32_t {
    // The VST version the host implements (2400 for 2.4); 0 from a host that does not know VST 2.
    audioMasterVersion = 1,
};

} // namespace tml
