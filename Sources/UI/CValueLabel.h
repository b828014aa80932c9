#pragma once
// One label of a ruler's scale: its pixel position along the ruler and its text.
#include "Core/CString.h"

namespace tml {

struct CValueLabel {
    double position = 0.0;
    CString text;
};

} // namespace tml
