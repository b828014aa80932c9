#pragma once
// The editor's user preferences (class tag "ui:global-settings", the object "ui.global-settings"
// of the editor's tree). They set how precise drags, wheel steps and Shift-drags are; whether the
// pointer may be hidden and warped (not in tablet mode); whether knobs show labels and turn with
// the pointer's angle; whether text fields bring up the virtual keyboard; and whether the main
// window renders on the host's idle calls.
//
// The description links its attributes to per-user shared attributes (Gfx/Descriptions/UI/
// Settings.xml); each handler stores the value, the three precisions (set between 0 and 1 by the
// user) as the factors that controls multiply their movements by, falling as the setting rises:
//   drag        0.05 x 0.02^x        (x = 0: 0.05, 0.5: 0.0070711, 0.8: 0.0021867, 1: 0.001)
//   wheel       0.2 x a^x, a just below 0.025 (0.5: 0.0316228)
//   Shift-drag  1 / (1.5 x (20/3)^x)  (0: 2/3, 1: 0.1)
// Values outside 0..1 are not clamped; a value that does not convert counts as 0 (false for the
// switches). Controls read the fields through a reference to the object; no handler fails.
#include "Core/CObject.h"

namespace tml {

class CGlobalSettings : public CObject {
    TML_OBJECT_CLASS(CGlobalSettings)

public:
    CGlobalSettings() = default;

    [[nodiscard]] virtual CErrorList* attrBuiltinRefresh(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrDragPrecision(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMouseWheelPrecision(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrOversamplingLevel(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrRadialKnobMode(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrShiftKeyPrecision(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrShowKnobLabels(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrShowVirtualKeyboard(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrTabletMode(CAttrValue* value);

    // Binds the nine attributes (the class of the "ui:global-settings" row).
    static void describe(CClassBinder<CGlobalSettings>& binder);

    // The factors are 0 until their attribute is set.
    double dragPrecision() const { return m_dragPrecision; }
    bool builtinRefresh() const { return m_builtinRefresh; }
    bool radialKnobMode() const { return m_radialKnobMode; }
    bool showKnobLabels() const { return m_showKnobLabels; }
    bool showVirtualKeyboard() const { return m_showVirtualKeyboard; }
    bool tabletMode() const { return m_tabletMode; }
    double mouseWheelPrecision() const { return m_mouseWheelPrecision; }
    // Read by nothing; kept as the description sets it.
    int32_t oversamplingLevel() const { return m_oversamplingLevel; }
    double shiftKeyPrecision() const { return m_shiftKeyPrecision; }

private:
    double m_dragPrecision = 0.0;
    bool m_builtinRefresh = false;
    bool m_radialKnobMode = false;
    bool m_showKnobLabels = true;
    bool m_showVirtualKeyboard = true;
    bool m_tabletMode = false;
    double m_mouseWheelPrecision = 0.0;
    int32_t m_oversamplingLevel = 0;
    double m_shiftKeyPrecision = 0.0;
};

} // namespace tml
