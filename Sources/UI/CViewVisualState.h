#pragma once
// The look of a view in one set of states. Its key lists the active states' names, sorted and
// separated by one blank (empty when no state is active); with it come the colour state that picks
// the view's state colours and the range of its image set to draw. Two visual states are equal
// when their keys are.
#include "Core/CString.h"

namespace tml {

struct CViewVisualState {
    CString key;
    CString colorState;
    CString imageSetRange;
};

} // namespace tml
