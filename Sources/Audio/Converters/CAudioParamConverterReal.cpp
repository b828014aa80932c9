/*
 * Parses and shows plain numbers without any scaling. The decimals read by init affect only the
 * display; parsed numbers are not rounded to them.
 */
#include "Audio/Converters/CAudioParamConverterReal.h"

namespace tml {

CErrorList* CAudioParamConverterReal::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    return readDecimals(
        0, "@tmlstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.",
        m_decimals);
}

double CAudioParamConverterReal::parseText(const CAudioParamInfo& info, int32_t component,
                                           const CString& text, bool* ok) const {
    // The shared helper does both the parsing and the clamping, and reports through ok.
    return parseClampedNumber(info, component, text, ok);
}

double CAudioParamConverterReal::parseDefinitionText(const CAudioParamInfo&, int32_t, const CString& text,
                                                     bool* ok) const {
    bool parsed = false;
    const double value = parseNumber(text, parsed);
    if (ok) *ok = parsed;
    // No clamp is applied, so a definition may give a number outside the range.
    return parsed ? value : 0.0;
}

CString CAudioParamConverterReal::formatText(const CAudioParamInfo& info, int32_t component, double value,
                                             const CAudioParamData&, int32_t displayType) const {
    // With 3 decimals set, display type 1 still asks for none.
    return CString::fromReal(displayable(info, component, value), displayType == 1 ? 0 : m_decimals);
}

} // namespace tml
