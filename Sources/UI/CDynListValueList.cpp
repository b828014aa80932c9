/*
 * Presents a value list's texts as list items with numbers, and lets views accept either kind of
 * list under one attribute. bindList puts a wrapper child around a value list or binds a dynamic
 * list directly, so the view deals with one interface. A change in the values passes through
 * onValuesChanged to notifyListUpdated and on to the handler that bindList registered.
 */
#include "UI/CDynListValueList.h"

#include "Core/ObjectClass.h"

namespace tml {

namespace {

// The last position at which the whole separator matches text; -1 for none or an empty separator.
int32_t lastSeparatorAt(const CString& text, const CString& separator) {
    const int32_t length = separator.length();
    if (length == 0) return -1;
    // The search runs backwards from the last position where the separator fits. With "/" in
    // "a/b/3" it starts at 4 and matches at 3. A text shorter than the separator starts below
    // zero, so the loop is skipped and the result is -1.
    for (int32_t at = text.length() - length; at >= 0; --at) {
        int32_t i = 0;
        while (i < length && text.unitAt(at + i) == separator.unitAt(i)) ++i;
        if (i == length) return at;
    }
    return -1;
}

} // namespace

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

void CDynListValueList::getListItems(int32_t listId, COwnedArray<CString>& items) {
    const CValueList* list = valueList.resolve();
    if (!list) return;
    const int32_t first = items.count();
    for (int32_t i = 0; i < list->rawValues.count(); ++i) {
        const CString& text = *list->rawValues[i];
        // The position is the fallback number, kept when there is no separator or the part after
        // it is not an integer.
        int32_t number = i;
        CString* item = nullptr;
        const int32_t at = lastSeparatorAt(text, list->separator);
        if (at < 0) {
            item = new CString(text);
        } else {
            // For "a/b/3" cut at 3, the item is "a/b" and the number text starts at 4, giving 3.
            item = new CString(text.mid(0, at));
            // The whole separator is skipped, also one of several characters.
            const int32_t from = at + list->separator.length();
            bool isNumber = false;
            const int32_t parsed = text.mid(from, text.length() - from).toInt(0, &isNumber);
            if (isNumber) number = parsed;
        }
        items.add(item);
        // Subtracting first makes the index relative to this listing, even if the array already
        // held texts.
        recordItem(listId, items.count() - 1 - first).number = number;
    }
}

CErrorList* CDynListValueList::bindList(CObject* owner, CTarget<CDynListObject*>& target,
                                        const CString& attrName, const CString& eventName, bool required) {
    const CString& text = owner->getAttrString(attrName);
    // A name that finds nothing, or finds another kind of object, gives null here and takes the
    // direct binding below.
    if (auto* list = dynamic_cast<CValueList*>(owner->findObject(text))) {
        const CString wrapperName("dynlist-value-list");
        CObject* wrapper = dynamic_cast<CDynListValueList*>(owner->findChild(wrapperName));
        if (!wrapper) {
            CAttrMap arguments;
            // The wrapper's init binds its own reference through this attribute, so it must be
            // supplied when the child is created.
            arguments.setFromText("value-list", list->fullName());
            CDynListValueList* made = nullptr;
            TML_CHECK_OWNER(owner->createChild(made, owner->getAttrString(CString("dynlist-value-list-tag")),
                                               wrapperName, true, nullptr, &arguments),
                            owner->fullName());
            wrapper = made;
        }
        // The target refers to the wrapper by its full name, because owner's attribute names the
        // value list and not a dynamic list.
        target.init(owner, wrapper->fullName(), eventName, nullptr, CString());
    } else {
        target.init(owner, CString(), eventName, nullptr, attrName);
    }
    target.setReportMissing(required);
    // An optional reference may stay unresolved and still gets its listener below.
    if (required && !target.resolve())
        return TML_ERROR(
            owner->fullName(),
            "@tmlstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value list "
            "'%2' (in '%3').",
            attrName, text, owner->fullName());
    if (!eventName.isEmpty()) target.listen(CString("dynamic-list-updated"), eventName);
    return nullptr;
}

} // namespace tml
