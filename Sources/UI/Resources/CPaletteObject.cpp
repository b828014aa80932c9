#include "UI/Resources/CPaletteObject.h"

#include "Core/ObjectClass.h"
#include "UI/Resources/DataSetAttr.h"

namespace tml {

CPaletteObject::~CPaletteObject() {
    delete m_palette;
}

void CPaletteObject::describe(CClassBinder<CPaletteObject>& binder) {
    TML_BIND_ATTR(binder, "file", attrFile);
}

CErrorList* CPaletteObject::attrFile(CAttrValue* value) {
    TML_CHECK_OWNER(loadDataSetAttr(*this, value, m_palette), fullName());
    return nullptr;
}

} // namespace tml
