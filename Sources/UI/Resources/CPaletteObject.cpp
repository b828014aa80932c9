/*
 * Routes the "file" attribute into the deferred palette and returns a failure under this object's
 * full name.
 */
#include "UI/Resources/CPaletteObject.h"

#include "Core/ObjectClass.h"

namespace tml {

void CPaletteObject::describe(CClassBinder<CPaletteObject>& binder) {
    TML_BIND_ATTR(binder, "file", attrFile);
}

CErrorList* CPaletteObject::attrFile(CAttrValue* value) {
    TML_CHECK_OWNER(m_palette.setFile(*this, value), fullName());
    return nullptr;
}

} // namespace tml
