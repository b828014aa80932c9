/*
 * Translates between ratio texts and a single stored number, and maps that number to a normalised
 * position through its arc tangent. Both parsing methods share parseRatioText and differ in the
 * range clamp and in the value given on failure. Display picks the side of 1:1 from the stored
 * value.
 */
#include "Audio/Converters/CAudioParamConverterRatio.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/COwnedArray.h"

#include <cmath>

namespace tml {

bool parseRatioText(const CString& text, double* result) {
    COwnedArray<CString> parts;
    text.split(parts, ':', true);
    if (parts.count() < 1 || parts.count() > 2) return false;
    double numbers[2];
    for (int i = 0; i < parts.count(); ++i) {
        bool ok = false;
        numbers[i] = CAudioParamConverter::parseNumber(parts[i]->trim(), ok);
        if (!ok) return false;
    }
    // Checked before the division, where the first part is the divisor.
    if (numbers[0] == 0.0) return false;
    // Both 4 and 4:1 give 0.25, while 1:4 gives 4.
    double value = parts.count() == 1 ? 1.0 / numbers[0] : numbers[1] / numbers[0];
    // An exact 1:1 is not above 1.0 and so becomes 0.999, while 1:1.0005 becomes 1.001.
    if (std::fabs(value - 1.0) < 0.001) value = value > 1.0 ? 1.001 : 0.999;
    *result = value;
    return true;
}

CErrorList* CAudioParamConverterRatio::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    return readDecimals(
        1, "@tmlstr_CAudioParamConverterRatio_init_InvalidDecimals Invalid decimals %1 specified.",
        m_decimals);
}

double CAudioParamConverterRatio::parseText(const CAudioParamInfo& info, int32_t component,
                                            const CString& text, bool* ok) const {
    double value = 0.0;
    const bool parsed = parseRatioText(text, &value);
    if (ok) *ok = parsed;
    return parsed ? clampToRange(info, component, value) : minimumOf(info, component);
}

double CAudioParamConverterRatio::parseDefinitionText(const CAudioParamInfo&, int32_t, const CString& text,
                                                      bool* ok) const {
    double value = 0.0;
    const bool parsed = parseRatioText(text, &value);
    if (ok) *ok = parsed;
    return parsed ? value : 0.5;
}

CString CAudioParamConverterRatio::formatText(const CAudioParamInfo& info, int32_t component, double value,
                                              const CAudioParamData&, int32_t displayType) const {
    // 1000 / v has no value at 0; such a value, like one that is not finite, shows as the minimum.
    if (value == 0.0 || !std::isfinite(value)) value = minimumOf(info, component);
    // init refuses a count below 1, so the n - 1 used below does not go negative.
    const int n = displayType == 1 ? 1 : m_decimals;
    // The thresholds are compared as rounded doubles: a quotient beyond the 32-bit range is simply
    // large, never converted.
    const double q = roundHalfAway(1000.0 / value);
    // 0.999 gives 1001 and is written as R:1, whereas 1.001 gives 999 and is written as 1:R. At
    // 0.05 the quotient is 20000, so 20 is shown with one decimal less.
    if (q > 1000.0) {
        CString text = CString::fromReal(1.0 / value, q >= 10000.0 ? n - 1 : n);
        text.append(":1");
        return text;
    }
    // From about 9.95 on, the figure rounds to 10.0 or more and loses one decimal.
    const double s = roundHalfAway(10.0 * value);
    CString text("1:");
    text.append(CString::fromReal(value, s >= 100.0 ? n - 1 : n));
    return text;
}

double CAudioParamConverterRatio::fromNormalized(const CAudioParamInfo& info, int32_t component,
                                                 double x) const {
    const double a = std::atan(minimumOf(info, component));
    const double b = std::atan(maximumOf(info, component));
    // A minimum above the maximum works too, as b - a is then negative. For 0.999 to 0.05, x = 0.5
    // gives about 0.4435, near 2.25:1.
    return std::tan(a + x * (b - a));
}

double CAudioParamConverterRatio::toNormalized(const CAudioParamInfo& info, int32_t component,
                                               double value) const {
    const double a = std::atan(minimumOf(info, component));
    const double b = std::atan(maximumOf(info, component));
    return (std::atan(value) - a) / (b - a);
}

} // namespace tml
