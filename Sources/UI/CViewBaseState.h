#pragma once
// The state layer of every view: named states ("hover", "pushed", "active" ...) that change a
// group of the view's attributes through the state definitions ("ui:view-state" children), the
// cross-fade between the view's looks and the value morphs of "opacity", "width" and "height", and
// the commands ("ui:view-command" children) bound to the view's event names.
//
// Its events are "set-state" and "unset-state" (the argument "state": blank-separated names) and
// "timer" (a step of the running morphs on each render pass of the window). refreshLayout is
// declared here without a body, so that the layers below CView are never made on their own.
//
// States change the view only after its initChilds: names set earlier just enter the active set.
// Each change recomputes the governed attributes from the base values and the active states'
// definitions (in name order; "color-state" texts are joined, a leading '/' starts afresh) and
// hands "opacity", "width" and "height" to the value morphs, "color-state" and "image-set-range" to
// the cross-fade, and sets every other one at once. As long as a morph or fade runs, the view
// follows its window's "render" event (the root view's "window"); when all have settled it runs
// the commands bound to "state-ready".
//
// The commands of an event run in the order bound. An action may destroy or unbind commands of the
// same list, or rebuild the view's children: the loop works on a copy of the list whose entries the
// commands clear when they are detached or destroyed, runs only those still live and bound, stops
// when the event has no commands left, and a command destroyed by its own action does nothing more.
//
// Implemented in CViewBaseState.cpp (states, definitions, applying), CViewBaseStateMorph.cpp
// (morphing) and CViewBaseStateCommands.cpp (commands).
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

    // ---- States and definitions ---------------------------------------------------------------

    // Make the blank-separated names active, or inactive, and apply (atOnce: without morphing).
    // An empty text does nothing; unsetting applies even when no name was active.
    [[nodiscard]] CErrorList* setStates(const CString& names, bool atOnce);
    [[nodiscard]] CErrorList* unsetStates(const CString& names, bool atOnce);
    // The whole text as one name: unset when active, else set (names with blanks always set).
    [[nodiscard]] CErrorList* toggleStates(const CString& names, bool atOnce);
    // Registers a definition under its name (replacing one registered before) and takes the view's
    // current values of the attributes it sets as their base values.
    [[nodiscard]] CErrorList* registerViewState(const CString& stateName, CViewState* definition);
    // Forgets the definition of that name; the name stays active and the base values stay.
    void removeViewState(const CString& stateName);
    // Reads a definition into out: "duration" and "morph-duration" as reals, and each name of its
    // "state-attrs" with the definition's text of that attribute, type detected. Fails on an empty
    // "state-attrs" and on a reserved name in it.
    [[nodiscard]] CErrorList* addViewState(CObject* definition, CAttrMap& out);
    // Recomputes and hands on the governed attributes; does nothing before initChilds.
    [[nodiscard]] CErrorList* applyStates(bool atOnce);

    // ---- Commands -----------------------------------------------------------------------------

    // Binds a command to an event name (once), or unbinds it; an event left without commands loses
    // its entry.
    void addCommand(const CString& eventName, CViewCommand* command);
    void removeCommand(const CString& eventName, CViewCommand* command);
    // Runs the commands bound to the event name with the triggering event's arguments (or none).
    [[nodiscard]] CErrorList* runCommand(const CString& eventName, CAttrMap* arguments);

    // ---- Morphing -----------------------------------------------------------------------------

    // Starts moving one channel's attribute from its current number to the target text's.
    [[nodiscard]] CErrorList* startValueMorph(CViewValueMorph& channel, const CString& attrName,
                                              const CString& target, double duration);
    // Steps the three channels; isValueMorphing tells whether one still moves.
    [[nodiscard]] CErrorList* stepValueMorphs();
    // Steps one channel and applies its value; sets running while it has not arrived.
    [[nodiscard]] CErrorList* stepValueMorph(CViewValueMorph& channel, bool& running);
    // Requests a look: a cross-fade to it when its key differs from the one shown.
    [[nodiscard]] CErrorList* startVisualMorph(const CViewVisualState& visual, double duration);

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

private:
    // One step of the running cross-fade: a fade past 0.95 hands over to the newest request.
    void advanceVisualMorph();
    // Listens to the "render" event of the view's window with "timer", or stops listening.
    void listenToWindow();
    void stopListeningToWindow();
    // The full name of the view's window: the root view's "window" (empty without one).
    CString windowName() const;
};

} // namespace tml
