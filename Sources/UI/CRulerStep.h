#pragma once
// One entry of a ruler's stepping: the minor and the major step it chooses.
namespace tml {

struct CRulerStep {
    double minor = 0.0;
    double major = 0.0;
};

} // namespace tml
