#pragma once
// One condition of a state switch: element (the watched UI parameter's own element + offset) of a
// parameter bridge, rounded half away from zero to an integer, is (or, negated, is not) one of the
// values. Built once by the switch's parser and only read afterwards.
#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

struct CStateSwitchCondition {
    // The full name of the bridge whose value is tested: the key of the switch's watched UI
    // parameter.
    CString operandName;
    int32_t elementOffset = 0;
    bool negated = false;
    // In the order written; duplicates stay.
    CArray<int32_t, 8> values;
};

} // namespace tml
