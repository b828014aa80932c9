// CViewBasePlacement: the four-sided border texts of the placement attributes and the picture
// view's crop.
#include "UI/CViewBasePlacement.h"

#include "Core/Application.h"
#include "Core/Log.h"

namespace tml {

namespace bordertext {

// The four sides of an item, in the order of the out-parameters.
enum Side { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };

// The side a flag letter names, 0 for any other unit.
int sideOf(unsigned unit) {
    switch (unit) {
    case 'l':
    case 'L':
        return kLeft;
    case 't':
    case 'T':
        return kTop;
    case 'r':
    case 'R':
        return kRight;
    case 'b':
    case 'B':
        return kBottom;
    default:
        return 0;
    }
}

bool isNumberUnit(unsigned unit) {
    return unit == '-' || unit == '.' || (unit >= '0' && unit <= '9');
}

void logInvalid(const CObject* view, const CString& text) {
    const CString text8 = text.narrowed();
    if (view && !view->fullName().isEmpty())
        logLine("Invalid border syntax: '%s' (2) // %s", text8.chars8(),
                view->fullName().narrowed().chars8());
    else
        logLine("Invalid border syntax: '%s' (2)", text8.chars8());
}

} // namespace bordertext

void CViewBasePlacement::parseBorder(const CObject* view, const CString& text, double& left, double& top,
                                     double& right, double& bottom, bool round, bool scale) {
    using namespace bordertext;
    left = top = right = bottom = 0.0;
    double* const sides[] = {&left, &top, &right, &bottom};

    const int length = text.length();
    int position = 0;
    while (position < length) {
        // Blanks separate items; tabs and other units belong to them.
        if (text.unitAt(position) == ' ') {
            ++position;
            continue;
        }
        int end = position;
        while (end < length && text.unitAt(end) != ' ') ++end;

        int mask = 0;
        bool add = false;
        int i = position;
        for (; i < end; ++i) {
            const unsigned unit = text.unitAt(i);
            if (unit == '*') {
                add = true;
            } else if (const int side = sideOf(unit)) {
                mask |= side;
            } else {
                break;
            }
        }
        if (i == end) { // flags alone
            position = end;
            continue;
        }
        if (text.unitAt(i) == '+') ++i;
        for (int k = i; k < end; ++k) {
            if (!isNumberUnit(text.unitAt(k))) {
                logInvalid(view, text);
                return;
            }
        }

        // An optional '-' first, digits, then optionally '.' and digits; anything else counts as 0.
        const CString number = text.mid(i, end - i);
        bool ok = false;
        double value =
            number.isWide() ? parseDecimal(number.chars16(), &ok) : parseDecimal(number.chars8(), &ok);
        if (!ok) value = 0.0;
        if (scale) value *= uiScale;
        if (round) value = roundHalfAway(value);

        if (mask == 0) mask = kLeft | kTop | kRight | kBottom;
        for (int s = 0; s < 4; ++s) {
            if (!(mask & (1 << s))) continue;
            *sides[s] = add ? *sides[s] + value : value;
        }
        position = end;
    }
}

} // namespace tml
