#include "UI/CDynListValueList.h"

#include "Core/ObjectClass.h"

namespace tml {

void CDynListValueList::describe(CClassBinder<CDynListValueList>& binder) {
    TML_BIND_EVENT(binder, "values-changed", onValuesChanged);
}

CErrorList* CDynListValueList::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    const CString valuesChanged("values-changed");
    valueList.init(this, CString(), valuesChanged, nullptr, CString("value-list"));
    valueList.setReportMissing(true);
    valueList.listen(valuesChanged, valuesChanged);
    return nullptr;
}

CErrorList* CDynListValueList::onValuesChanged() {
    TML_CHECK_OWNER(notifyListUpdated(), fullName());
    return nullptr;
}

void CDynListValueList::getListItems(int32_t, COwnedArray<CString>&) {}

} // namespace tml
