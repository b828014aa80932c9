#pragma once
// One channel of a view's value morphs: moves one attribute ("opacity", "width" or "height") from
// its current number to a new one over time, clocked by the window's render passes. A channel never
// started counts as finished.
#include "Core/CString.h"

namespace tml {

struct CViewValueMorph {
    CString attrName;
    // The value last applied.
    double value = 0.0;
    bool isFinished = true;
    // The numbers are percentages, applied as text with a trailing "%".
    bool isPercent = false;
    // The target text of the latest start ended in "%".
    bool isTargetPercent = false;
    double startValue = 0.0;
    double targetValue = 0.0;
    // Render-clock seconds of the start and the planned end.
    double startTime = 0.0;
    double endTime = 0.0;
};

} // namespace tml
