#pragma once
// The object "ui:view-command": a child of a view bound to one of the view's event names
// ("on-event"); when the event runs, the command does what its attributes ask for (run events on
// other objects, switch the view's states, set attributes). It has the plain object description;
// its initialisation takes the parent as its owner view.
#include "Core/CObject.h"

namespace tml {

class CView;

class CViewCommand : public CObject {
public:
    CViewCommand() = default;
    ~CViewCommand() override = default;

    // The creator of "ui:view-command".
    static CViewCommand* create(CClassDescription* description);

    // The parent view, taken at initialisation; null before.
    CView* ownerView = nullptr;
};

} // namespace tml
