// CViewBaseState: initialisation, the state events, the active states, the definitions and
// applying them.
#include "UI/CViewBaseState.h"

#include "Core/COwnedArray.h"
#include "Core/ObjectClass.h"
#include "UI/CViewState.h"

namespace tml {

namespace {

// Names of a definition's own settings, which "state-attrs" cannot list.
bool isReservedStateAttr(const CString& name) {
    // addViewState stores both durations itself as reals, so listing one in "state-attrs" would
    // overwrite that entry with detected text.
    return name == "full-name" || name == "state-attrs" || name == "state-name" || name == "duration" ||
           name == "morph-duration";
}

} // namespace

void CViewBaseState::describe(CClassBinder<CViewBaseState>& binder) {
    TML_BIND_EVENT_ARGS(binder, "set-state", onSetState);
    TML_BIND_EVENT(binder, "timer", onTimer);
    TML_BIND_EVENT_ARGS(binder, "unset-state", onUnsetState);
}

// ---- Initialisation ----------------------------------------------------------------------------

CErrorList* CViewBaseState::init() {
    TML_CHECK(CViewBasePlacement::init());
    initColorState = getAttrString(CString("color-state"));
    initImageSetRange = getAttrString(CString("image-set-range"));
    // The three looks start equal with an empty key, the same key applyStates builds when no state
    // is active, so a first pass without states asks for the look already shown.
    fromVisual = CViewVisualState{CString(), initColorState, initImageSetRange};
    toVisual = fromVisual;
    nextVisual = fromVisual;
    return nullptr;
}

CErrorList* CViewBaseState::initChilds() {
    TML_CHECK(CObject::initChilds());
    // Names set before this point only entered the active set. This pass brings them onto the
    // view, so it has to come after the children's initialisation.
    TML_CHECK(applyStates(false));
    return nullptr;
}

// ---- The state events --------------------------------------------------------------------------

CErrorList* CViewBaseState::onSetState(CAttrMap* arguments) {
    // A missing "state" argument is inserted into the caller's map by this lookup. The text is
    // copied, so the names do not depend on the map while the states are applied.
    const CString names(arguments->findOrInsert(CString("state"))->value().getString());
    TML_CHECK(setStates(names, false));
    return nullptr;
}

CErrorList* CViewBaseState::onUnsetState(CAttrMap* arguments) {
    const CString names(arguments->findOrInsert(CString("state"))->value().getString());
    TML_CHECK(unsetStates(names, false));
    return nullptr;
}

// ---- Active states -----------------------------------------------------------------------------

CErrorList* CViewBaseState::setStates(const CString& names, bool atOnce) {
    if (names.isEmpty()) return nullptr;
    COwnedArray<CString> parts;
    names.split(parts, ' ', true);
    // All names enter the set before the single apply below, so "hover pushed" gives one change of
    // look and not two. A name that is already active or repeated keeps its one entry.
    for (int i = 0; i < parts.count(); ++i) activeStates.findOrInsert(*parts[i])->value() = true;
    TML_CHECK(applyStates(atOnce));
    return nullptr;
}

CErrorList* CViewBaseState::unsetStates(const CString& names, bool atOnce) {
    if (names.isEmpty()) return nullptr;
    COwnedArray<CString> parts;
    names.split(parts, ' ', true);
    for (int i = 0; i < parts.count(); ++i) activeStates.remove(*parts[i]);
    TML_CHECK(applyStates(atOnce));
    return nullptr;
}

CErrorList* CViewBaseState::toggleStates(const CString& names, bool atOnce) {
    if (names.isEmpty()) return nullptr;
    if (activeStates.find(names))
        TML_CHECK(unsetStates(names, atOnce));
    else
        TML_CHECK(setStates(names, atOnce));
    return nullptr;
}

// ---- Definitions -------------------------------------------------------------------------------

CErrorList* CViewBaseState::registerViewState(const CString& stateName, CViewState* definition) {
    // Only the pointer is kept, and applyStates reads the definition again on each pass. Later
    // changes to its attributes therefore count at the next apply, and the entry must be removed
    // before the definition is destroyed.
    stateDefs.findOrInsert(stateName)->value() = definition;
    CAttrMap attributes;
    TML_CHECK_OWNER(addViewState(definition, attributes), fullName());
    // The map also holds "duration" and "morph-duration", so the view's own values of these become
    // the durations used when no active state has a definition.
    for (auto* entry = attributes.begin().node(); entry; entry = entry->next()) {
        // An attribute the view does not have gets an empty base text, and that empty text is what
        // is handed on once no active state sets it.
        const CAttrValue* own = findAttr(entry->key());
        baseStateAttrs.findOrInsert(entry->key())
            ->value()
            .setFromText(own ? own->getString() : CString::empty());
    }
    return nullptr;
}

void CViewBaseState::removeViewState(const CString& stateName) {
    // Nothing is applied here: the view keeps what the definition set until the next applyStates,
    // which goes back to the base values because they are still stored.
    stateDefs.remove(stateName);
}

CErrorList* CViewBaseState::addViewState(CObject* definition, CAttrMap& out) {
    // applyStates passes the same map for one definition after another, so entries of the previous
    // one must not remain.
    out.clear();
    COwnedArray<CString> names;
    definition->getAttrString(CString("state-attrs")).split(names, ' ', false);
    if (names.isEmpty())
        return TML_ERROR(
            fullName(),
            "@tmlstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs attribute is empty in %1",
            definition->fullName());
    out.findOrInsert(CString("duration"))->value().setReal(definition->getAttrReal(CString("duration")));
    out.findOrInsert(CString("morph-duration"))
        ->value()
        .setReal(definition->getAttrReal(CString("morph-duration")));
    for (int i = 0; i < names.count(); ++i) {
        const CString& name = *names[i];
        if (isReservedStateAttr(name))
            return TML_ERROR(
                fullName(),
                "@tmlstr_CViewBaseState_addViewState_ReservedStateName Reserved attribute name specified in "
                "state-attrs in %1",
                definition->fullName());
        out.findOrInsert(name)->value().setFromText(definition->getAttrString(name));
    }
    return nullptr;
}

// ---- Applying ----------------------------------------------------------------------------------

CErrorList* CViewBaseState::applyStates(bool atOnce) {
    // This counts as success, and the active set keeps the names for the pass that initChilds
    // makes.
    if (initState() <= kPostInitDone) return nullptr;

    // Starting from a copy of all base values is what undoes a state: an attribute that no active
    // definition sets any more is handed on with its base value. The stored base values stay
    // untouched by the merging.
    CAttrMap merged(baseStateAttrs);
    double duration = baseStateAttrs.findOrInsert(CString("duration"))->value().getReal();
    double morphDuration = baseStateAttrs.findOrInsert(CString("morph-duration"))->value().getReal();

    // The active states in name order: the key, and their definitions over the base values.
    CString key;
    CAttrMap definition;
    for (auto* state = activeStates.begin().node(); state; state = state->next()) {
        if (!key.isEmpty()) key.append(" ");
        // The name joins the key before the definition is looked up, so a state without a
        // definition still makes a different key: "active" and "hover" give "active hover" even if
        // only one of them is defined.
        key.append(state->key());
        const auto* registered = stateDefs.find(state->key());
        if (!registered) continue;
        TML_CHECK_OWNER(addViewState(registered->value(), definition), fullName());
        // The last active state with a definition decides both durations.
        duration = definition.getReal(CString("duration"));
        morphDuration = definition.getReal(CString("morph-duration"));
        for (auto* entry = definition.begin().node(); entry; entry = entry->next()) {
            const CString& name = entry->key();
            // A definition's durations only steer this pass; merged, they would be set on the view
            // as attributes by the last loop.
            if (name == "duration" || name == "morph-duration") continue;
            // With the base text "a", a definition's "b" gives "ab", a following "/c" drops that
            // and gives "c", and a further "d" gives "cd".
            if (name == "color-state") {
                const CString& text = entry->value().getString();
                CAttrValue& colorState = merged.findOrInsert(name)->value();
                if (!text.isEmpty() && text.unitAt(0) == '/') {
                    colorState.setText(text.mid(1, -1));
                } else {
                    CString joined(colorState.getString());
                    joined.append(text);
                    colorState.setText(joined);
                }
                continue;
            }
            // A later state overwrites an earlier one: if "active" and "hover" both set "opacity",
            // the value of "hover" stands.
            merged.findOrInsert(name)->value().assign(entry->value());
        }
    }

    // Each governed attribute to its mechanism.
    CViewVisualState visual{key, fromVisual.colorState, fromVisual.imageSetRange};
    // The look starts with the texts of the look at rest, so if only one of the two visual
    // attributes is governed, the other keeps its text.
    bool hasVisual = false;
    const double valueDuration = atOnce ? 0.0 : duration;
    for (auto* entry = merged.begin().node(); entry; entry = entry->next()) {
        const CString& name = entry->key();
        const CString text(entry->value().getString());
        if (name == "color-state") {
            visual.colorState = text;
            hasVisual = true;
        } else if (name == "image-set-range") {
            visual.imageSetRange = text;
            hasVisual = true;
        } else if (name == "opacity") {
            // The three numeric attributes use the value duration, while the cross-fade below uses
            // the morph duration, so the two can end at different times.
            TML_CHECK_OWNER(startValueMorph(opacityMorph, name, text, valueDuration), fullName());
        } else if (name == "width") {
            TML_CHECK_OWNER(startValueMorph(widthMorph, name, text, valueDuration), fullName());
        } else if (name == "height") {
            TML_CHECK_OWNER(startValueMorph(heightMorph, name, text, valueDuration), fullName());
        } else {
            TML_CHECK_OWNER(setAttribute(name, text, true), fullName());
        }
    }
    // The request waits until the loop has collected both texts, so a change of both is one fade.
    // Without a governed visual attribute no fade is requested, even when the key has changed.
    if (hasVisual) TML_CHECK(startVisualMorph(visual, atOnce ? 0.0 : morphDuration));
    return nullptr;
}

} // namespace tml
