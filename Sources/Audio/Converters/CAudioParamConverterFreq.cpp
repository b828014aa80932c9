/*
 * Turns frequencies into text and back, and maps them to control positions on a logarithmic curve.
 * Typed and definition texts share one parser for the kilohertz suffix and differ in clamping and
 * in the fallback. Display goes through one static formatter that picks unit and decimals by size.
 * It rounds, so a shown text may parse to a slightly different value: 1234 shows as 1.23k, which
 * reads as 1230.
 */
#include "Audio/Converters/CAudioParamConverterFreq.h"

namespace tml {

namespace {

CString withSuffix(CString text) {
    text.appendUnit('k');
    return text;
}

} // namespace

CString CAudioParamConverterFreq::formatFrequency(double v, int32_t displayType) {
    if (displayType == 3) return CString::fromReal(v, 2);
    if (displayType == 1) {
        // n counts rounded tenths of a hertz, so the format follows the rounded figure: 9999.96
        // gives n = 100000 and prints as 10k, not 10.0k.
        const double n = roundHalfAway(10.0 * v);
        if (n < 10000.0) return CString::fromReal(v, 0);
        return withSuffix(CString::fromReal(v / 1000.0, n < 100000.0 ? 1 : 0));
    }
    // Each test rounds as its branch would print, so no text gains a digit. 99.96 would become
    // 100.0, fails here and prints as 100; 999.6 fails the next test and prints as 1.00k.
    if (roundHalfAway(10.0 * v) < 1000.0) return CString::fromReal(v, 1);
    if (roundHalfAway(v) < 1000.0) return CString::fromReal(v, 0);
    return withSuffix(CString::fromReal(v / 1000.0, roundHalfAway(v / 10.0) < 1000.0 ? 2 : 1));
}

double CAudioParamConverterFreq::parseFrequency(const CString& text, bool& ok) {
    const int length = text.length();
    const unsigned last = length > 0 ? text.unitAt(length - 1) : 0;
    // "2.5k" gives 2.5 * 1000 = 2500. After a failed parse the product means nothing, so callers
    // check ok before using it.
    if (last == 'k' || last == 'K') return parseNumber(text.mid(0, length - 1), ok) * 1000.0;
    return parseNumber(text, ok);
}

double CAudioParamConverterFreq::parseText(const CAudioParamInfo& info, int32_t component,
                                           const CString& text, bool* ok) const {
    bool parsed = false;
    const double frequency = parseFrequency(text, parsed);
    if (ok) *ok = parsed;
    return parsed ? clampToRange(info, component, frequency) : minimumOf(info, component);
}

double CAudioParamConverterFreq::parseDefinitionText(const CAudioParamInfo&, int32_t, const CString& text,
                                                     bool* ok) const {
    bool parsed = false;
    const double frequency = parseFrequency(text, parsed);
    if (ok) *ok = parsed;
    return parsed ? frequency : 0.0;
}

CString CAudioParamConverterFreq::formatText(const CAudioParamInfo& info, int32_t component, double value,
                                             const CAudioParamData&, int32_t displayType) const {
    return formatFrequency(displayable(info, component, value), displayType);
}

double CAudioParamConverterFreq::fromNormalized(const CAudioParamInfo& info, int32_t component,
                                                double x) const {
    // Over a range of 20 to 20000, the middle position lands near 632, the geometric mean of the
    // two ends.
    return fromLogarithmic(info, component, x);
}

double CAudioParamConverterFreq::toNormalized(const CAudioParamInfo& info, int32_t component,
                                              double value) const {
    return toLogarithmic(info, component, value);
}

} // namespace tml
