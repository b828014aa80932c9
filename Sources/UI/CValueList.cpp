/*
 * Builds the item texts of a list in a local array and publishes them only when something changed.
 * Start-up, a new capacity and "update-values" all lead to updateValues, which gathers the fixed
 * items, lets fillValues add the rest, cuts to capacity, splits off the raw texts and compares
 * with what is stored. The stored arrays are touched last, so an error from fillValues leaves them
 * alone, and listeners notified afterwards already read the new content.
 */
#include "UI/CValueList.h"

#include "Core/ObjectClass.h"

namespace tml {

namespace {

// The text a list may put first: no value.
constexpr const char* kEmptyValueText = "---";

// The last position at which separator's code units occur in text, -1 for none.
int findLast(const CString& text, const CString& separator) {
    const int length = separator.length();
    // Scans backwards, so the first match is the last occurrence: in "a;b;3" with ";" the result
    // is 3. A separator longer than the text makes start negative at once and gives -1. An empty
    // separator would match at the text's end, so updateValues tests for that before calling.
    for (int start = text.length() - length; start >= 0; --start) {
        int i = 0;
        while (i < length && text.unitAt(start + i) == separator.unitAt(i)) ++i;
        if (i == length) return start;
    }
    return -1;
}

// Appends the running text as one item, when it holds anything, and empties it.
void flushItem(CString& text, COwnedArray<CString>& items) {
    if (text.isEmpty()) return;
    items.add(text);
    text = CString();
}

} // namespace

void CValueList::describe(CClassBinder<CValueList>& binder) {
    TML_BIND_ATTR(binder, "max-capacity", attrMaxCapacity);
    TML_BIND_EVENT(binder, "update-values", onUpdateValues);
}

CErrorList* CValueList::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    isAddEmptyValue = getAttrBool(CString("add-empty-value"));
    isAddManualItems = getAttrBool(CString("is-add-manual-items"));
    separator = getAttrString(CString("separator-char"));
    return nullptr;
}

CErrorList* CValueList::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    TML_CHECK_OWNER(updateValues(), fullName());
    TML_CHECK_OWNER(notifyEvent(CString("value-list-ready"), false), fullName());
    return nullptr;
}

CErrorList* CValueList::attrMaxCapacity(CAttrValue* value) {
    const int32_t capacity = value ? value->getInt() : 0;
    if (capacity == maxCapacity) return nullptr;
    maxCapacity = capacity;
    TML_CHECK_OWNER(updateValues(), fullName());
    return nullptr;
}

CErrorList* CValueList::onUpdateValues() {
    TML_CHECK_OWNER(updateValues(), fullName());
    return nullptr;
}

CErrorList* CValueList::fillValues(COwnedArray<CString>& items) {
    collectManualItems(this, items);
    return nullptr;
}

CErrorList* CValueList::updateValues() {
    COwnedArray<CString> items;
    if (isAddEmptyValue) items.add(CString(kEmptyValueText));
    if (isAddManualItems) collectManualItems(this, items);
    // Taken before fillValues adds anything, because the capacity applies only behind this point:
    // with 1 fixed item, a capacity of 3 and 6 items in all, 4 remain.
    fixedCount = items.count();
    TML_CHECK_OWNER(fillValues(items), fullName());

    if (maxCapacity > 0 && items.count() > fixedCount + maxCapacity) items.setCount(fixedCount + maxCapacity);

    COwnedArray<CString> raw;
    // The full texts must be copied before the loop below shortens the items in place.
    raw.assign(items);
    if (!separator.isEmpty()) {
        for (CString* item : items) {
            const int position = findLast(*item, separator);
            if (position >= 0) *item = item->mid(0, position);
        }
    }

    // Different counts settle the question without reading an element. The loop therefore runs
    // only with equal counts, which keeps its indexes valid in all four arrays, as values and
    // rawValues are always replaced together.
    bool changed = items.count() != values.count();
    for (int i = 0; !changed && i < items.count(); ++i)
        changed = *items[i] != *values[i] || *raw[i] != *rawValues[i];
    if (!changed) return nullptr;

    values.assign(items);
    rawValues.assign(raw);
    TML_CHECK_OWNER(notifyEvent(CString("values-changed"), false), fullName());
    return nullptr;
}

CString CValueList::joinValues(const char* separator) const {
    CString joined;
    for (int i = 0; i < values.count(); ++i) {
        if (i > 0) joined.append(separator);
        joined.append(*values[i]);
    }
    return joined;
}

CString CValueList::fillTemplate(const CString& text, const char* emptyText) const {
    CString joined = joinValues(", ");
    if (joined.isEmpty()) joined = CString(emptyText);
    CString filled;
    const int length = text.length();
    for (int i = 0; i < length; ++i) {
        // The test for a following unit keeps a "%" at the very end as plain text. After a match
        // the extra step skips the "s".
        if (text.unitAt(i) == '%' && i + 1 < length && text.unitAt(i + 1) == 's') {
            filled.append(joined);
            ++i;
        } else {
            filled.appendUnit(text.unitAt(i));
        }
    }
    return filled;
}

CErrorList* CValueList::setValues(const COwnedArray<CString>& items) {
    values.assign(items);
    rawValues.assign(values);
    TML_CHECK_OWNER(notifyEvent(CString("values-changed"), false), fullName());
    return nullptr;
}

void CValueList::collectManualItems(const CObject* object, COwnedArray<CString>& items) {
    CString text;
    for (int i = 0; i < object->childCount(); ++i) {
        const CObject* child = object->child(i);
        const CString& tag = child->tag();
        if (tag == "content") {
            text.append(child->getAttrString(CString("value")));
        } else if (tag == "ui:textview-br") {
            text.append("[BR]");
        } else if (tag == "ui:textview-p") {
            text.append(child->getAttrString(CString("content")));
            // Flushing before the recursion puts a paragraph's own text ahead of its nested
            // paragraphs and keeps the two from merging, since the nested call starts with its own
            // empty running text.
            flushItem(text, items);
            collectManualItems(child, items);
        }
    }
    flushItem(text, items);
}

} // namespace tml
