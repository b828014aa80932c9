/*
 * Converts between values and positions along a range and keeps its two bounds current. Bounds
 * arrive on two paths, attribute values through setBound and the two registered parameters through
 * updateFromUIParams; both compare with the stored bounds first and send one event for a real
 * change. The mappings read the stored bounds at each call, so nothing has to be recomputed after
 * an update. They also depend on the curve settings that init reads.
 */
#include "UI/CMinMax.h"

#include "Core/ObjectClass.h"
#include "UI/CUIParam.h"

#include <cmath>

namespace tml {

namespace {

bool nearlyEqual(double a, double b) {
    // The tolerance is absolute, not scaled to the operands: 1e-17 and 2e-17 count as equal. A NaN
    // operand makes the test false.
    return std::fabs(a - b) <= CMinMax::kTolerance;
}

} // namespace

void CMinMax::describe(CClassBinder<CMinMax>& binder) {
    TML_BIND_ATTR(binder, "min", attrMin);
    TML_BIND_ATTR(binder, "max", attrMax);
}

CErrorList* CMinMax::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    isLog = getAttrBool(CString("is-log"));
    scalePower = getAttrReal(CString("scale-power"));
    if (!std::isfinite(scalePower)) scalePower = 0.0;
    return nullptr;
}

CErrorList* CMinMax::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    TML_CHECK_OWNER(notifyEvent(CString("min-max-ready"), false), fullName());
    return nullptr;
}

CErrorList* CMinMax::setBound(double& bound, CAttrValue* value) {
    double x = value ? value->getReal() : 0.0;
    // NaN and infinity do not compare equal even to themselves here, so setting the same one again
    // would send another event each time.
    if (!std::isfinite(x)) x = 0.0;
    if (nearlyEqual(x, bound)) return nullptr;
    bound = x;
    TML_CHECK_OWNER(notifyEvent(CString("min-max-update"), false), fullName());
    return nullptr;
}

CErrorList* CMinMax::attrMin(CAttrValue* value) {
    TML_CHECK_OWNER(setBound(min, value), fullName());
    return nullptr;
}

CErrorList* CMinMax::attrMax(CAttrValue* value) {
    TML_CHECK_OWNER(setBound(max, value), fullName());
    return nullptr;
}

// ---- Mappings ------------------------------------------------------------------------------------

double CMinMax::toNormalized(double value) const {
    return normalize(value, min, max, isLog, scalePower);
}

double CMinMax::normalize(double value, double min, double max, bool isLog, double scalePower) {
    // Keeps the divisions below from a divisor of 0: max - min, or the logarithm of a ratio of 1.
    if (nearlyEqual(max, min)) return 0.0;
    double n;
    if (isLog) {
        // Logarithms of bounds or values at or below 0 have no finite position.
        if (min <= kTolerance || max <= 0.0 || value <= 0.0) return 0.0;
        // For 20..20000, the value 200 gives log(10) / log(1000), a third of the way.
        n = (std::log(value) - std::log(min)) / std::log(max / min);
    } else {
        n = (value - min) / (max - min);
    }
    // The power bends the finished position: with 2, a position of 0.5 becomes 0.25. Negative
    // positions become 0 first, since std::pow of a negative base and a fractional exponent is
    // NaN.
    if (!nearlyEqual(scalePower, 1.0)) n = n < 0.0 ? 0.0 : std::pow(n, scalePower);
    return std::isfinite(n) ? n : 0.0;
}

// Undoes normalize in reverse order, first the power and then the scale: with power 2 on a linear
// 0..10, position 0.25 becomes 0.5 and then the value 5.
double CMinMax::fromNormalized(double position) const {
    if (nearlyEqual(max, min)) return min;
    if (isLog && (min <= kTolerance || max <= 0.0)) return min;
    double n = position;
    if (!nearlyEqual(scalePower, 1.0)) n = n < 0.0 ? 0.0 : std::pow(n, 1.0 / scalePower);
    const double value = isLog ? std::exp(n * std::log(max / min) + std::log(min)) : min + (max - min) * n;
    return std::isfinite(value) ? value : min;
}

// ---- Parameter sources ---------------------------------------------------------------------------

void CMinMax::performRegisterUIParam(CUIParam* param) {
    const CString& name = param->getAttrString(CString("name"));
    if (name == "ui-param-min")
        minSource = param;
    else if (name == "ui-param-max")
        maxSource = param;
}

void CMinMax::setSourceActive(CUIParam* param, bool active) {
    if (param == minSource)
        minSourceActive = active;
    else if (param == maxSource)
        maxSourceActive = active;
    else
        return;
    // The activation callbacks return nothing, so an error ends here in the log.
    if (CErrorList* error = updateFromUIParams()) CErrorList::logAndDelete(TML_PASS(error, fullName()));
}

void CMinMax::onUIParamActivated(CUIParam* param) {
    setSourceActive(param, true);
}

void CMinMax::onUIParamDeactivated(CUIParam* param) {
    setSourceActive(param, false);
}

CErrorList* CMinMax::updateParamState(CUIParam*, int32_t, int32_t) {
    TML_CHECK_OWNER(updateFromUIParams(), fullName());
    return nullptr;
}

CErrorList* CMinMax::updateFromUIParams() {
    // One source alone leaves the bounds to the attributes.
    if (!minSource || !maxSource) return nullptr;
    double newMin = 0.0;
    double newMax = 0.0;
    if (minSourceActive && maxSourceActive) {
        CUIParamValue value;
        newMin = minSource->getDisplayValue(minSource->getNormValue(value, 0, -1)[0], 0);
        newMax = maxSource->getDisplayValue(maxSource->getNormValue(value, 0, -1)[0], 0);
    }
    if (nearlyEqual(newMin, min) && nearlyEqual(newMax, max)) return nullptr;
    // Both bounds are stored before the single event, so its handlers do not see a new min beside
    // an old max.
    min = newMin;
    max = newMax;
    TML_CHECK_OWNER(notifyEvent(CString("min-max-update"), false), fullName());
    return nullptr;
}

} // namespace tml
