#pragma once
// The state layer of every view: named states ("hover", "pushed", "active" ...) that change a
// group of the view's attributes through the state definitions ("ui:view-state" children), the
// cross-fade between the view's looks and the value morphs of "opacity", "width" and "height", and
// the commands ("ui:view-command" children) bound to the view's event names.
//
// Its events are "set-state" and "unset-state" (the argument "state": blank-separated names) and
// "timer"; their handlers succeed doing nothing until the states are built. refreshLayout is
// declared here without a body, so that the layers below CView are never made on their own.
#include "Core/CArray.h"
#include "Core/CAttrMap.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "UI/CViewBasePlacement.h"
#include "UI/CViewValueMorph.h"
#include "UI/CViewVisualState.h"

namespace tml {

class CViewCommand;
class CViewState;

class CViewBaseState : public CViewBasePlacement {
    TML_OBJECT_CLASS(CViewBaseState)

public:
    CViewBaseState() = default;
    ~CViewBaseState() override = default;

    // Runs CViewBasePlacement::init.
    [[nodiscard]] CErrorList* init() override;
    // Runs CObject::initChilds.
    [[nodiscard]] CErrorList* initChilds() override;

    // Runs the window's layout pass from the view's area (CView's).
    [[nodiscard]] virtual CErrorList* refreshLayout() = 0;
    [[nodiscard]] virtual CErrorList* onSetState(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onTimer();
    [[nodiscard]] virtual CErrorList* onUnsetState(CAttrMap* arguments);

    // Binds "set-state", "timer" and "unset-state".
    static void describe(CClassBinder<CViewBaseState>& binder);

    // The commands bound to each event name, in the order bound, each once; not owned (they are
    // the view's children).
    CMap<CString, CArray<CViewCommand*>> eventCommands;
    // The names of the active states (the value is always true), in name order.
    CMap<CString, bool> activeStates;
    // "color-state" and "image-set-range" as init read them.
    CString initColorState;
    CString initImageSetRange;
    // For each attribute a registered definition sets, the view's own value when the definition
    // was registered.
    CAttrMap baseStateAttrs;
    // A cross-fade between two looks runs; a value morph runs.
    bool isVisualMorphing = false;
    bool isValueMorphing = false;
    // The look at rest, the weight 0..1 of the look faded to, that look and the one last asked for.
    CViewVisualState fromVisual;
    double morphBlend = 0.0;
    CViewVisualState toVisual;
    CViewVisualState nextVisual;
    // Cross-fade duration of the latest request, and the render-clock span of the running one.
    double visualMorphDuration = 0.0;
    double visualMorphStart = 0.0;
    double visualMorphEnd = 0.0;
    CViewValueMorph opacityMorph;
    CViewValueMorph widthMorph;
    CViewValueMorph heightMorph;
    // The registered state definitions by state name; not owned.
    CMap<CString, CViewState*> stateDefs;
};

} // namespace tml
