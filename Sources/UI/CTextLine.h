#pragma once
// One wrapped line of a text paragraph (CTextParagraph): its runs left to right and its place.
// previous and next chain the lines of the whole text across paragraphs; they are valid until the
// next layout of the text model (CTextWrapper::updateLayout).
#include "Core/CArray.h"
#include "UI/CTextRun.h"

#include <cstdint>

namespace tml {

class CTextLine {
public:
    TML_POOL_OBJECT

    CArray<CTextRun, 1> runs;
    // Including the text model's line height modifier.
    double height = 0.0;
    CTextLine* next = nullptr;
    // Index in the display text where the line starts.
    int32_t firstChar = 0;
    // Index of the line's paragraph.
    int32_t paragraph = 0;
    CTextLine* previous = nullptr;
    // x of the first run (by the alignment) and the line's top.
    double x = 0.0;
    double y = 0.0;
    // How far all runs move down; only an inline image taller than the line makes it non-zero.
    double contentShift = 0.0;
    double width = 0.0;
    // Extra advance after every space run of a justified line.
    double spaceExtra = 0.0;
};

} // namespace tml
