/*
 * Routes the reports of UI parameters to the implementing class, either straight to its virtual
 * operations or, once a path has been declared, through a table of declarations. In that named
 * mode registerUIParam fills the table's entries, and registration, activation, deactivation and
 * change reports all pass through checkUIParamActivity, which derives the active flag and the
 * view's disabled state from the table. Declarations must therefore exist before the parameters
 * register.
 */
#include "UI/CUIParamUpdateHandler.h"

#include "Core/Log.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CView.h"

namespace tml {

CUIParamUpdateHandler::~CUIParamUpdateHandler() = default;

void CUIParamUpdateHandler::performRegisterUIParam(CUIParam*) {}

void CUIParamUpdateHandler::onUIParamActivated(CUIParam*) {}

void CUIParamUpdateHandler::onUIParamDeactivated(CUIParam*) {}

CErrorList* CUIParamUpdateHandler::updateParamState(CUIParam*, int32_t, int32_t) {
    return nullptr;
}

CErrorList* CUIParamUpdateHandler::updateNamedParamState(const CUIParamUpdate&) {
    return nullptr;
}

// A cross-cast from this base to the object's CObject part; it gives null when the implementing
// class has none.
CObject* CUIParamUpdateHandler::handlerObject() {
    return dynamic_cast<CObject*>(this);
}

CUIParamUpdateHandler::CNamedParam* CUIParamUpdateHandler::namedParam(int32_t id) {
    auto* node = namedParams.find(id);
    return node ? &node->value() : nullptr;
}

// Ids come from a counter and are not reused: the first declaration gets 0, the next 1. The entry
// stays without a parameter until registerUIParam matches its path.
int32_t CUIParamUpdateHandler::registerUIParamName(const CString& path, bool required) {
    namedMode = true;
    const int32_t id = nextId;
    CNamedParam& entry = namedParams.findOrInsert(id)->value();
    entry.required = required;
    entry.path = path;
    entry.param = nullptr;
    if (debug) logLine("registerUIParam %i %s", int(id), path.narrowed().chars8());
    ++nextId;
    return id;
}

CErrorList* CUIParamUpdateHandler::registerUIParam(CUIParam* param) {
    if (!namedMode) {
        performRegisterUIParam(param);
        return nullptr;
    }
    CObject* object = handlerObject();
    if (!object)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CUIParamUpdateHandler_registerUIParam_NotObject Not an object.");
    for (auto* node = namedParams.begin().node(); node; node = node->next()) {
        CNamedParam& entry = node->value();
        // The declared path is relative, so it is resolved from this object before being compared
        // with the parameter's full name. The first match ends the search; a second declaration of
        // the same path stays unattached.
        if (object->getFullName(entry.path) != param->fullName()) continue;
        entry.param = param;
        if (debug)
            logLine("performRegisterUIParam %i %s %p", int(node->key()), entry.path.narrowed().chars8(),
                    static_cast<void*>(param));
        TML_CHECK(checkUIParamActivity());
        return nullptr;
    }
    if (debug) logLine("performRegisterUIParam NOT HANDLED %s", param->fullName().narrowed().chars8());
    return nullptr;
}

// The two results can differ: with disableWhenMissing off, a missing required parameter makes the
// handler inactive but leaves the view enabled. Optional declarations affect neither, so with no
// required ones the handler is active.
CErrorList* CUIParamUpdateHandler::checkUIParamActivity() {
    active = true;
    for (auto* node = namedParams.begin().node(); node; node = node->next()) {
        const CNamedParam& entry = node->value();
        if (!entry.required) continue;
        if (entry.param ? !entry.param->isActive() : !missingAllowed) {
            active = false;
            break;
        }
    }
    // With both switches off the view's disabled state is left untouched, though active has been
    // updated.
    if (!disableWhenMissing && !disableWhenInactive) return nullptr;

    CView* view = dynamic_cast<CView*>(this);
    // The loop below can only turn this on, so a view's own request to be disabled survives
    // whatever its parameters report.
    bool disable = view ? isDisableRequested() : false;
    for (auto* node = namedParams.begin().node(); node; node = node->next()) {
        const CNamedParam& entry = node->value();
        if (!entry.required) continue;
        if (!entry.param) {
            if (missingAllowed) continue;
            if (disableWhenMissing) {
                disable = true;
                break;
            }
        } else if (disableWhenInactive && !entry.param->isActive()) {
            if (debug) {
                const CParamBridge* bridge = entry.param->bridge();
                logLine("param %s is inactive", bridge ? bridge->fullName().narrowed().chars8() : "");
            }
            disable = true;
            break;
        }
    }
    if (debug) logLine("checkUIParamActivity active=%i disable=%i", int(active), int(disable));
    if (view) TML_CHECK(view->setDisabled(disable));
    return nullptr;
}

bool CUIParamUpdateHandler::isDisableRequested() {
    const CView* view = dynamic_cast<const CView*>(this);
    return view && view->getAttrBool(CString("is-disabled"));
}

CErrorList* CUIParamUpdateHandler::activateUIParam(CUIParam* param) {
    if (!namedMode) {
        onUIParamActivated(param);
        return nullptr;
    }
    TML_CHECK(checkUIParamActivity());
    return nullptr;
}

CErrorList* CUIParamUpdateHandler::deactivateUIParam(CUIParam* param) {
    if (!namedMode) {
        onUIParamDeactivated(param);
        return nullptr;
    }
    TML_CHECK(checkUIParamActivity());
    return nullptr;
}

CErrorList* CUIParamUpdateHandler::handleUIParam(CUIParam* param, int32_t first, int32_t count) {
    if (!namedMode) {
        TML_CHECK(updateParamState(param, first, count));
        return nullptr;
    }
    // Activity is computed anew before delivery, so the test below does not rely on an earlier
    // result. A report that arrives while inactive is dropped, and activateUIParam does not replay
    // it.
    TML_CHECK(checkUIParamActivity());
    if (debug) logLine("handleUIParam active=%i", int(active));
    if (!active) return nullptr;
    for (auto* node = namedParams.begin().node(); node; node = node->next()) {
        // Entries are matched by pointer, so a parameter that no declaration took is passed over
        // without an error.
        if (node->value().param != param) continue;
        CUIParamUpdate update;
        update.first = first;
        update.count = count;
        update.param = param;
        update.id = node->key();
        TML_CHECK(updateNamedParamState(update));
        return nullptr;
    }
    return nullptr;
}

} // namespace tml
