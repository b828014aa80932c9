/*
 * Copies one child object's index and colour name into its parent view's slot table, once, during
 * init.
 */
#include "UI/CViewColorSlot.h"

#include "Core/Log.h"
#include "UI/CView.h"
#include "UI/CViewColorSlots.h"

namespace tml {

CViewColorSlot* CViewColorSlot::create(CClassDescription* description) {
    CViewColorSlot* slot = new CViewColorSlot();
    slot->setClassDescription(description);
    return slot;
}

CErrorList* CViewColorSlot::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    ownerView = dynamic_cast<CView*>(parent());
    if (!ownerView)
        return TML_ERROR(fullName(),
                         "@tmlstr_CViewColorSlot_init_InvalidParent Parent object is not a view.");
    const int32_t index = getAttrInt(CString("slot-index"));
    // A view without a slot table is no error: the object initialises and names nothing.
    if (!ownerView->colorSlots) return nullptr;
    if (!ownerView->colorSlots->setSlotName(index, getAttrString(CString("color"))))
        logLine("Invalid slot index %i", index);
    // A rejected index ends here too, so it is logged without failing the initialisation.
    return nullptr;
}

} // namespace tml
