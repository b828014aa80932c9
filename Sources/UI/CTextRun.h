#pragma once
// One glyph or inline image of a laid-out text line (CTextLine). The image belongs to a font or an
// image set; the run only points at it.
#include <cstdint>

namespace tml {

class CImage;

struct CTextRun {
    // 0 the text colour, 1 colour 1, 2 colour 2.
    int32_t colour = 0;
    // The glyph of the character, or the inline image.
    const CImage* image = nullptr;
    // Index into the paragraph's imageColorNames; -1: the image is drawn in the run's colour.
    int32_t colorNameIndex = -1;
    double advance = 0.0;
    // True for a character glyph, false for an inline image.
    bool isGlyph = false;
    // The glyph of a space (code 32).
    bool isSpace = false;
    // Where the character (or an image tag's opening "[") stands in the display text.
    int32_t charIndex = 0;
    // Offset from the line's top before the line's content shift: the baseline for ordinary
    // glyphs, half the cap height above it for superscripts, the image's top for images.
    double y = 0.0;
};

} // namespace tml
