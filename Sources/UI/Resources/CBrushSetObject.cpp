#include "UI/Resources/CBrushSetObject.h"

#include "Core/ObjectClass.h"
#include "UI/Resources/DataSetAttr.h"

namespace tml {

CBrushSetObject::~CBrushSetObject() {
    delete m_brushSet;
}

void CBrushSetObject::describe(CClassBinder<CBrushSetObject>& binder) {
    TML_BIND_ATTR(binder, "file", attrFile);
}

CErrorList* CBrushSetObject::attrFile(CAttrValue* value) {
    TML_CHECK_OWNER(loadDataSetAttr(*this, value, m_brushSet), fullName());
    return nullptr;
}

} // namespace tml
