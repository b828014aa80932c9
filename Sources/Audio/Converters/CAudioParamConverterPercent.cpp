/*
 * Converts between stored fractions and percent figures: both parsing methods multiply the number
 * read by 0.01, and formatText multiplies by 100 on the way back.
 */
#include "Audio/Converters/CAudioParamConverterPercent.h"

namespace tml {

double CAudioParamConverterPercent::parseText(const CAudioParamInfo& info, int32_t component,
                                              const CString& text, bool* ok) const {
    bool parsed = false;
    const double percent = parseNumber(text, parsed);
    if (ok) *ok = parsed;
    return parsed ? clampToRange(info, component, percent * 0.01) : minimumOf(info, component);
}

double CAudioParamConverterPercent::parseDefinitionText(const CAudioParamInfo&, int32_t, const CString& text,
                                                        bool* ok) const {
    bool parsed = false;
    const double percent = parseNumber(text, parsed);
    if (ok) *ok = parsed;
    // Unlike parseText this ignores the range, so a text of 150 gives 1.5 even where the maximum
    // is 1.
    return parsed ? percent * 0.01 : 0.0;
}

CString CAudioParamConverterPercent::formatText(const CAudioParamInfo& info, int32_t component, double value,
                                                const CAudioParamData&, int32_t displayType) const {
    // A value of 0.256 becomes 25.6 before the decimals are applied.
    return CString::fromReal(displayable(info, component, value) * 100.0, displayType == 1 ? 0 : 1);
}

} // namespace tml
