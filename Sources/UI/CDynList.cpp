/*
 * Ties each list's texts to the records written while they are listed. getItems wipes a list's
 * records and then lists it, whereas the lookups go through cachedRecords, which starts a listing
 * only when the list has no entry. After a content change the cache must be emptied before the
 * next lookup, or the old records still answer.
 */
#include "UI/CDynList.h"

namespace tml {

namespace {

constexpr int kMarkerLength = sizeof(kUnavailableMarker) - 1;

bool startsWithMarker(const CString& text) {
    if (text.length() < kMarkerLength) return false;
    for (int i = 0; i < kMarkerLength; ++i)
        if (text.unitAt(i) != static_cast<unsigned char>(kUnavailableMarker[i])) return false;
    return true;
}

} // namespace

CString markUnavailable(const CString& text, bool remove) {
    // One marker goes per call: "[N/A]Hall" becomes "Hall", while "[N/A][N/A]Hall" keeps its
    // second marker.
    if (remove) return startsWithMarker(text) ? text.mid(kMarkerLength, -1) : text;
    if (startsWithMarker(text)) return text;
    CString marked(kUnavailableMarker);
    marked.append(text);
    return marked;
}

int32_t CDynList::getSelectedIndex(int32_t) {
    return -1;
}

CErrorList* CDynList::getItemArgs(int32_t, int32_t, CAttrMap& arguments) {
    arguments.clear();
    return nullptr;
}

int32_t CDynList::getSubList(int32_t listId, int32_t) {
    return listId == kRootList ? 0 : -1;
}

// The listing adds an entry only if it calls recordItem, which is why cachedRecords searches again
// afterwards.
void CDynList::buildItemFlags(int32_t listId) {
    COwnedArray<CString> scratch;
    getListItems(listId, scratch);
}

void CDynList::getItems(int32_t listId, COwnedArray<CString>& items) {
    items.clear();
    // Without the clear, a list shrunk from five items to three would keep records 3 and 4 for
    // findItemByNumber to match.
    itemCache.findOrInsert(listId)->value().clear();
    getListItems(listId, items);
}

CDynList::ItemRecords* CDynList::cachedRecords(int32_t listId) {
    if (!itemCache.find(listId)) buildItemFlags(listId);
    auto* entry = itemCache.find(listId);
    return entry ? &entry->value() : nullptr;
}

int32_t CDynList::findItemByNumber(int32_t listId, int32_t number) {
    ItemRecords* records = cachedRecords(listId);
    if (!records) return -1;
    // Keys ascend, so the first match is the lowest index.
    for (auto* record = records->begin().node(); record; record = record->next())
        if (record->value().number == number) return record->key();
    return -1;
}

int32_t CDynList::getItemValue(int32_t listId, int32_t index) {
    ItemRecords* records = cachedRecords(listId);
    return records ? records->findOrInsert(index)->value().number : -1;
}

bool CDynList::isItemUnavailable(int32_t listId, int32_t index) {
    ItemRecords* records = cachedRecords(listId);
    return records && records->findOrInsert(index)->value().isUnavailable;
}

CDynListItemInfo& CDynList::recordItem(int32_t listId, int32_t index) {
    return itemCache.findOrInsert(listId)->value().findOrInsert(index)->value();
}

} // namespace tml
