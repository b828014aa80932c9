#pragma once
// Two texts that belong together, such as a match text and its replacement.
#include "Core/CString.h"

namespace tml {

struct CStringPair {
    TML_POOL_OBJECT

    CString first;
    CString second;
};

} // namespace tml
