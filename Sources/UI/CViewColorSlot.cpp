#include "UI/CViewColorSlot.h"

namespace tml {

CViewColorSlot* CViewColorSlot::create(CClassDescription* description) {
    CViewColorSlot* slot = new CViewColorSlot();
    slot->setClassDescription(description);
    return slot;
}

} // namespace tml
