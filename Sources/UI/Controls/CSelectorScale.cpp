/*
 * Maps a scale factor to the button with the nearest percentage title, and a clicked button back
 * to a factor. Both directions go through titleFactor, so the titles are the sole table of
 * available scales. initChilds and attrScale lead to selectScale, which sets "active-button";
 * setActiveButton writes the factor of a newly chosen button to the shared attribute.
 */
#include "UI/Controls/CSelectorScale.h"

#include "Core/ObjectClass.h"

#include <cmath>

namespace tml {

void CSelectorScale::describe(CClassBinder<CSelectorScale>& binder) {
    TML_BIND_ATTR(binder, "scale", attrScale);
}

CSelectorScale::~CSelectorScale() {
    sharedAttribute.reset();
}

double CSelectorScale::titleFactor(const CString& title) {
    CString text;
    for (int i = 0; i < title.length(); ++i)
        if (title.unitAt(i) != '%') text.appendUnit(title.unitAt(i));
    int i = 0;
    const bool negative = text.length() > 0 && text.unitAt(0) == '-';
    if (negative) ++i;
    // Unsigned, so that an absurdly long run of digits wraps instead of overflowing; the fraction
    // keeps its first 18 digits, whose power of ten still fits.
    uint64_t whole = 0;
    // The fraction is gathered as an integer over a power of ten: "12.5%" gives whole 12,
    // numerator 5, denominator 10, so 12.5 and finally 0.125. An empty title passes the loop
    // untouched and gives 0.
    uint64_t numerator = 0;
    uint64_t denominator = 1;
    bool fraction = false;
    for (; i < text.length(); ++i) {
        const unsigned unit = text.unitAt(i);
        if (unit >= '0' && unit <= '9') {
            if (!fraction) {
                whole = whole * 10 + (unit - '0');
            } else if (denominator < 1000000000000000000ull) {
                numerator = numerator * 10 + (unit - '0');
                denominator *= 10;
            }
        } else if ((unit == '.' || unit == ',') && !fraction) {
            fraction = true;
        } else {
            // A second separator ends here too, so "1.2.5" reads 0 and not 1.2.
            return 0.0;
        }
    }
    double number = double(whole) + double(numerator) / double(denominator);
    if (negative) number = -number;
    return number / 100.0;
}

CErrorList* CSelectorScale::initChilds() {
    TML_CHECK_OWNER(CSelector::initChilds(), fullName());
    sharedAttribute.init(this, CString(), CString(), nullptr, CString("shared-attribute"));
    TML_CHECK_OWNER(selectScale(getAttrReal(CString("scale"))), fullName());
    return nullptr;
}

CErrorList* CSelectorScale::selectScale(double scale) {
    int32_t index = -1;
    double best = 999.0;
    for (int32_t i = 0; i < buttons.count(); ++i) {
        const double distance = std::fabs(titleFactor(buttons[i]->getAttrString(CString("title"))) - scale);
        // The strict comparison keeps the first of two equal distances. With titles "100%" and
        // "125%", scale 1.1 gives about 0.10 and 0.15, so index 0. A NaN scale makes each
        // comparison false and leaves -1, no button.
        if (best > distance) {
            index = i;
            best = distance;
        }
    }
    TML_CHECK_OWNER(setAttrInt(CString("active-button"), index, true), fullName());
    return nullptr;
}

CErrorList* CSelectorScale::attrScale(CAttrValue* value) {
    TML_CHECK_OWNER(selectScale(value ? value->getReal() : 0.0), fullName());
    return nullptr;
}

CErrorList* CSelectorScale::setActiveButton(int32_t index, bool notify) {
    // Remembered because the base call may move activeButton; an unchanged index must not be
    // stored again.
    const int32_t before = activeButton;
    TML_CHECK_OWNER(CSelector::setActiveButton(index, notify), fullName());
    // Only the user's choice of another button is stored, and only while a button stands for it.
    if (activeButton == before || !notify || activeButton < 0) return nullptr;
    if (CSharedAttribute* shared = sharedAttribute.resolve()) {
        const double factor = titleFactor(buttons[activeButton]->getAttrString(CString("title")));
        TML_CHECK_OWNER(shared->storeValue(CString::fromReal(factor, 4)), fullName());
    }
    return nullptr;
}

} // namespace tml
