/*
 * Routes the "file" attribute into the deferred brush set and returns a failure under this
 * object's full name.
 */
#include "UI/Resources/CBrushSetObject.h"

#include "Core/ObjectClass.h"

namespace tml {

void CBrushSetObject::describe(CClassBinder<CBrushSetObject>& binder) {
    TML_BIND_ATTR(binder, "file", attrFile);
}

CErrorList* CBrushSetObject::attrFile(CAttrValue* value) {
    TML_CHECK_OWNER(m_brushSet.setFile(*this, value), fullName());
    return nullptr;
}

} // namespace tml
