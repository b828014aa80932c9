#pragma once
// One variable record of a CLayoutExprStore page: a constant, or a formula over other variables
// whose result the store keeps current. Records are made and reset only by the store.
#include "Core/CArrayBuffer.h"

#include <cstdint>

namespace tml {

class CViewArea;

struct CLayoutVar {
    TML_POOL_OBJECT

    // The formula's codes (12 inside the record) and their count; 0 codes: the value is a constant.
    CArrayBuffer<uint16_t, 12> codes;
    int codeCount = 0;
    // The most values the formula holds on the evaluation stack at once (CLayoutExprStore::setFormula).
    int stackDepth = 0;
    // The area that goes onto the apply list when the value changes; null for a free record.
    CViewArea* owner = nullptr;
    // The next record of the free list while this one is free.
    uint16_t nextFree = 0xFFFF;
    float value = 0.0f;
    // The variables whose formulas push this one, each once, in the order they were linked; four
    // inside the record, growing by two.
    int dependantCount = 0;
    CArrayBuffer<uint16_t, 4> dependants;
};

} // namespace tml
