#pragma once
// The control-event layer of every view: the input events the window layer delivers to a view
// (pointer, wheel, extra buttons, keys, focus) and four routing flags the window layer reads.
//
// "blur", "focus", "key-press", "key-release", "mouse-top-exit", "mouse-wheel",
// "mouse-xbutton-press" and "mouse-xbutton-release" do nothing here; controls override them. The
// pointer handlers run the commands bound to their event's name (press, release and move with the
// event's arguments, cancel, enter and exit without); entering then sets the state "hover" and
// leaving unsets it. The four flags are read at init, all false unless the view's attributes set
// them; only "is-click-through" follows later changes of its attribute.
#include "UI/CViewBaseState.h"

namespace tml {

class CViewBaseCtlEvents : public CViewBaseState {
    TML_OBJECT_CLASS(CViewBaseCtlEvents)

public:
    CViewBaseCtlEvents() = default;
    ~CViewBaseCtlEvents() override = default;

    // Runs CViewBaseState::init, then reads the four flags.
    [[nodiscard]] CErrorList* init() override;

    [[nodiscard]] virtual CErrorList* attrIsClickThrough(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* onBlur();
    [[nodiscard]] virtual CErrorList* onFocus(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onKeyPress(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onKeyRelease(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onMouseCancel();
    [[nodiscard]] virtual CErrorList* onMouseCancelR();
    [[nodiscard]] virtual CErrorList* onMouseEnter();
    [[nodiscard]] virtual CErrorList* onMouseExit();
    [[nodiscard]] virtual CErrorList* onMouseTopExit();
    [[nodiscard]] virtual CErrorList* onMouseMove(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onMousePress(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onMousePressR(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onMouseRelease(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onMouseReleaseR(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onMouseWheel(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onMouseXButtonPress(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onMouseXButtonRelease(CAttrMap* arguments);

    // Binds "is-click-through" and the input events.
    static void describe(CClassBinder<CViewBaseCtlEvents>& binder);

    // A press that lands on the view goes to the nearest view on its parent chain that is not
    // click-through.
    bool isClickThrough = true;
    // The view can take the keyboard focus.
    bool isFocusable = false;
    // A press makes the view take every pointer event until the release ...
    bool isIntercepting = false;
    // ... except those over the view itself or its descendants.
    bool isInterceptingAllowChilds = false;
};

} // namespace tml
