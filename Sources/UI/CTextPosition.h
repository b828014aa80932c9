#pragma once
// A caret or an end of a text selection in a text model (CTextWrapper). A position names its line
// only by the line's top: the model finds the line again at that y.
#include <cstdint>

namespace tml {

struct CTextPosition {
    // Positions whose y and x lie this close (2^-52) are the same.
    static constexpr double kSameTolerance = 0x1p-52;

    // Top of the line; -1: no position.
    double y = -1.0;
    // Index in the paragraph's text.
    int32_t index = 0;
    // x in the text box.
    double x = 0.0;
    // The x kept while moving up and down.
    double goalX = 0.0;

    // Same y, x and index; goalX does not count.
    bool isSameAs(const CTextPosition& other) const {
        const double dy = y - other.y;
        const double dx = x - other.x;
        return index == other.index && dy <= kSameTolerance && -dy <= kSameTolerance &&
               dx <= kSameTolerance && -dx <= kSameTolerance;
    }
};

} // namespace tml
