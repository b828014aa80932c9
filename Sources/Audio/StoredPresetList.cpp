/*
 * Reads a stored list in two attempts: the store's content first, then the item's embedded default
 * if that content fails to parse. Both attempts go through the same parser, which separates a
 * damaged list (an error) from an empty one (no error, null bank). Errors end here as log entries,
 * so callers see only a bank or null.
 */
#include "Audio/StoredPresetList.h"

#include "Audio/CAudioPresetBank.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryReader.h"

namespace tml::storedpresetlist {

namespace {

// The first bank of a list's content into bank (null for no content or no banks).
[[nodiscard]] CErrorList* parseFirstBank(const CMemoryBlock& data, CAudioPresetBank*& bank) {
    bank = nullptr;
    if (data.size() == 0) return nullptr;
    CMemoryReader reader(data.data(), data.size());
    int32_t count = 0;
    TML_CHECK(reader.readInt(count));
    // A zero or negative count is an empty list, not an error. With a count of 3, only the first
    // bank is loaded and the rest stays unread.
    if (count <= 0) return nullptr;
    auto* read = new CAudioPresetBank();
    if (CErrorList* error = read->load(reader)) {
        delete read;
        return TML_PASS(error, CString::empty());
    }
    bank = read;
    return nullptr;
}

} // namespace

CAudioPresetBank* readFirstBank(const CString& storeName) {
    if (storeName.isEmpty()) return nullptr;
    // "/abc" reads item "abc" from the global store, while "abc" reads it from the local one.
    const bool global = storeName.unitAt(0) == '/';
    CApplicationData& store =
        global ? static_cast<CApplicationData&>(CGlobalData::instance()) : CLocalData::instance();
    const CString item = global ? storeName.mid(1, -1) : storeName;
    CMemoryBlock data;
    store.readData(item, data, CApplicationData::kTypePresetList, false);
    CAudioPresetBank* bank = nullptr;
    CErrorList* error = parseFirstBank(data, bank);
    // No error with a null bank also returns here, so an absent or empty item does not bring in
    // the default.
    if (!error) return bank;
    CErrorList::logAndDelete(CErrorList::add(
        error, __FILE__, __LINE__, CString::empty(),
        "@tmlstr_StoredPresetList_readFirstBank_Damaged The stored preset list '%1' cannot be read; its "
        "embedded default takes its place.",
        storeName));
    store.readEmbeddedData(item, data, CApplicationData::kTypePresetList);
    error = parseFirstBank(data, bank);
    if (!error) return bank;
    CErrorList::logAndDelete(CErrorList::add(
        error, __FILE__, __LINE__, CString::empty(),
        "@tmlstr_StoredPresetList_readFirstBank_DefaultDamaged The embedded preset list '%1' cannot be read "
        "either; the list is empty.",
        storeName));
    return nullptr;
}

} // namespace tml::storedpresetlist
