#pragma once
// One element of a parameter as the editor passes it around: up to four components, each a plain
// value (in the parameter's unit) or a normalised position 0 to 1, as the operation says.
// Components beyond the parameter's element size are 0; the text modes of a UI parameter use
// component 0 only.
#include <cmath>

namespace tml {

struct CUIParamValue {
    static constexpr int kComponents = 4;

    double& operator[](int component) { return values[component]; }
    double operator[](int component) const { return values[component]; }
    // A value whose first component is *x rounded half away from zero (the sum with 0.5 taken in
    // double precision, so the largest double below 0.5 gives 1) and whose others are 0. Values of
    // magnitude 2^52 or more are integers already and come back unchanged (adding 0.5 to an odd one
    // would round it up to the next even integer).
    static CUIParamValue rounded(const double* x) {
        constexpr double kAllIntegers = 4503599627370496.0; // 2^52
        CUIParamValue out;
        if (!(std::fabs(*x) < kAllIntegers))
            out[0] = *x;
        else
            out[0] = *x < 0.0 ? -std::floor(0.5 - *x) : std::floor(*x + 0.5);
        return out;
    }
    void clear() {
        for (double& value : values) value = 0.0;
    }

    double values[kComponents] = {0.0, 0.0, 0.0, 0.0};
};

} // namespace tml
