#include "Audio/Process/CAudioBypassRange.h"

#include "Core/COwnedArray.h"

#include <cmath>
#include <cstdint>

namespace tml {

namespace {

// A number of the range syntax: an optional leading '-', digits, and optionally '.' or ',' with
// digits; any part may be empty ('' and '-' read 0).
bool parseNumber(const CString& text, double& value) {
    bool ok = false;
    value = text.isWide() ? parseDecimal(text.chars16(), &ok) : parseDecimal(text.chars8(), &ok);
    return ok;
}

// A bound: its value divided by the scale, rounded half away from zero; false when the result is no
// int32.
bool parseBound(const CString& text, double scale, int32_t& bound) {
    double value = 0.0;
    if (!parseNumber(text, value)) return false;
    const double steps = roundHalfAway(value / scale);
    if (!(steps >= double(INT32_MIN) && steps <= double(INT32_MAX))) return false;
    bound = int32_t(steps);
    return true;
}

} // namespace

bool CAudioBypassRange::parse(const CString& text) {
    valid = false;
    const int length = text.length();
    if (length < 5) return false;
    const unsigned first = text.unitAt(0);
    if (first != '[' && first != '(') return false;
    lowClosed = first == '[';
    const unsigned last = text.unitAt(length - 1);
    if (last != ']' && last != ')') return false;
    highClosed = last == ']';

    COwnedArray<CString> parts;
    text.mid(1, length - 2).split(parts, ';', true);
    if (parts.count() != 2 && parts.count() != 3) return false;
    const CString lower = parts[0]->trim();
    const CString upper = parts[1]->trim();
    scale = 0.01;
    if (parts.count() == 3 && !parseNumber(parts[2]->trim(), scale)) return false;
    if (!(scale > 0.0)) return false;

    lowUnbounded = lower == "*";
    if (!lowUnbounded && !parseBound(lower, scale, low)) return false;
    highUnbounded = upper == "*";
    if (!highUnbounded) {
        if (!parseBound(upper, scale, high)) return false;
        if (!lowUnbounded && high < low) return false;
    }
    valid = true;
    return true;
}

bool CAudioBypassRange::contains(double value) const {
    // Compared as doubles: every int32 bound is exact, and a step count beyond the int32 range
    // simply lies beyond the bounds.
    const double n = roundHalfAway(value / scale);
    if (!lowUnbounded && !(lowClosed ? n >= double(low) : n > double(low))) return false;
    if (!highUnbounded && !(highClosed ? n <= double(high) : n < double(high))) return false;
    return true;
}

} // namespace tml
