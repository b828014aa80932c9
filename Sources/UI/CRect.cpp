/*
 * Compares two rectangles value by value against a tolerance and prints one as text.
 */
#include "UI/CRect.h"

#include <cmath>

namespace tml {

bool CRect::isNear(const CRect& other, double tolerance) const {
    // A difference equal to the tolerance still counts as near; a NaN among the values gives
    // false.
    return std::fabs(x - other.x) <= tolerance && std::fabs(y - other.y) <= tolerance &&
           std::fabs(width - other.width) <= tolerance && std::fabs(height - other.height) <= tolerance;
}

CString CRect::toString() const {
    CString text("(");
    text.append(CString::fromReal(x, 2));
    text.append(" ");
    text.append(CString::fromReal(y, 2));
    text.append("; ");
    text.append(CString::fromReal(width, 2));
    text.append(" x ");
    text.append(CString::fromReal(height, 2));
    text.append(")");
    return text;
}

} // namespace tml
