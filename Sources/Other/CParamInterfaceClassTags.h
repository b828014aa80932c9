#pragma once
// The class-tag rows of the message interface between the audio side and the user interface: the
// in-process connectors, the audio interface base and client, and the user interface's objects that
// talk to the client (visualisation exchange, parameter bridges, UI parameters, value ranges, the
// control surface and its layers).
#include "Core/CClassTagTable.h"

namespace tml {

class CParamInterfaceClassTags {
public:
    static const CClassTagEntry* rows();
};

} // namespace tml
