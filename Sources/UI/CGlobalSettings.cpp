/*
 * Receives user preferences as attributes and keeps them in fields that the getters return.
 * describe() ties each attribute name to its handler, which converts the value and overwrites one
 * field. The handlers are independent, so attributes may arrive in any order. No handler raises an
 * event, so a reader sees a change only when it calls the getter again.
 */
#include "UI/CGlobalSettings.h"

#include "Core/ObjectClass.h"

#include <bit>
#include <cmath>

namespace tml {

namespace {

// The base of the wheel factor: the double one step below 0.025.
const double kWheelBase = std::bit_cast<double>(uint64_t(0x3F99999999999999));
// The base of the Shift-drag factor: the double nearest 20/3.
constexpr double kShiftBase = 20.0 / 3.0;

} // namespace

void CGlobalSettings::describe(CClassBinder<CGlobalSettings>& binder) {
    TML_BIND_ATTR(binder, "builtin-refresh", attrBuiltinRefresh);
    TML_BIND_ATTR(binder, "drag-precision", attrDragPrecision);
    TML_BIND_ATTR(binder, "mouse-wheel-precision", attrMouseWheelPrecision);
    TML_BIND_ATTR(binder, "oversampling-level", attrOversamplingLevel);
    TML_BIND_ATTR(binder, "radial-knob-mode", attrRadialKnobMode);
    TML_BIND_ATTR(binder, "shift-key-precision", attrShiftKeyPrecision);
    TML_BIND_ATTR(binder, "show-knob-labels", attrShowKnobLabels);
    TML_BIND_ATTR(binder, "show-virtual-keyboard", attrShowVirtualKeyboard);
    TML_BIND_ATTR(binder, "tablet-mode", attrTabletMode);
}

// The factors are computed with the logarithms and the exponential as written rather than as
// powers, whose last bits differ.

CErrorList* CGlobalSettings::attrDragPrecision(CAttrValue* value) {
    // An input outside 0..1 carries on along the same curve: -1 gives 0.05 / 0.02 = 2.5.
    m_dragPrecision = std::exp(std::log(0.02) * value->getReal() + std::log(0.05));
    return nullptr;
}

CErrorList* CGlobalSettings::attrMouseWheelPrecision(CAttrValue* value) {
    // Runs from 0.2 at setting 0 to about 0.005 at setting 1.
    m_mouseWheelPrecision = std::exp(std::log(kWheelBase) * value->getReal() + std::log(0.2));
    return nullptr;
}

CErrorList* CGlobalSettings::attrShiftKeyPrecision(CAttrValue* value) {
    // The base is above 1, so the reciprocal is what makes the factor fall as the setting rises:
    // 0.5 gives 1 / (1.5 x 2.582) = 0.258.
    m_shiftKeyPrecision = 1.0 / std::exp(std::log(kShiftBase) * value->getReal() + std::log(1.5));
    return nullptr;
}

CErrorList* CGlobalSettings::attrOversamplingLevel(CAttrValue* value) {
    // Stored as converted, with no range check.
    m_oversamplingLevel = value->getInt();
    return nullptr;
}

CErrorList* CGlobalSettings::attrBuiltinRefresh(CAttrValue* value) {
    m_builtinRefresh = value->getBool();
    return nullptr;
}

CErrorList* CGlobalSettings::attrRadialKnobMode(CAttrValue* value) {
    m_radialKnobMode = value->getBool();
    return nullptr;
}

CErrorList* CGlobalSettings::attrShowKnobLabels(CAttrValue* value) {
    m_showKnobLabels = value->getBool();
    return nullptr;
}

CErrorList* CGlobalSettings::attrShowVirtualKeyboard(CAttrValue* value) {
    m_showVirtualKeyboard = value->getBool();
    return nullptr;
}

CErrorList* CGlobalSettings::attrTabletMode(CAttrValue* value) {
    m_tabletMode = value->getBool();
    return nullptr;
}

} // namespace tml
