/*
 * Converts octave bandwidths between text, value and control position, leaving the clamping and
 * the squared curve to the base class's helpers.
 */
#include "Audio/Converters/CAudioParamConverterBW.h"

namespace tml {

double CAudioParamConverterBW::parseText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                         bool* ok) const {
    return parseClampedNumber(info, component, text, ok);
}

double CAudioParamConverterBW::parseDefinitionText(const CAudioParamInfo&, int32_t, const CString& text,
                                                   bool* ok) const {
    bool parsed = false;
    const double octaves = parseNumber(text, parsed);
    // The returned number alone cannot show a failure, since 0.001 can also be typed; only ok
    // tells the two apart.
    if (ok) *ok = parsed;
    return parsed ? octaves : 0.001;
}

CString CAudioParamConverterBW::formatText(const CAudioParamInfo& info, int32_t component, double value,
                                           const CAudioParamData&, int32_t displayType) const {
    // A bandwidth of 0.3333 shows as 0.333 for display type 3 and as 0.33 for the others.
    return CString::fromReal(displayable(info, component, value), displayType == 3 ? 3 : 2);
}

double CAudioParamConverterBW::fromNormalized(const CAudioParamInfo& info, int32_t component,
                                              double x) const {
    // Has to stay the inverse of the curve in toNormalized; changing one side alone would make a
    // control move when its value is read back.
    return fromSquared(info, component, x);
}

double CAudioParamConverterBW::toNormalized(const CAudioParamInfo& info, int32_t component,
                                            double value) const {
    return toSquared(info, component, value);
}

} // namespace tml
