#pragma once
// One element of a parameter as the editor passes it around: up to four components, each a plain
// value (in the parameter's unit) or a normalised position 0 to 1, as the operation says.
// Components beyond the parameter's element size are 0; the text modes of a UI parameter use
// component 0 only.
namespace tml {

struct CUIParamValue {
    static constexpr int kComponents = 4;

    double& operator[](int component) { return values[component]; }
    double operator[](int component) const { return values[component]; }
    void clear() {
        for (double& value : values) value = 0.0;
    }

    double values[kComponents] = {0.0, 0.0, 0.0, 0.0};
};

} // namespace tml
