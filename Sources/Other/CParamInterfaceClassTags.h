#pragma once
// The class-tag rows of the message interface between the audio side and the user interface: the
// in-process connectors and the audio interface base.
#include "Core/CClassTagTable.h"

namespace tml {

class CParamInterfaceClassTags {
public:
    static const CClassTagEntry* rows();
};

} // namespace tml
