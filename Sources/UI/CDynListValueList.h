#pragma once
// A value list seen as a dynamic list (class tag "ui:dynlist-value-list"): one list, the same for
// every id, of the items of the CValueList that its attribute "value-list" names. It follows the
// value list's "values-changed" with its own handler of that name, which sends the change notice
// ("dynamic-list-updated", cache emptied). The run-time template "ui:dynlist-value-list" of the
// editor's description (one attribute, "value-list") makes one wherever a view names a value list
// in place of a dynamic list.
#include "Core/CTarget.h"
#include "UI/CDynListObject.h"
#include "UI/CValueList.h"

namespace tml {

template <typename T> class CClassBinder;

class CDynListValueList : public CDynListObject {
    TML_OBJECT_CLASS(CDynListValueList)

public:
    CDynListValueList() = default;
    // Releases the reference (withdrawing its subscription to the value list), then the cache.
    ~CDynListValueList() override = default;

    // Binds "values-changed".
    static void describe(CClassBinder<CDynListValueList>& binder);

    // CObject's init; then binds the reference to "value-list" with "values-changed" as its change
    // event, reporting a missing list, and listens to the list's "values-changed".
    [[nodiscard]] CErrorList* init() override;
    // "values-changed": the change notice.
    [[nodiscard]] virtual CErrorList* onValuesChanged();

    // Lists nothing for now: the value list's items are not listed yet.
    void getListItems(int32_t listId, COwnedArray<CString>& items) override;

    CTarget<CValueList*> valueList;
};

} // namespace tml
