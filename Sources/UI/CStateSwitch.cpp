/*
 * Turns state descriptions into parsed conditions, watches the parameters they name, and pushes
 * attribute values or replacement objects onto targets while the conditions hold. Setup has a
 * fixed order: targets and default bridge come first, because parsing falls back on the default
 * bridge and the closing evaluation needs the targets. Parsing creates the watched parameters as
 * children, and these enter m_uiParams, the map that evaluation reads, when they register
 * themselves. From then on a reported change re-evaluates the states, and the holding ones are
 * chosen before the first of them is applied.
 */
#include "UI/CStateSwitch.h"

#include "Core/Log.h"
#include "Core/ObjectClass.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"

#include <cmath>

namespace tml {

namespace {

// Names that state-attrs may not list: registerState stops with an error on a list such as "color
// if", so the condition text is not copied onto a target.
const char* const kReservedStateNames[] = {"full-name", "if", "state-attrs", "state-tag", "state-target"};

bool isReservedStateName(const CString& name) {
    for (const char* reserved : kReservedStateNames)
        if (name == reserved) return true;
    return false;
}

// Rounds half away from zero and truncates to int32; values outside int32 (and no number) are held
// at the edges.
int32_t roundConditionValue(double v) {
    // The half is added to the magnitude before flooring: 2.5 gives 3, -2.5 gives -floor(3.0) =
    // -3, and -2.4 gives -floor(2.9) = -2. A NaN fails v >= 0.0, takes the second branch and stays
    // NaN.
    const double rounded = v >= 0.0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
    // Written as a negated comparison because a NaN makes it false: the NaN becomes INT32_MIN here
    // instead of reaching the cast, whose result would be undefined.
    if (!(rounded >= -2147483648.0)) return INT32_MIN;
    if (rounded > 2147483647.0) return INT32_MAX;
    return int32_t(rounded);
}

} // namespace

CErrorList* CStateSwitch::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    COwnedArray<CString> paths;
    getAttrString(CString("target")).split(paths, ' ', true);
    // One reference per path; applyStateTag later asks each for its object and points it at the
    // replacement.
    for (const CString* path : paths) {
        CTarget<CObject*>* target = m_targets.addNew();
        target->init(this, *path, CString(), nullptr, CString());
        target->setReportMissing(true);
    }
    // Must be read before registerState, since buildExpression uses it for conditions without "=".
    m_defaultBridge = getAttrString(CString("bridge"));
    TML_CHECK_OWNER(registerState(this), fullName());
    // Forced, because m_complete is still false and an unforced call could return without
    // evaluating.
    TML_CHECK_OWNER(updateStates(true), fullName());
    m_complete = true;
    return nullptr;
}

// Depth-first walk that starts at the switch itself. Objects with another tag register nothing,
// but their children are still searched.
CErrorList* CStateSwitch::registerState(CObject* object) {
    if (object->tag() == "ui:state-data") {
        const CString condition = object->getAttrString(CString("if"));
        const CString stateTag = object->getAttrString(CString("state-tag"));
        const CString stateTarget = object->getAttrString(CString("state-target"));
        const CString& attrList = object->getAttrString(CString("state-attrs"));
        // Split at every blank: the text between two blanks is a name too (the empty one).
        COwnedArray<CString> names;
        if (!attrList.isEmpty()) attrList.split(names, ' ', false);
        if (names.count() == 0 && stateTag.isEmpty())
            return TML_ERROR(
                fullName(),
                "@tmlstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and state-tag are "
                "empty in %1",
                object->fullName());
        // Collected apart from the state, so that a reserved name fails before a state is created
        // or changed.
        CAttrMap values;
        for (const CString* name : names) {
            if (isReservedStateName(*name))
                return TML_ERROR(
                    fullName(),
                    "@tmlstr_CStateSwitch_registerState_ReservedStateName Reserved attribute name "
                    "specified in state-attrs in %1",
                    object->fullName());
            values.findOrInsert(*name)->value().setFromText(object->getAttrString(*name));
        }
        // Descriptions without a condition all add to the one default state: a later tag replaces
        // an earlier one, and attribute values are merged per target text.
        CStateSwitchState* state = &m_defaultState;
        if (!condition.isEmpty()) {
            state = m_states.addNew();
            TML_CHECK_OWNER(buildExpression(condition, *state), fullName());
        }
        if (!stateTag.isEmpty()) state->tag = stateTag;
        if (values.count() > 0) {
            // The key is the text as written, so "a b" and "b a" are separate entries. Under an
            // equal text the later value of an attribute wins.
            CAttrMap& stored = state->attributeMaps.findOrInsert(stateTarget)->value();
            for (auto* entry = values.begin().node(); entry; entry = entry->next())
                stored.findOrInsert(entry->key())->value() = entry->value();
        }
    }
    // A description nested in another becomes a state of its own and takes over no condition from
    // its parent.
    for (int i = 0; i < object->childCount(); ++i)
        TML_CHECK_OWNER(registerState(object->child(i)), fullName());
    return nullptr;
}

// Splits at the loosest sign first. For "gain[2]!=1 3&0|mode=!4" the first group holds a negated
// condition on element offset 2 of "gain" with the values 1 and 3, and a test of the default
// bridge for 0; the second group holds a negated condition on "mode" with the value 4.
CErrorList* CStateSwitch::buildExpression(const CString& text, CStateSwitchState& state) {
    COwnedArray<CString> groupTexts;
    text.split(groupTexts, '|', true);
    if (groupTexts.count() == 0)
        return TML_ERROR(
            fullName(),
            "@tmlstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group list cannot be "
            "empty: '%1'",
            text);
    for (const CString* groupText : groupTexts) {
        CStateSwitchConditionGroup* group = state.groups.addNew();
        COwnedArray<CString> conditionTexts;
        groupText->split(conditionTexts, '&', true);
        if (conditionTexts.count() == 0)
            return TML_ERROR(
                fullName(),
                "@tmlstr_CStateSwitch_buildExpression_CondsEmpty Condition list cannot be empty: '%1'",
                *groupText);
        for (const CString* conditionText : conditionTexts) {
            CStateSwitchCondition* condition = group->conditions.addNew();
            COwnedArray<CString> sides;
            conditionText->split(sides, '=', true);
            CString operand;
            CString list;
            if (sides.count() == 1) {
                if (m_defaultBridge.isEmpty())
                    return TML_ERROR(
                        fullName(),
                        "@tmlstr_CStateSwitch_buildExpression_NoDefBridge Default bridge name is not "
                        "set.");
                operand = m_defaultBridge;
                // The whole text is the value list here: "0 2" asks whether the default bridge
                // rounds to 0 or 2.
                list = sides[0]->trim();
            } else if (sides.count() == 2) {
                operand = sides[0]->trim();
                list = sides[1]->trim();
            } else {
                // More than one "=" in a condition, as in "a=1=2", ends up here.
                return TML_ERROR(
                    fullName(),
                    "@tmlstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' attribute syntax.");
            }
            // Splitting "a!=1" at "=" leaves the sign at the end of the operand. It is removed
            // before the brackets are looked for.
            if (operand.length() > 0 && operand.unitAt(operand.length() - 1) == '!') {
                condition->negated = true;
                operand = operand.mid(0, operand.length() - 1).trim();
            }
            // In "gain[2]" the brackets are at 4 and 6, so one character from position 5 gives the
            // offset 2 and the operand becomes "gain". Without a closing bracket the text stays
            // part of the operand.
            const int open = operand.find('[');
            const int close = open >= 0 ? operand.find(']', open + 1) : -1;
            if (open >= 0 && close >= 0) {
                condition->elementOffset = operand.mid(open + 1, close - open - 1).toInt(0);
                operand = operand.mid(0, open).trim();
            }
            // Sets the same flag as the sign after the operand, so "a!=!1" is negated once and the
            // two signs do not cancel out.
            if (list.length() > 0 && list.unitAt(0) == '!') {
                condition->negated = true;
                list = list.mid(1, list.length() - 1).trim();
            }
            COwnedArray<CString> values;
            list.split(values, ' ', true);
            if (values.count() == 0)
                return TML_ERROR(
                    fullName(),
                    "@tmlstr_CStateSwitch_buildExpression_ValuesEmpty Value list cannot be empty: '%1'",
                    *conditionText);
            for (const CString* value : values) {
                // The leading sign is already gone, so this catches a second one, as in "a=!1 !2"
                // or "a=!!1".
                if (value->unitAt(0) == '!')
                    return TML_ERROR(
                        fullName(),
                        "@tmlstr_CStateSwitch_buildExpression_NotNotAllowed The '!' sign is only "
                        "allowed before the list of values: '%1'",
                        list);
                bool ok = false;
                const int32_t number = value->toInt(0, &ok);
                if (!ok)
                    return TML_ERROR(
                        fullName(),
                        "@tmlstr_CStateSwitch_buildExpression_InvalidValue Invalid integer value '%1'",
                        *value);
                condition->values.add(number);
            }
            // Kept as the bridge's full name, so that every path to one bridge finds its parameter.
            TML_CHECK_OWNER(ensureUIParam(operand, condition->operandName), fullName());
        }
    }
    return nullptr;
}

// Looks up the operand as written first, which saves resolving a bridge already known by its full
// name, and then the resolved full name. Two paths to one bridge thus share one child.
CErrorList* CStateSwitch::ensureUIParam(const CString& operand, CString& bridgeName) {
    bridgeName = operand;
    if (m_uiParams.find(operand)) return nullptr;
    CParamBridge* bridge = nullptr;
    TML_CHECK_OWNER(findObjectChecked(bridge, operand), fullName());
    bridgeName = bridge->fullName();
    if (m_uiParams.find(bridgeName)) return nullptr;
    CAttrMap overrides;
    overrides.setFromText("bridge", bridgeName);
    overrides.setFromText("element", CString("{*/^ element}"));
    overrides.setFromText("group-selector", getAttrString(CString("group-selector")));
    CUIParam* param = nullptr;
    // No map entry is made here: performRegisterUIParam adds it under the bridge's full name, the
    // key handed back in bridgeName.
    TML_CHECK_OWNER(
        createChild(param, CString("ui:ui-param"), CString("ui-param-dynamic"), true, &overrides, nullptr),
        fullName());
    return nullptr;
}

void CStateSwitch::performRegisterUIParam(CUIParam* param) {
    // A UI parameter without a bridge has nothing a condition could name.
    if (!param || !param->bridge()) return;
    // A later parameter for the same bridge replaces the pointer, so conditions read the one
    // registered last.
    m_uiParams.findOrInsert(param->bridge()->fullName())->value() = param;
}

// The arguments go unused: one change can decide whether the default state applies, which depends
// on all the states.
CErrorList* CStateSwitch::updateParamState(CUIParam*, int32_t, int32_t) {
    TML_CHECK_OWNER(updateStates(false), fullName());
    return nullptr;
}

bool CStateSwitch::conditionHolds(const CStateSwitchCondition& condition) {
    auto* entry = m_uiParams.find(condition.operandName);
    if (!entry || !entry->value()) {
        const CString name = condition.operandName.narrowed();
        if (fullName().isEmpty())
            logLine("No UIParam for %s", name.chars8());
        else
            logLine("No UIParam for %s // %s", name.chars8(), fullName().narrowed().chars8());
        // Returned before negation is applied, so a condition without a watched parameter counts
        // as true either way and leaves its group to the other conditions.
        return true;
    }
    CUIParamValue value;
    // Rounded before comparing: 0.6 matches a listed 1, and 0.4 matches a listed 0.
    const int32_t rounded =
        roundConditionValue(entry->value()->getValue(value, condition.elementOffset, -1)[0]);
    bool found = false;
    for (int i = 0; i < condition.values.count() && !found; ++i) found = condition.values[i] == rounded;
    // Inverts the result when negated: for the values 1 and 3 and a rounded 3, the plain condition
    // is true and the negated one false.
    return found != condition.negated;
}

bool CStateSwitch::stateHolds(const CStateSwitchState& state) {
    for (const CStateSwitchConditionGroup* group : state.groups) {
        bool holds = true;
        for (const CStateSwitchCondition* condition : group->conditions)
            if (!conditionHolds(*condition)) {
                holds = false;
                break;
            }
        if (holds) return true;
    }
    return false;
}

CErrorList* CStateSwitch::updateStates(bool force) {
    // Holds back changes reported during registerState, when only part of the states may exist.
    if (!force && !m_complete && initState() < kBuilt) return nullptr;
    // Chosen in full before any is applied, so that the effects of one state cannot sway the
    // choice of the next. If states 0 and 2 hold, 2 is applied last and wins where both set an
    // attribute.
    CArray<int32_t, 8> holding;
    for (int i = 0; i < m_states.count(); ++i)
        if (stateHolds(*m_states[i])) holding.add(i);
    if (holding.count() == 0) {
        // Without a default description this state has no tag and no attributes, and nothing
        // changes.
        TML_CHECK_OWNER(applyState(m_defaultState), fullName());
        return nullptr;
    }
    for (int i = 0; i < holding.count(); ++i) TML_CHECK_OWNER(applyState(*m_states[holding[i]]), fullName());
    return nullptr;
}

CErrorList* CStateSwitch::applyState(CStateSwitchState& state) {
    // The tag goes first, so that the paths below are resolved after the replacement and the
    // values reach the new objects.
    if (!state.tag.isEmpty()) TML_CHECK_OWNER(applyStateTag(state.tag), fullName());
    for (auto* entry = state.attributeMaps.begin().node(); entry; entry = entry->next()) {
        COwnedArray<CString> paths;
        entry->key().split(paths, ' ', true);
        for (const CString* path : paths) {
            CObject* target = nullptr;
            // Looked up at each application rather than kept, since a tag may have replaced the
            // object since the last one.
            TML_CHECK_OWNER(findObjectChecked(target, *path), fullName());
            // The target's handlers may keep what they are given: each takes its own copy.
            CAttrMap values(entry->value());
            TML_CHECK_OWNER(target->setAttributes(values, true), fullName());
        }
    }
    return nullptr;
}

CErrorList* CStateSwitch::applyStateTag(const CString& tag) {
    // Without this test each parameter change would destroy and rebuild the targets of a state
    // that still holds.
    if (tag == m_currentTag) return nullptr;
    for (CTarget<CObject*>* reference : m_targets) {
        CObject* target = reference->get();
        if (!target) {
            logLine("State tag '%s' not applied to a missing target // %s", tag.narrowed().chars8(),
                    fullName().narrowed().chars8());
            continue;
        }
        // Destroying such a target would destroy the switch while this method is still running.
        if (isSelfOrDescendantOf(target->fullName())) {
            logLine("State tag '%s' cannot replace '%s', which holds the switch // %s",
                    tag.narrowed().chars8(), target->fullName().narrowed().chars8(),
                    fullName().narrowed().chars8());
            continue;
        }
        // Parent and name are read while the target still exists; the new instance is created with
        // them.
        CObject* parent = target->parent();
        const CString name = target->getAttrString(CString("name"));
        // Checked before the target goes, so that a missing template leaves the target in place.
        if (!parent->hasTemplate(tag))
            return TML_ERROR(fullName(),
                             "@tmlstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.",
                             tag);
        destroyTree(target);
        CObject* made = nullptr;
        TML_CHECK_OWNER(parent->createChild(made, tag, name, true, nullptr, nullptr), fullName());
        // The old path reference is renewed with the new object's full name, so that the next tag
        // change finds the replacement.
        reference->init(this, made->fullName(), CString(), nullptr, CString());
        reference->setReportMissing(true);
    }
    // Recorded after the loop: an error on the way keeps the previous tag, and the next evaluation
    // tries again. Skipped targets do not hold it back.
    m_currentTag = tag;
    return nullptr;
}

} // namespace tml
