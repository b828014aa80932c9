#pragma once
// The object "ui:view-state": a child of a view that carries one state definition (the attributes
// named by "state-attrs" with their values, "duration" and "morph-duration") and registers it with
// its parent view under "state-name". It has the plain object description; its initialisation
// takes the parent as its owner view.
#include "Core/CObject.h"
#include "Core/CString.h"

namespace tml {

class CView;

class CViewState : public CObject {
public:
    CViewState() = default;
    ~CViewState() override = default;

    // The creator of "ui:view-state".
    static CViewState* create(CClassDescription* description);

    // Takes the parent view as the owner ("Parent object is not a view." otherwise) and "state-name"
    // ("State name is empty." when empty), and registers the definition with the view.
    [[nodiscard]] CErrorList* initChilds() override;
    // Removes the view's definition of the name.
    void detach() override;

    // The name the definition is registered under, and the parent view; empty and null before
    // initialisation.
    CString stateName;
    CView* ownerView = nullptr;
};

} // namespace tml
