#pragma once
// One undo step of a text model (CTextWrapper): the caret and a copy of every paragraph text.
#include "Core/COwnedArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CTextWrapperSnapshot {
public:
    TML_POOL_OBJECT

    CTextWrapperSnapshot() = default;
    CTextWrapperSnapshot(const CTextWrapperSnapshot&) = delete;
    CTextWrapperSnapshot& operator=(const CTextWrapperSnapshot&) = delete;

    double caretY = -1.0;
    int32_t caretIndex = 0;
    double caretX = 0.0;
    double caretGoalX = 0.0;
    // How many lines of the whole text come before the caret's line; -1 if there is none.
    int32_t lineNumber = -1;
    COwnedArray<CString> texts;
};

} // namespace tml
