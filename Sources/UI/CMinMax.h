#pragma once
// A value range (class tag "ui:min-max"): one axis of a display, from min (position 0) to max
// (position 1), linear or logarithmic ("is-log") and bent by "scale-power" (1 for none; both read
// once at init). Rulers, meters and graphs name it by path, map values with toNormalized and
// fromNormalized, and redraw on "min-max-update" (sent when min or max changes); "min-max-ready"
// is sent once its children exist.
//
// The bounds come from the attributes "min" and "max" or, while a child UI parameter named
// "ui-param-min" and one named "ui-param-max" both exist, from the numbers their display texts
// show for their current values: 0..0 while either of them is unusable.
//
// Both mappings are total: a range of zero width, and a logarithmic range with a bound or a value
// at or below 0, map every value to 0 and every position to min; whatever else comes out not as a
// finite number does too. Values and positions outside the range are not clamped. Doubles compare
// equal within 2^-52.
//
// User-interface thread only; no lock.
#include "Core/CObject.h"
#include "UI/CUIParamUpdateHandler.h"

namespace tml {

class CMinMax : public CObject, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(CMinMax)

public:
    static constexpr double kTolerance = 2.220446049250313e-16;

    static void describe(CClassBinder<CMinMax>& binder);

    CMinMax() = default;

    [[nodiscard]] CErrorList* init() override;
    // The object's initChilds, then "min-max-ready".
    [[nodiscard]] CErrorList* initChilds() override;
    // "min" and "max": a new bound sends "min-max-update"; a text that is no number reads 0.
    [[nodiscard]] virtual CErrorList* attrMin(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMax(CAttrValue* value);

    void performRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    double toNormalized(double value) const;
    // The total mapping of value into the range min..max (as toNormalized), for owners of a range
    // of their own (the rulers' scales).
    static double normalize(double value, double min, double max, bool isLog, double scalePower);
    double fromNormalized(double position) const;

    bool isLog = false;
    bool minSourceActive = false;
    bool maxSourceActive = false;
    double min = 0.0;
    double max = 0.0;
    double scalePower = 0.0;
    CUIParam* minSource = nullptr;
    CUIParam* maxSource = nullptr;

private:
    // Sets a bound; "min-max-update" when it changed.
    [[nodiscard]] CErrorList* setBound(double& bound, CAttrValue* value);
    // Takes the bounds from the two sources when both exist; "min-max-update" when they changed.
    [[nodiscard]] CErrorList* updateFromUIParams();
    void setSourceActive(CUIParam* param, bool active);
};

} // namespace tml
