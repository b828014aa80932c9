#pragma once
// The user-interface scale row (class tag "ui:selector-scale"): buttons titled with percentages
// ("80%", "100%", "125%"). The active button is the one whose factor lies nearest "scale" (the first
// of equally near ones; none at 999 or more away); a click on another button stores its factor with
// four decimals ("1.2500") in the shared attribute named by "shared-attribute". A new scale takes
// effect when the library is next loaded: the framework reads the stored scale at start-up only.
// Nothing is stored without a change of the active button by the user, nor when no button ends up
// active.
//
// User-interface thread only.
#include "Core/CSharedAttribute.h"
#include "Core/CTarget.h"
#include "UI/Controls/CSelector.h"

namespace tml {

class CSelectorScale : public CSelector {
    TML_OBJECT_CLASS(CSelectorScale)

public:
    CSelectorScale() = default;
    ~CSelectorScale() override;

    // "scale".
    static void describe(CClassBinder<CSelectorScale>& binder);

    // The row, the shared attribute bound, the active button from "scale".
    [[nodiscard]] CErrorList* initChilds() override;
    [[nodiscard]] CErrorList* setActiveButton(int32_t index, bool notify) override;
    [[nodiscard]] virtual CErrorList* attrScale(CAttrValue* value);

    // Makes the button nearest scale active, without notice.
    [[nodiscard]] CErrorList* selectScale(double scale);

    // The factor a title stands for: every "%" removed, the rest read as an optional leading "-",
    // digits and optionally "." or "," with more digits (anything else, a blank included, reads 0),
    // divided by 100.
    static double titleFactor(const CString& title);

    CTarget<CSharedAttribute*> sharedAttribute;
};

} // namespace tml
