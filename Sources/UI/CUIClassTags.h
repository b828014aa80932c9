#pragma once
// The class-tag rows of the user-interface classes.
#include "Core/CClassTagTable.h"

namespace tml {

class CUIClassTags {
public:
    // The rows, ended by the end row.
    static const CClassTagEntry* rows();
};

} // namespace tml
