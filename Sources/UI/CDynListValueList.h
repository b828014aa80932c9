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

    // The value list's full texts, whatever the list id: each cut at the last occurrence of the
    // separator into the item text before it and the number after it (recorded as the item's
    // number), else whole with its index as number; a number text that is no integer also gives
    // the index. Nothing without a value list.
    void getListItems(int32_t listId, COwnedArray<CString>& items) override;

    // Binds target, a list reference of owner, to what owner's attribute attrName names: a dynamic
    // list object directly, or a value list through the owner's child "dynlist-value-list" that
    // wraps it (made from the template named by owner's "dynlist-value-list-tag"; an existing
    // child of that name is bound again instead). A non-empty eventName is the reference's change
    // event and owner's handler of the list's "dynamic-list-updated". With required, a reference
    // that does not resolve fails ("invalid dynamic/value list") and the missing list is reported.
    [[nodiscard]] static CErrorList* bindList(CObject* owner, CTarget<CDynListObject*>& target,
                                              const CString& attrName, const CString& eventName,
                                              bool required);

    CTarget<CValueList*> valueList;
};

} // namespace tml
