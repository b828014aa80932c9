/*
 * Provides arithmetic for parameter converters: it maps a component's value to and from a position
 * between its two bounds, on a linear, logarithmic or squared scale, and reads numbers from text.
 * The bounds come from the CAudioParamInfo the caller passes in. The scale functions do not clamp,
 * so a position outside 0 to 1 gives a value outside the bounds; parseClampedNumber does clamp.
 */
#include "Audio/CAudioParamConverter.h"

#include "Audio/CAudioParamInfo.h"

#include <cmath>

namespace tml {

CErrorList* CAudioParamConverter::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    m_label = getAttrString(CString("label"));
    m_isDiscrete = getAttrBool(CString("is-discrete"));
    return nullptr;
}

double CAudioParamConverter::minimumOf(const CAudioParamInfo& info, int32_t component) {
    return info.minimumValues[component];
}

double CAudioParamConverter::maximumOf(const CAudioParamInfo& info, int32_t component) {
    return info.maximumValues[component];
}

double CAudioParamConverter::parseNumber(const CString& text, bool& ok) {
    const double value = text.isWide() ? parseDecimal(text.chars16(), &ok) : parseDecimal(text.chars8(), &ok);
    // parseDecimal stops at a zero unit; one before the end of the text is a unit it did not read.
    for (int i = 0; ok && i < text.length(); ++i)
        if (text.unitAt(i) == 0) ok = false;
    return value;
}

double CAudioParamConverter::clampToRange(const CAudioParamInfo& info, int32_t component, double value) {
    const double a = minimumOf(info, component);
    const double b = maximumOf(info, component);
    // NaN fails both comparisons below and would otherwise be returned unchanged.
    if (std::isnan(value)) return a;
    // The bounds may run downwards: with a = 10 and b = 0, low is 0 and high is 10, so 12 gives
    // 10.
    const double low = a <= b ? a : b;
    const double high = a <= b ? b : a;
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

double CAudioParamConverter::parseClampedNumber(const CAudioParamInfo& info, int32_t component,
                                                const CString& text, bool* ok) {
    bool parsed = false;
    const double value = parseNumber(text, parsed);
    if (ok) *ok = parsed;
    // Unreadable text gives the minimum, which a valid entry can give too; only ok tells them
    // apart.
    return parsed ? clampToRange(info, component, value) : minimumOf(info, component);
}

double CAudioParamConverter::displayable(const CAudioParamInfo& info, int32_t component, double value) {
    return std::isfinite(value) ? value : minimumOf(info, component);
}

double CAudioParamConverter::fromNormalized(const CAudioParamInfo& info, int32_t component, double x) const {
    const double a = minimumOf(info, component);
    // From -20 to 20, x = 0.25 gives -20 + 0.25 * 40 = -10.
    return a + x * (maximumOf(info, component) - a);
}

double CAudioParamConverter::toNormalized(const CAudioParamInfo& info, int32_t component,
                                          double value) const {
    const double a = minimumOf(info, component);
    return (value - a) / (maximumOf(info, component) - a);
}

double CAudioParamConverter::fromLogarithmic(const CAudioParamInfo& info, int32_t component, double x) {
    const double a = minimumOf(info, component);
    // Equal steps of x multiply the value by equal factors, which needs bounds above zero: from 20
    // to 2000, x = 0.5 gives 200.
    return std::exp(std::log(a) + x * std::log(maximumOf(info, component) / a));
}

double CAudioParamConverter::toLogarithmic(const CAudioParamInfo& info, int32_t component, double value) {
    const double a = minimumOf(info, component);
    return std::log(value / a) / std::log(maximumOf(info, component) / a);
}

double CAudioParamConverter::fromSquared(const CAudioParamInfo& info, int32_t component, double x) {
    const double a = minimumOf(info, component);
    // Squaring gives finer steps near the minimum: from 0 to 100, x = 0.5 gives 25.
    return a + x * x * (maximumOf(info, component) - a);
}

double CAudioParamConverter::toSquared(const CAudioParamInfo& info, int32_t component, double value) {
    const double a = minimumOf(info, component);
    // fabs keeps the root real for a value beyond the minimum: from 0 to 100, both 25 and -25 give
    // 0.5.
    return std::sqrt(std::fabs((value - a) / (maximumOf(info, component) - a)));
}

CErrorList* CAudioParamConverter::readDecimals(int32_t lowest, const char* message, int32_t& decimals) {
    const CString name("decimals");
    decimals = getAttrInt(name);
    // The caller sets the lower limit and the message, which receives the attribute's text;
    // decimals keeps the refused number.
    if (decimals < lowest || decimals > 10) return TML_ERROR(fullName(), message, getAttrString(name));
    return nullptr;
}

} // namespace tml
