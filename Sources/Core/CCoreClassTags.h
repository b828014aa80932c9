#pragma once
// The class-tag rows of the core classes.
#include "Core/CClassTagTable.h"

namespace tml {

class CCoreClassTags {
public:
    // The rows, ended by the end row.
    static const CClassTagEntry* rows();
};

} // namespace tml
