#pragma once
// A value range of a bypass state: "[low;high]" or "[low;high;scale]", '[' or '(' and ']' or ')'
// saying whether a bound belongs to the range, "*" for an open end. Bounds and tested values are
// counted in steps of the scale (0.01 when none is given), rounded half away from zero.
#include "Core/CString.h"

#include <cstdint>

namespace tml {

struct CAudioBypassRange {
    // Parses a range text into the record. False for an invalid range, in which case the record
    // may hold part of it and only valid is to be trusted. A scale that is not above 0, or a bound
    // whose step count lies outside the int32 range, makes the range invalid.
    bool parse(const CString& text);
    // Whether a value lies in the range. A value whose step count lies outside the int32 range lies
    // beyond every bound on its side; a value that is not a number lies in no bounded range.
    bool contains(double value) const;

    bool valid = false;
    int32_t low = 0;
    bool lowUnbounded = false;
    bool lowClosed = false;
    int32_t high = 0;
    bool highUnbounded = false;
    bool highClosed = false;
    double scale = 0.01;
};

} // namespace tml
