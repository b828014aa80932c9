#pragma once
// The pool of string and raw-data items that the values of a data-typed parameter refer to by
// index. Every holder of such values (storage, parameter info, timed change, change buffer, undo
// record) owns a pool of its own; items are copied between pools and get a new index in the pool
// that receives them.
//
// A new item gets the index counter + 1. The counter never decreases while items are removed, so an
// index is not reused until the pool is cleared; after a load it is the largest index read. Should
// it reach the largest 32-bit index, a new item takes the lowest free positive index instead.
//
// Pool stream: int32 item count N, then per item in ascending index order int32 index, int32 type
// (1 string, 2 raw) and the item's own stream form.
//
// No lock: a pool is guarded by whatever guards its holder.
#include "Audio/CAudioParamDataItem.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlock.h"
#include "Core/COutputStream.h"
#include "Core/CPosInputStream.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CAudioParamData {
public:
    TML_POOL_OBJECT

    // The least number of bytes that one item takes in a pool stream.
    static constexpr int kMinItemBytes = 12;

    CAudioParamData() = default;
    CAudioParamData(const CAudioParamData&) = delete;
    CAudioParamData& operator=(const CAudioParamData&) = delete;
    ~CAudioParamData() { clear(); }

    // A pool without items that lives as long as the library, for changes that carry none.
    static const CAudioParamData& empty();

    // The item index that a value holds: the value rounded to the nearest integer, halves away
    // from zero. A value outside the 32-bit range, or not a number, gives an index no pool holds.
    static int32_t indexOf(double value);

    // Adds a string item with a copy of the text (same width) and returns its index.
    int32_t addString(const CString& text);
    // Adds an empty raw item and returns its index.
    int32_t addRaw();
    // Adds a copy of the item that source (which may be this pool) holds under index and returns
    // the new index. A source without that item adds nothing and gives 0; callers pass indices
    // taken from values that refer to source.
    int32_t copyItem(int32_t index, const CAudioParamData& source);
    // Removes and deletes the item under index; nothing when there is none.
    void removeItem(int32_t index);
    // Deletes every item and sets the counter to 0.
    void clear();

    // The text of a string item; the shared empty string for a raw item or no item.
    const CString& getString(int32_t index) const;
    // The bytes of a raw item; a shared empty block for a string item or no item.
    const CMemoryBlock& getRaw(int32_t index) const;
    // The item under index, or null.
    const CAudioParamDataItem* getItem(int32_t index) const;
    bool hasItem(int32_t index) const { return m_items.find(index) != nullptr; }
    int count() const { return m_items.count(); }
    int32_t counter() const { return m_counter; }

    // Makes this pool a copy of other: its counter and a clone of each item under the same index.
    void assign(const CAudioParamData& other);

    // Writes the pool stream; stops at the first stream error.
    [[nodiscard]] CErrorList* save(COutputStream& out) const;
    // Replaces the pool by the content of a pool stream. A count of 0 or less gives an empty pool;
    // a count larger than the items the stream has room for fails with "Invalid item count %1 (%2
    // bytes left)." before any item is read; an item type other than 1 or 2 fails with "Unknown
    // data type %1 encountered". After a failure the pool holds what was read before it.
    [[nodiscard]] CErrorList* load(CPosInputStream& in);

private:
    // Puts item under index (deleting an item there) and raises the counter to index.
    void put(int32_t index, CAudioParamDataItem* item);
    // Adds item under the next index and returns that index.
    int32_t add(CAudioParamDataItem* item);

    int32_t m_counter = 0;
    CMap<int32_t, CAudioParamDataItem*> m_items; // owned items
};

} // namespace tml
