/*
 * Shows stored times divided by a scale and multiplies typed numbers by the same scale. init must
 * succeed before the other methods are used, because the scale starts at 0 and formatText divides
 * by it. The flags choose the normalisation curve and the number of decimals.
 */
#include "Audio/Converters/CAudioParamConverterTime.h"

#include <cmath>

namespace tml {

CErrorList* CAudioParamConverterTime::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    m_isLog = getAttrBool(CString("is-log"));
    m_scale = getAttrReal(CString("scale"));
    m_isExact = getAttrBool(CString("is-exact"));
    m_isPrecise = getAttrBool(CString("is-precise"));
    // An infinite scale would turn every text into infinity or, for 0, into no number at all.
    if (!(m_scale > 0.0) || !std::isfinite(m_scale))
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioParamConverterTime_init_InvalidScale Invalid scale %1 specified.",
                         CString::fromReal(m_scale, 4));
    return nullptr;
}

double CAudioParamConverterTime::parseText(const CAudioParamInfo& info, int32_t component,
                                           const CString& text, bool* ok) const {
    bool parsed = false;
    const double shown = parseNumber(text, parsed);
    if (ok) *ok = parsed;
    // With scale 0.001 a typed 250 becomes 0.25, and the clamp then works on the stored value, not
    // on the shown number.
    return parsed ? clampToRange(info, component, shown * m_scale) : minimumOf(info, component);
}

double CAudioParamConverterTime::parseDefinitionText(const CAudioParamInfo&, int32_t, const CString& text,
                                                     bool* ok) const {
    bool parsed = false;
    const double shown = parseNumber(text, parsed);
    if (ok) *ok = parsed;
    return parsed ? shown * m_scale : 0.0;
}

CString CAudioParamConverterTime::formatText(const CAudioParamInfo& info, int32_t component, double value,
                                             const CAudioParamData&, int32_t displayType) const {
    value = displayable(info, component, value);
    const double d = value / m_scale;
    // The limits below test the rounded magnitude, so 9.6 counts as 10 and already gets the
    // decimals of the next band. The sign plays no part.
    const double f = roundHalfAway(std::fabs(d));
    if (displayType == 1) {
        if (f < 10.0) return CString::fromReal(d, 1);
        if (f < 100.0) return CString::fromReal(d, 0);
        // With scale 0.001 a value of 2.5 gives d = 2500, which is shown as 2.5 followed by the
        // unit mark.
        CString text = CString::fromReal(value * 0.001 / m_scale, 1);
        text.appendUnit('*');
        return text;
    }
    const int p = m_isPrecise ? 1 : 0;
    // A d of 45.678 rounds to 46 and gets one decimal, or two with is-precise; is-exact skips the
    // size test and gives two or three.
    const int decimals = m_isExact || f < 10.0 ? p + 2 : f < 100.0 ? p + 1 : p;
    return CString::fromReal(d, decimals);
}

double CAudioParamConverterTime::fromNormalized(const CAudioParamInfo& info, int32_t component,
                                                double x) const {
    // is-log wins over is-exact for the curve; with both set, is-exact still fixes the decimals.
    if (m_isLog) return fromLogarithmic(info, component, x);
    if (m_isExact) return CAudioParamConverter::fromNormalized(info, component, x);
    return fromSquared(info, component, x);
}

double CAudioParamConverterTime::toNormalized(const CAudioParamInfo& info, int32_t component,
                                              double value) const {
    // The flags must be tested in the same order as in fromNormalized, or the two would stop being
    // inverses.
    if (m_isLog) return toLogarithmic(info, component, value);
    if (m_isExact) return CAudioParamConverter::toNormalized(info, component, value);
    return toSquared(info, component, value);
}

} // namespace tml
