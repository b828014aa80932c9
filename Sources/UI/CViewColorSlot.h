#pragma once
// The object "ui:view-color-slot": a child of a view that sets one entry ("slot-index") of the
// view's colour slot table to a colour name ("color"). It has the plain object description; its
// initialisation takes the parent as its owner view and names the entry, growing the table when
// needed. A negative or too large index logs "Invalid slot index %i" and names nothing. Removing
// the object leaves the entry named.
#include "Core/CObject.h"

namespace tml {

class CView;

class CViewColorSlot : public CObject {
public:
    CViewColorSlot() = default;
    ~CViewColorSlot() override = default;

    // The creator of "ui:view-color-slot".
    static CViewColorSlot* create(CClassDescription* description);

    // Fails with "Parent object is not a view." when the parent is not a view.
    [[nodiscard]] CErrorList* init() override;

    // The parent view, taken at initialisation; null before.
    CView* ownerView = nullptr;
};

} // namespace tml
