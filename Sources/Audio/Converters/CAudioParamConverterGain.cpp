/*
 * Treats a gain as a linear factor but reads and shows it in decibels, with a logarithmic control
 * curve. Parsing takes exp(dB / kDecibelsPerNeper) and display takes the inverse,
 * kDecibelsPerNeper * log(value), so both must use the same constant. init reads the number of
 * decimals that formatting uses for display types other than 1 and 3.
 */
#include "Audio/Converters/CAudioParamConverterGain.h"

#include <cmath>

namespace tml {

CErrorList* CAudioParamConverterGain::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    return readDecimals(
        0, "@tmlstr_CAudioParamConverterGain_init_InvalidDecimals Invalid decimals %1 specified.",
        m_decimals);
}

double CAudioParamConverterGain::parseText(const CAudioParamInfo& info, int32_t component,
                                           const CString& text, bool* ok) const {
    bool parsed = false;
    const double decibels = parseNumber(text, parsed);
    if (ok) *ok = parsed;
    if (!parsed) return minimumOf(info, component);
    // The range is in linear factors, so the clamp follows the conversion: a typed 0 becomes the
    // factor 1 and is then limited.
    return clampToRange(info, component, std::exp(decibels / kDecibelsPerNeper));
}

double CAudioParamConverterGain::parseDefinitionText(const CAudioParamInfo&, int32_t, const CString& text,
                                                     bool* ok) const {
    bool parsed = false;
    const double decibels = parseNumber(text, parsed);
    if (ok) *ok = parsed;
    // The fallback 1.0 is the factor for 0 dB, which leaves a level unchanged.
    return parsed ? std::exp(decibels / kDecibelsPerNeper) : 1.0;
}

CString CAudioParamConverterGain::formatText(const CAudioParamInfo& info, int32_t component, double value,
                                             const CAudioParamData&, int32_t displayType) const {
    // The logarithm needs a positive finite number, and the negated test catches NaN too. A value
    // of 0 shows the minimum's decibels, so the minimum itself has to be above 0.
    if (!(value > 0.0) || !std::isfinite(value)) value = minimumOf(info, component);
    const int decimals = displayType == 3 ? 2 : displayType == 1 ? 0 : m_decimals;
    return CString::fromReal(kDecibelsPerNeper * std::log(value), decimals);
}

double CAudioParamConverterGain::fromNormalized(const CAudioParamInfo& info, int32_t component,
                                                double x) const {
    return fromLogarithmic(info, component, x);
}

double CAudioParamConverterGain::toNormalized(const CAudioParamInfo& info, int32_t component,
                                              double value) const {
    return toLogarithmic(info, component, value);
}

} // namespace tml
