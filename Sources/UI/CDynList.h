#pragma once
// The numbered-list interface through which views take item texts from another object: the items
// a button steps through or opens, a text view's paragraphs, a control array's values and titles,
// popup lists. A source may serve a tree of lists: list -1 is the root, which opens list 0, and an
// item may open a further list (getSubList). Item indices count from 0 in the order the source
// appends the texts.
//
// Besides the texts a source records facts about single items (unavailable, number) in the item
// cache while it lists them. getItems re-reads a list and leaves its records fresh; the lookups
// (findItemByNumber, getItemValue, isItemUnavailable) use the records cached and build a list that
// has no entry yet with buildItemFlags. A list counts as cached when the cache holds an entry for
// it, even an empty one. A source whose content changed empties the whole cache (every list) so
// that the next query builds afresh; the object form does that in CDynListObject::notifyListUpdated.
//
// The text marker of an unavailable item is "[N/A]" at the start of the item's text
// (markUnavailable). User-interface thread only.
#include "Core/CAttrMap.h"
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "UI/CDynListItemInfo.h"

#include <cstdint>

namespace tml {

// The text that marks an item as unavailable, in front of the item's text.
inline constexpr const char kUnavailableMarker[] = "[N/A]";

// The text with the marker put in front (never doubled: a marked text comes back as it is), or
// with remove the text with a leading marker taken off (the empty text when nothing follows it;
// an unmarked text comes back as it is). Code units are compared exactly, in either width.
CString markUnavailable(const CString& text, bool remove);

class CDynList : public CCheckedObject {
public:
    // Pseudo-list id a caller starts from to learn the first list.
    static constexpr int32_t kRootList = -1;

    // Item index to record, ascending.
    using ItemRecords = CMap<int32_t, CDynListItemInfo>;
    // List id to the records of that list.
    using ItemCache = CMap<int32_t, ItemRecords>;

    CDynList() = default;
    CDynList(const CDynList&) = delete;
    CDynList& operator=(const CDynList&) = delete;
    ~CDynList() override = default;

    // ---- The source's operations, with the interface's defaults --------------------------------

    // The index of the item shown as the current one in that list; -1 for none (the default).
    virtual int32_t getSelectedIndex(int32_t listId);
    // The event arguments that choosing the item adds. The default empties the map.
    [[nodiscard]] virtual CErrorList* getItemArgs(int32_t listId, int32_t index, CAttrMap& arguments);
    // The list the item opens, -1 for none. By default only the root leads anywhere (to list 0, for
    // any item), so the source offers list 0 alone.
    virtual int32_t getSubList(int32_t listId, int32_t index);
    // Appends the texts of the list's items to items (new strings the caller owns) and records the
    // items that have a number or are unavailable (recordItem). The interface's own callers always
    // pass an empty array, so an item's index is the count of texts appended before it.
    virtual void getListItems(int32_t listId, COwnedArray<CString>& items) = 0;
    // Fills the list's records without returning texts: the default lists the items into a scratch
    // array and drops the texts, last first.
    virtual void buildItemFlags(int32_t listId);

    // ---- Reading lists ------------------------------------------------------------------------

    // Deletes the array's strings (last first), empties the list's records, creating its entry when
    // missing, and lists the items into the array: the list is cached afterwards, with exactly the
    // records written now.
    void getItems(int32_t listId, COwnedArray<CString>& items);
    // The lowest item index whose number equals number; -1 when none does or the list cannot be
    // built.
    int32_t findItemByNumber(int32_t listId, int32_t number);
    // The item's number; -1 when the item has none (also for an index past the end, which gets an
    // empty record) or the list cannot be built.
    int32_t getItemValue(int32_t listId, int32_t index);
    // The item's unavailable flag; false for an item without a record or a list that cannot be
    // built.
    bool isItemUnavailable(int32_t listId, int32_t index);

    // The record of an item, created with the defaults when missing (with the list's entry):
    // where a source writes what it knows of an item while it lists it.
    CDynListItemInfo& recordItem(int32_t listId, int32_t index);

    ItemCache itemCache;

private:
    // The list's records, built with buildItemFlags when the cache has no entry for it; null when
    // it still has none.
    ItemRecords* cachedRecords(int32_t listId);
};

} // namespace tml
