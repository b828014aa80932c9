/*
 * Reads a bypass condition from its attributes and tests values against it. init fills the fields
 * that matches later compares with; a valid range takes precedence over the single value.
 */
#include "Audio/Process/CAudioProcessBypassStateDef.h"

#include <cmath>

namespace tml {

bool CAudioProcessBypassStateDef::matches(double x, const CAudioBypassRange& r, double v) {
    if (r.valid) return r.contains(x);
    // For a value of 1, 1.05 meets the condition and 1.2 does not.
    return std::fabs(x - v) <= kValueTolerance;
}

CErrorList* CAudioProcessBypassStateDef::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    id = getAttrInt(CString("id"));
    // Keeps the address of the attribute's text, not a copy, so that text must stay in place while
    // the path is in use.
    paramPath = &getAttrString(CString("param"));
    if (paramPath->isEmpty())
        return TML_ERROR(
            fullName(),
            "@tmlstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.");

    const CString& rangeText = getAttrString(CString("range"));
    // A non-empty range leaves value at its default, since the attribute is then not read.
    if (rangeText.isEmpty())
        value = getAttrReal(CString("value"));
    else if (!range.parse(rangeText))
        return TML_ERROR(
            fullName(),
            "@tmlstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value "
            "'%1' specified.",
            rangeText);

    const CString& andRangeText = getAttrString(CString("and-range"));
    if (andRangeText.isEmpty())
        andValue = getAttrReal(CString("and-value"));
    else if (!andRange.parse(andRangeText))
        return TML_ERROR(
            fullName(),
            "@tmlstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute "
            "value '%1' specified.",
            andRangeText);

    andParamPath = &getAttrString(CString("and-param"));
    isMultiband = getAttrBool(CString("is-multiband"));
    isInverted = getAttrBool(CString("is-inverted"));
    isGroup0 = getAttrBool(CString("is-group0"));
    isAndGroup0 = getAttrBool(CString("is-and-group0"));
    return nullptr;
}

} // namespace tml
