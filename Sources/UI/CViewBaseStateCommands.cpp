// CViewBaseState: the commands bound to the view's event names and running them.
#include "UI/CViewBaseState.h"

#include "Core/COwnedArray.h"
#include "Core/CSharedAttribute.h"
#include "Core/Log.h"
#include "UI/CViewCommand.h"

namespace tml {

namespace {

// The condition keys of a command: whether it runs now. A condition also waits for the view's
// morphs to end.
bool commandConditionsHold(const CViewBaseState& view, const CViewCommand& command) {
    // Either kind of movement blocks a command that has a condition; a command with neither
    // condition runs even during a morph.
    const bool morphing = view.isVisualMorphing || view.isValueMorphing;
    const CString& set = command.getAttrString(CString("condition-state-set"));
    // The text is looked up whole, as one state name, and is not split at blanks. When both
    // conditions are given, both must hold.
    if (!set.isEmpty() && (morphing || !view.activeStates.find(set))) return false;
    const CString& unset = command.getAttrString(CString("condition-state-unset"));
    if (!unset.isEmpty() && (morphing || view.activeStates.find(unset))) return false;
    return true;
}

// The argument list of a "run-event": the "ui:param-data" children of the command's parameter
// container and its "popup-tag", then the forwarded arguments of the triggering event.
CErrorList* buildEventArguments(const CViewBaseState& view, const CViewCommand& command,
                                const CAttrMap* trigger, CAttrMap& list) {
    if (const CObject* container = command.findObject(command.getAttrString(CString("run-event-params")))) {
        for (int i = 0; i < container->childCount(); ++i) {
            const CObject* parameter = container->child(i);
            // One child with another tag fails the whole list, so the event is not sent with only
            // part of its parameters.
            if (parameter->tag() != "ui:param-data")
                return TML_ERROR(
                    view.fullName(),
                    "@tmlstr_CViewBaseState_runCommand_NoParamData Unexpected tag '%1', expected <param>.",
                    parameter->tag());
            // When two children name the same attribute, the later one wins.
            list.findOrInsert(parameter->getAttrString(CString("attr")))
                ->value()
                .setFromText(parameter->getAttrString(CString("value")));
        }
        const CString& popupTag = container->getAttrString(CString("popup-tag"));
        if (!popupTag.isEmpty()) list.findOrInsert(CString("popup-tag"))->value().setFromText(popupTag);
    }
    if (!trigger) return nullptr;
    COwnedArray<CString> names;
    // Forwarded values come last and replace fixed ones of the same name: with a parameter "state"
    // of "hover" and a trigger "state" of "pushed", the target gets "pushed". A name the trigger
    // lacks is skipped, so the fixed value stays.
    command.getAttrString(CString("run-event-forward-params")).split(names, ' ', true);
    for (int i = 0; i < names.count(); ++i)
        if (const CAttrValue* value = trigger->findAttr(*names[i]))
            list.findOrInsert(*names[i])->value().assign(*value);
    return nullptr;
}

// The view whose states a command switches: "state-target" as a view, or null.
CViewBaseState* stateTarget(const CViewBaseState& view, const CViewCommand& command) {
    // The path is resolved from the view, not from the command. The cast also gives null for an
    // object that is not a view, and the callers then skip the state action, whereas objectOrView
    // falls back to the view.
    return dynamic_cast<CViewBaseState*>(view.findObject(command.getAttrString(CString("state-target"))));
}

// The object named by a command's key, the view itself when it names nothing.
CObject* objectOrView(CViewBaseState& view, const CViewCommand& command, const char* key) {
    CObject* object = view.findObject(command.getAttrString(CString(key)));
    return object ? object : &view;
}

// Runs one command's actions in their fixed order. Every action may run any code: each key is read
// when its action comes, and when an action has destroyed the command, it does nothing more.
CErrorList* runViewCommand(CViewBaseState& view, CViewCommand& command, const CViewCommandHold& hold,
                           const CString& eventName, CAttrMap* trigger) {
    // The conditions are tested once, before the first action; state changes made by the command's
    // own actions do not stop the later ones.
    if (!commandConditionsHold(view, command)) return nullptr;

    // The texts are copied, since an action may destroy the command that holds them.
    const CString event(command.getAttrString(CString("run-event")));
    if (!event.isEmpty()) {
        COwnedArray<CString> targets;
        command.getAttrString(CString("run-event-target")).split(targets, ' ', true);
        for (int i = 0; i < targets.count(); ++i) {
            // Each target is looked up at its turn, because the event sent to an earlier one may
            // have changed the object tree.
            CObject* target = view.findObject(*targets[i]);
            // Each target gets a fresh list, so entries a handler adds, as onSetState does for a
            // missing "state", do not reach the next target.
            CAttrMap list;
            TML_CHECK_OWNER(buildEventArguments(view, command, trigger, list), view.fullName());
            // A missing target is logged and the loop goes on; it is not an error. The log names
            // the event the command is bound to, not the one it would have sent.
            if (!target) {
                const CString target8 = targets[i]->narrowed();
                const CString event8 = eventName.narrowed();
                if (view.fullName().isEmpty())
                    logLine("Target not found: '%s' (command %s)", target8.chars8(), event8.chars8());
                else
                    logLine("Target not found: '%s' (command %s) // %s", target8.chars8(), event8.chars8(),
                            view.fullName().narrowed().chars8());
            } else if (command.getAttrBool(CString("is-run-event-bridged"))) {
                target->runEventBridged(view.fullName(), event, list);
            } else {
                TML_CHECK_OWNER(target->runEvent(event, list), view.fullName());
                // The flag lives in the hold, which runCommand owns, so it can be read after the
                // command is gone. The command itself must not be touched before this test, and
                // its end counts as success.
                if (!hold.isLive) return nullptr;
            }
        }
    }

    const CString setNames(command.getAttrString(CString("set-state")));
    if (!setNames.isEmpty()) {
        if (CViewBaseState* target = stateTarget(view, command)) {
            TML_CHECK_OWNER(target->setStates(setNames, false), view.fullName());
            if (!hold.isLive) return nullptr;
        }
    }
    const CString unsetNames(command.getAttrString(CString("unset-state")));
    if (!unsetNames.isEmpty()) {
        // Unsetting comes after setting, so a name in both ends inactive: "set-state" of "a b"
        // with "unset-state" of "b" leaves "a" active and "b" not. The target is looked up again
        // because setting may have changed the tree.
        if (CViewBaseState* target = stateTarget(view, command)) {
            TML_CHECK_OWNER(target->unsetStates(unsetNames, false), view.fullName());
            if (!hold.isLive) return nullptr;
        }
    }
    const CString toggleName(command.getAttrString(CString("toggle-state")));
    if (!toggleName.isEmpty()) {
        if (CViewBaseState* target = stateTarget(view, command)) {
            TML_CHECK_OWNER(target->toggleStates(toggleName, false), view.fullName());
            if (!hold.isLive) return nullptr;
        }
    }

    const CString setAttr(command.getAttrString(CString("set-attr")));
    if (!setAttr.isEmpty()) {
        CObject* target = objectOrView(view, command, "set-attr-target");
        // An empty value is still set, so a command can clear an attribute.
        const CString text(command.getAttrString(CString("set-attr-value")));
        TML_CHECK_OWNER(target->setAttribute(setAttr, text, true), view.fullName());
        if (!hold.isLive) return nullptr;
    }
    const CString toggleAttr(command.getAttrString(CString("toggle-attr")));
    if (!toggleAttr.isEmpty()) {
        CObject* target = objectOrView(view, command, "toggle-attr-target");
        // The attribute is written as a number: whatever reads as true becomes 0, and anything
        // else becomes 1.
        TML_CHECK_OWNER(target->setAttrInt(toggleAttr, target->getAttrBool(toggleAttr) ? 0 : 1, true),
                        view.fullName());
        if (!hold.isLive) return nullptr;
    }

    const CString sharedPath(command.getAttrString(CString("reset-shared-attr")));
    if (!sharedPath.isEmpty()) {
        // A path that leads to nothing or to another kind of object is passed over silently. As
        // the last action, it needs no test of the hold afterwards.
        if (auto* shared = dynamic_cast<CSharedAttribute*>(view.findObject(sharedPath))) {
            const CString defaultText(shared->getAttrString(CString("def-value")));
            TML_CHECK_OWNER(shared->storeValue(defaultText), view.fullName());
        }
    }
    return nullptr;
}

} // namespace

void CViewBaseState::addCommand(const CString& eventName, CViewCommand* command) {
    CArray<CViewCommand*>& commands = eventCommands.findOrInsert(eventName)->value();
    if (commands.indexOf(command) < 0) commands.add(command);
}

void CViewBaseState::removeCommand(const CString& eventName, CViewCommand* command) {
    auto* entry = eventCommands.find(eventName);
    if (!entry) return;
    CArray<CViewCommand*>& commands = entry->value();
    const int index = commands.indexOf(command);
    if (index >= 0) commands.removeAt(index);
    // Erasing the entry ends the list that "commands" refers to, so this must stay the last step.
    // It is also why runCommand looks the entry up again before each command.
    if (commands.isEmpty()) eventCommands.erase(entry);
}

CErrorList* CViewBaseState::runCommand(const CString& eventName, CAttrMap* arguments) {
    const auto* entry = eventCommands.find(eventName);
    if (!entry) return nullptr;

    // The list as it is now, each command held so that it clears its entry when it goes.
    const CArray<CViewCommand*>& bound = entry->value();
    CArray<CViewCommandHold> holds;
    // The full size is set before any address is handed out, since the commands keep pointers into
    // this array and a later resize could move its elements.
    holds.setCount(bound.count());
    for (int i = 0; i < holds.count(); ++i) {
        holds[i] = CViewCommandHold{bound[i], true};
        bound[i]->addHold(&holds[i]);
    }

    // An error ends the loop but does not return at once, because the holds still have to be
    // released.
    CErrorList* error = nullptr;
    for (int i = 0; i < holds.count() && !error; ++i) {
        CViewCommandHold& hold = holds[i];
        if (!hold.isLive) continue;
        // The earlier reference to the bound list may be stale once a command has run, so it is
        // fetched again. A command unbound meanwhile is skipped, and one bound meanwhile waits for
        // the next run because it has no hold here.
        const auto* current = eventCommands.find(eventName);
        if (!current) break;
        if (current->value().indexOf(hold.command) < 0) continue;
        error = runViewCommand(*this, *hold.command, hold, eventName, arguments);
    }

    // Each command still alive points into the local array and must let go before it ends. A
    // destroyed one has cleared its flag, and its pointer must not be followed.
    for (int i = 0; i < holds.count(); ++i)
        if (holds[i].isLive) holds[i].command->releaseHold(&holds[i]);
    return error;
}

} // namespace tml
