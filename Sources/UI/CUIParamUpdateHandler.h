#pragma once
// The face of an object whose children are UI parameters (CUIParam): a second base of the
// implementing class, after its CObject (or CView) part. A UI parameter finds it as its parent and
// registers with it, reports that it became usable or unusable, and reports which of its elements
// changed.
//
// Unnamed mode (the default): every report goes to a virtual operation the implementing class
// overrides, which tells its UI parameters apart by their names.
//
// Named mode (after the first registerUIParamName, which the class calls in its init, before its
// children exist): the class declares the UI parameters it expects by paths relative to its
// object, each with a required flag, and gets an id per declaration, counted from 0. A registering
// UI parameter is attached to the first declaration whose path designates it (one that matches
// none is ignored). The handler is active while every required declaration has an active UI
// parameter; an implementing view is disabled while it is not, or while its "is-disabled"
// attribute is set. Change reports are delivered (updateNamedParamState, with the declaration's
// id) only while the handler is active.
//
// User-interface thread only; no lock.
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CObject;
class CUIParam;

// A change report of named mode: (0, 0) everything, (f, n) elements f to f + n - 1, (f, 0) the
// elements from f on replaced.
struct CUIParamUpdate {
    int32_t first = 0;
    int32_t count = 0;
    CUIParam* param = nullptr;
    // The id registerUIParamName returned for the declaration.
    int32_t id = -1;
};

class CUIParamUpdateHandler : public CCheckedObject {
public:
    // A declaration of named mode; the UI parameter (not owned, a child of the same object) is
    // null until one registers for it.
    struct CNamedParam {
        bool required = true;
        CString path;
        CUIParam* param = nullptr;
    };

    CUIParamUpdateHandler() = default;
    CUIParamUpdateHandler(const CUIParamUpdateHandler&) = delete;
    CUIParamUpdateHandler& operator=(const CUIParamUpdateHandler&) = delete;
    ~CUIParamUpdateHandler() override;

    // Unnamed mode's reports; they do nothing (success) unless overridden.
    virtual void performRegisterUIParam(CUIParam* param);
    virtual void onUIParamActivated(CUIParam* param);
    virtual void onUIParamDeactivated(CUIParam* param);
    [[nodiscard]] virtual CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count);
    // Named mode's change report.
    [[nodiscard]] virtual CErrorList* updateNamedParamState(const CUIParamUpdate& update);
    // Whether the implementing view stays disabled whatever its parameters say: its attribute
    // "is-disabled" unless overridden (a view with further reasons of its own adds them).
    virtual bool isDisableRequested();

    // Declares a UI parameter by its path from the implementing object and switches to named mode;
    // returns the declaration's id.
    int32_t registerUIParamName(const CString& path, bool required);
    // Called by a UI parameter's init. Named mode: "Not an object." when the implementing class is
    // not a CObject.
    [[nodiscard]] CErrorList* registerUIParam(CUIParam* param);
    // Recomputes active and, for an implementing view, its disabled state (CView::setDisabled).
    [[nodiscard]] CErrorList* checkUIParamActivity();
    [[nodiscard]] CErrorList* activateUIParam(CUIParam* param);
    [[nodiscard]] CErrorList* deactivateUIParam(CUIParam* param);
    [[nodiscard]] CErrorList* handleUIParam(CUIParam* param, int32_t first, int32_t count);

    // The declaration of an id, or null.
    CNamedParam* namedParam(int32_t id);

    bool active = false;
    bool debug = false;
    bool disableWhenMissing = true;
    bool disableWhenInactive = true;
    bool missingAllowed = false;
    bool namedMode = false;
    int32_t nextId = 0;
    CMap<int32_t, CNamedParam> namedParams;

private:
    CObject* handlerObject();
};

} // namespace tml
