#pragma once
// The look of a view in one set of states: the names of the active states in name order joined by
// single blanks (empty with none), the colour state that selects the view's state colours and the
// range of the view's image set to draw. Visual states are compared by their key.
#include "Core/CString.h"

namespace tml {

struct CViewVisualState {
    CString key;
    CString colorState;
    CString imageSetRange;
};

} // namespace tml
