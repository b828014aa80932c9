#pragma once
// The class-tag rows of the audio classes.
#include "Core/CClassTagTable.h"

namespace tml {

class CAudioClassTags {
public:
    // The rows, ended by the end row.
    static const CClassTagEntry* rows();
};

} // namespace tml
