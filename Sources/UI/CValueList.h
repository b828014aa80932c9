#pragma once
// A value list (class tag "ui:value-list-manual"): an invisible object of the editor's tree that
// holds the item texts of selector titles, popup lines, scale labels and group lists, in two
// parallel arrays. values are the texts controls show, rawValues the full item texts; they differ
// only with a separator: with "separator-char" ";" the item "Mono;3" shows "Mono" and keeps
// "Mono;3", so that a consumer can read the number behind the separator. A consumer looks the list
// up by name, reads both arrays as they are, and listens for its "values-changed".
//
// The list's own items are the paragraphs written inside it in the description: "ui:textview-p"
// children holding "content" children (collectManualItems); a derived list fills them from
// elsewhere (fillValues). A rebuild (updateValues) puts "---" first with "add-empty-value", then
// the manual items with "is-add-manual-items" (these fixed items are never cut), then the filled
// items, at most "max-capacity" of them when that is above 0; it sends "values-changed" only when
// a display or a raw text changed. setValues replaces the content directly and always sends it.
//
// Attributes: "add-empty-value", "is-add-manual-items" and "separator-char" (any text) are read
// once, in init; "max-capacity" rebuilds whenever it changes. Events handled: "update-values"
// (rebuild). Events sent, without arguments: "values-changed", and "value-list-ready" once, when
// the children are built. A rebuild that fails keeps both arrays as they were.
// User-interface thread only.
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

template <typename T> class CClassBinder;

class CValueList : public CObject {
    TML_OBJECT_CLASS(CValueList)

public:
    CValueList() = default;
    ~CValueList() override = default;

    // Binds "max-capacity" and "update-values".
    static void describe(CClassBinder<CValueList>& binder);

    // CObject's init, then the three options.
    [[nodiscard]] CErrorList* init() override;
    // CObject's initChilds, a rebuild with the children in place, then "value-list-ready".
    [[nodiscard]] CErrorList* initChilds() override;

    // "max-capacity": a value other than the stored one is stored and rebuilds the list.
    [[nodiscard]] virtual CErrorList* attrMaxCapacity(CAttrValue* value);
    // "update-values": rebuilds the list.
    [[nodiscard]] virtual CErrorList* onUpdateValues();
    // Appends the list's own items to items, which may hold the fixed items already (an override
    // may also remove them). The default appends the manual items of the list itself.
    [[nodiscard]] virtual CErrorList* fillValues(COwnedArray<CString>& items);

    // Recomputes both arrays from the fixed and the filled items; see the file comment.
    [[nodiscard]] CErrorList* updateValues();
    // Replaces the content: values become copies of items, rawValues copies of them, no separator
    // applied and nothing compared; then "values-changed", whose error is returned.
    [[nodiscard]] CErrorList* setValues(const COwnedArray<CString>& items);
    // Appends the item texts written as children of object to items (never clears it). Per child,
    // by tag: "content" adds its "value" to a running text, "ui:textview-br" adds "[BR]",
    // "ui:textview-p" adds its own "content" attribute, ends the running text as one item (when
    // not empty) and then collects its own children the same way; any other child is skipped with
    // its children. A running text left at the end is one more item. So a paragraph of 'Line one',
    // a line break and 'line two' is the single item 'Line one[BR]line two', and an empty
    // paragraph gives none. Text views collect their own paragraph children with it.
    static void collectManualItems(const CObject* object, COwnedArray<CString>& items);

    int count() const { return values.count(); }
    // The display text and the full text of item index (0 <= index < count()).
    const CString& value(int index) const { return *values[index]; }
    const CString& rawValue(int index) const { return *rawValues[index]; }
    // The display texts in item order with separator between two of them.
    CString joinValues(const char* separator) const;
    // text with every "%s" replaced by the display texts joined with ", ", or by emptyText when
    // that join is empty; the texts put in are not scanned again.
    CString fillTemplate(const CString& text, const char* emptyText) const;

    // The number of items the last rebuild put in front of the filled ones ("---" and the manual
    // items).
    int32_t fixedCount = 0;
    bool isAddEmptyValue = false;
    bool isAddManualItems = false;
    // The most filled items kept; 0 or less: no limit.
    int32_t maxCapacity = 0;
    // The text that ends an item's display part (its last occurrence); empty: none.
    CString separator;
    // Display texts, in item order, and the full texts, index for index.
    COwnedArray<CString> values;
    COwnedArray<CString> rawValues;
};

} // namespace tml
