#pragma once
// One paragraph of a text model (CTextWrapper): its text and, after layout, its wrapped lines.
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "UI/CTextLine.h"

namespace tml {

class CTextParagraph {
public:
    TML_POOL_OBJECT

    // The whole text of a separator paragraph: a horizontal rule as high as its image.
    static constexpr const char* kSeparatorText = "[IMG=is.button#HR:Action]";

    CTextParagraph() = default;
    CTextParagraph(const CTextParagraph&) = delete;
    CTextParagraph& operator=(const CTextParagraph&) = delete;

    bool isSeparator() const { return !isPlain && text == kSeparatorText; }

    // Palette colour names of the inline images, rebuilt by every layout of the paragraph.
    COwnedArray<CString> imageColorNames;
    // The sum of the heights of its lines.
    double height = 0.0;
    // The text was given with the unavailability prefix: the paragraph cannot be selected or
    // hovered.
    bool isDisabled = false;
    // The text is shown as it is, every bracket a character: a name a user typed, never markup.
    bool isPlain = false;
    COwnedArray<CTextLine> lines;
    double top = 0.0;
    // Without the unavailability prefix and the plain-text marker, cut to the model's longest
    // paragraph.
    CString text;
};

} // namespace tml
