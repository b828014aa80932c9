#pragma once
// Reading parameter values as the routing and coding modules use them: a value that names a channel,
// a pair or a mode is rounded to the nearest integer, halves away from zero; an on/off value is on
// from 0.5.
#include "Core/CString.h"

#include <cmath>
#include <cstdint>

namespace tml {

// The value rounded halves away from zero, as an int32; a value that is not a number gives 0 and
// one beyond the int32 range its nearest end, so the caller's table checks always see a sane index.
inline int32_t roundedIndex(double value) {
    if (std::isnan(value)) return 0;
    const double r = roundHalfAway(value);
    if (r <= -2147483648.0) return INT32_MIN;
    if (r >= 2147483647.0) return INT32_MAX;
    return int32_t(r);
}

// Whether an on/off value is on.
inline bool isOn(double value) {
    return value >= 0.5;
}

} // namespace tml
