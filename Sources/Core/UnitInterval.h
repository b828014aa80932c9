#pragma once
// Normalised positions and fractions.

namespace tml {

// The value clamped to [0, 1]; 0 for a value that is not a number.
inline double clampUnit(double value) {
    if (!(value > 0.0)) return 0.0;
    return value < 1.0 ? value : 1.0;
}

} // namespace tml
