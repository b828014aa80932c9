#pragma once
// One row (or column) of inline children of a CViewArea: the children it spans and the two store
// variables, owned by the parent area, that hold its length along the flow and its thickness
// across it, outer borders included.
#include "Core/CPoolAllocator.h"

#include <cstdint>

namespace tml {

struct CViewAreaInlineRow {
    // Indices in the parent's children of the row's first and last child (inclusive); hidden and
    // non-inline children in between belong to no row.
    int32_t first;
    int32_t last;
    int32_t lengthVar;
    int32_t thicknessVar;
    const float* lengthValue;
    const float* thicknessValue;
};

} // namespace tml
