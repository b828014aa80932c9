#pragma once
// Class-tag rows of the message interface: the in-process connectors, the audio interface's base
// and client, and the editor's objects that talk to the client (visualisation exchange, parameter
// bridges, UI parameters, value ranges, the control surface and its layers).
#include "Core/CClassTagTable.h"

namespace tml {

class CParamInterfaceClassTags {
public:
    static const CClassTagEntry* rows();
};

} // namespace tml
