#pragma once
// Makes objects of the editor follow conditions on audio parameters (class tag "ui:state-switch").
// Its "ui:state-data" descendants (plain objects) each describe a state: "if" the condition, empty
// for the default state; "state-target" object paths (blank-separated, from the switch);
// "state-attrs" the names of attributes of the same "ui:state-data" whose values the state sets on
// its targets; "state-tag" a run-time template that replaces the switch's targets ("target").
//
// Conditions: groups joined by "|" (or) of conditions joined by "&" (and); a condition is
// "OPERAND[OFFSET]=V1 V2 ..." (the element, rounded half away from zero, is one of the integers),
// negated by "!" at the end of the operand ("a!=1") or before the values ("a=!1"). Without "=" the
// operand is the switch's "bridge". Operands name parameter bridges by any path from the switch;
// each is kept as the bridge's full name, under which the switch holds one watched UI parameter
// (a child "ui-param-dynamic" made from the run-time template "ui:ui-param", whose "element"
// follows the switch's "element" and whose group follows the switch's "group-selector").
//
// Evaluation (updateStates) applies every state that holds, in registration order, or the default
// state when none holds; it runs at the end of initChilds and at every change a watched parameter
// reports once the switch is built. Attributes a holding state does not mention keep their values.
//
// User-interface thread only; no lock.
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CStateSwitchState.h"
#include "UI/CUIParamUpdateHandler.h"

#include <cstdint>

namespace tml {

class CUIParam;

class CStateSwitch : public CObject, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(CStateSwitch)

public:
    CStateSwitch() = default;

    // Targets, default bridge, states with their watched parameters, then a forced evaluation.
    [[nodiscard]] CErrorList* initChilds() override;

    // Registers the states of object and its whole subtree (parents before children).
    [[nodiscard]] CErrorList* registerState(CObject* object);
    // Evaluates and applies the states; does nothing unless forced before the switch is complete:
    // built by the description loader, or past its own initChilds (a switch that a run-time
    // template makes by createChild is never marked built).
    [[nodiscard]] CErrorList* updateStates(bool force);
    // Applies the state's tag, then its attribute values, target by target in key order.
    [[nodiscard]] CErrorList* applyState(CStateSwitchState& state);
    // Replaces every target by a new instance of the run-time template tag (nothing when tag is the
    // current one). A target that resolves to nothing, or that is the switch or one of its
    // ancestors, is skipped with a diagnostic line.
    [[nodiscard]] CErrorList* applyStateTag(const CString& tag);
    // Parses an "if" text into the state's groups; every failure ends the parse.
    [[nodiscard]] CErrorList* buildExpression(const CString& text, CStateSwitchState& state);
    // Makes sure a watched UI parameter exists for the bridge that operand designates; fullName
    // receives the bridge's full name.
    [[nodiscard]] CErrorList* ensureUIParam(const CString& operand, CString& fullName);

    // Whether a state holds for the current values.
    bool stateHolds(const CStateSwitchState& state);
    bool conditionHolds(const CStateSwitchCondition& condition);

    // A bridged UI parameter that attaches is watched under its bridge's full name.
    void performRegisterUIParam(CUIParam* param) override;
    // Any reported change re-evaluates the states.
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    const COwnedArray<CStateSwitchState>& states() const { return m_states; }
    const CStateSwitchState& defaultState() const { return m_defaultState; }
    const CMap<CString, CUIParam*>& uiParams() const { return m_uiParams; }
    const CString& currentTag() const { return m_currentTag; }

private:
    CString m_defaultBridge;
    CStateSwitchState m_defaultState;
    CString m_currentTag;
    COwnedArray<CStateSwitchState> m_states;
    COwnedArray<CTarget<CObject*>> m_targets;
    CMap<CString, CUIParam*> m_uiParams;
    bool m_complete = false;
};

} // namespace tml
