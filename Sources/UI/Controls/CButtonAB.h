#pragma once
// The A/B switch (class tag "ui:button-ab"): a button that swaps the plug-in's current state (A or
// B) with the other one held beside it. Each release flips the live side, writes it to the UI
// parameter "ui-param-ab-state" (0.0 for A, 1.0 for B) and runs "on-ab" on "ui.plugin-control",
// which asks the audio side for the exchange. A value that comes from the parameter (|v| >= 0.5 is
// B) moves only the display.
//
// The live side shows in three places: the view state "b-state" on the switch and on the copy
// button that "copy-button-path" names (applied again when that button reports "view-ready", so
// it may come after the switch), and the bold letter of the children ".labels.a" and ".labels.b".
// While the switch is held its ".labels" view moves with the pressed picture (inner border "LT1",
// else "BR1").
//
// Init fails without "ui.plugin-control", initChilds without the three label views.
// User-interface thread only.
#include "Core/CTarget.h"
#include "UI/Controls/CButton.h"

#include <cstdint>

namespace tml {

class CPluginControl;

class CButtonAB : public CButton {
    TML_OBJECT_CLASS(CButtonAB)

public:
    CButtonAB() = default;
    ~CButtonAB() override = default;

    // Binds "copy-button-ready".
    static void describe(CClassBinder<CButtonAB>& binder);

    // The button's init; the A/B parameter, the copy button and the plug-in control.
    [[nodiscard]] CErrorList* init() override;
    // The view's; then the label views and the current look.
    [[nodiscard]] CErrorList* initChilds() override;
    // Flips the live side and asks for the exchange, then the button's release.
    [[nodiscard]] CErrorList* onMouseRelease(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onPushedChanged(bool held) override;
    // The copy button exists now: shows the live side on it.
    [[nodiscard]] virtual CErrorList* onCopyButtonReady();
    [[nodiscard]] CErrorList* updateNamedParamState(const CUIParamUpdate& update) override;

    // A new live side (stored and, with notify, written to the parameter and exchanged), then the
    // look of the live side, also when it did not change.
    [[nodiscard]] CErrorList* setABState(bool stateA, bool notify);

    CTarget<CButton*> copyButton;
    bool isStateA = true;
    // Children, not owned.
    CView* labelsView = nullptr;
    CView* labelA = nullptr;
    CView* labelB = nullptr;
    // Not owned.
    CPluginControl* pluginControl = nullptr;
    int32_t abStateParamId = -1;
};

} // namespace tml
