#pragma once
// The object "ui:view-color-slot": a child of a view that sets one entry ("slot-index") of the
// view's colour slot table to a colour name ("color"). It has the plain object description; its
// initialisation takes the parent as its owner view.
#include "Core/CObject.h"

namespace tml {

class CView;

class CViewColorSlot : public CObject {
public:
    CViewColorSlot() = default;
    ~CViewColorSlot() override = default;

    // The creator of "ui:view-color-slot".
    static CViewColorSlot* create(CClassDescription* description);

    // The parent view, taken at initialisation; null before.
    CView* ownerView = nullptr;
};

} // namespace tml
