/*
 * Keeps numbered string and raw items in an ordered map that owns them, and moves them to and from
 * a stream. New items pass through add, which picks an index, and then put, which stores the item
 * and keeps the counter at or above every index in the pool. Copying between pools clones the
 * item, so each pool deletes just its own. The getters hand out references or pointers into the
 * pool, which end with the removal of the item, a clear or a load.
 */
#include "Audio/CAudioParamData.h"

#include "Audio/CAudioParamDataItemRaw.h"
#include "Audio/CAudioParamDataItemString.h"
#include "Audio/CAudioParamFormat.h"
#include "Audio/StreamBudget.h"

#include <cmath>

namespace tml {

namespace {

// getRaw returns a reference, so its fallback must be an object that outlives the call.
const CMemoryBlock& emptyBlock() {
    static const CMemoryBlock block{};
    return block;
}

} // namespace

const CAudioParamData& CAudioParamData::empty() {
    static const CAudioParamData pool;
    return pool;
}

int32_t CAudioParamData::indexOf(double value) {
    // Rounding comes before the range check, so the cast sees just values an int32_t can hold:
    // 2147483647.4 passes as 2147483647, while 2147483647.5 rounds to 2147483648 and gives
    // INT32_MIN.
    const double rounded = roundHalfAway(value);
    // Comparisons with NaN are false, so a NaN takes the first branch as well.
    if (!(rounded >= double(INT32_MIN) && rounded <= double(INT32_MAX))) return INT32_MIN;
    return int32_t(rounded);
}

int32_t CAudioParamData::add(CAudioParamDataItem* item) {
    int32_t index;
    if (m_counter < INT32_MAX) {
        index = ++m_counter;
    } else {
        // Only after a pool stream named the largest index: take the lowest free positive one.
        index = 1;
        // Keys come in ascending order, so the first gap is the answer: with keys -3, 1, 2 and 4
        // the index moves from 1 to 3 and stops at 4.
        for (auto node = m_items.begin(); node && index < INT32_MAX; ++node) {
            if (node->key() < index) continue;
            if (node->key() > index) break;
            ++index;
        }
    }
    put(index, item);
    return index;
}

void CAudioParamData::put(int32_t index, CAudioParamDataItem* item) {
    auto* node = m_items.findOrInsert(index);
    // For a new index this relies on findOrInsert giving the fresh node a null value.
    delete node->value();
    node->value() = item;
    if (index > m_counter) m_counter = index;
}

int32_t CAudioParamData::addString(const CString& text) {
    return add(new CAudioParamDataItemString(text));
}

int32_t CAudioParamData::addRaw() {
    return add(new CAudioParamDataItemRaw());
}

int32_t CAudioParamData::copyItem(int32_t index, const CAudioParamData& source) {
    const CAudioParamDataItem* item = source.getItem(index);
    if (!item) return 0;
    // The clone is complete before add touches the map, which is why source may be this pool.
    return add(item->clone());
}

void CAudioParamData::removeItem(int32_t index) {
    auto* node = m_items.find(index);
    if (!node) return;
    // The pointer is taken out first, because the node cannot be used after the erase.
    CAudioParamDataItem* item = node->value();
    m_items.erase(node);
    delete item;
}

void CAudioParamData::clear() {
    for (auto node = m_items.begin(); node; ++node) {
        delete node->value();
        node->value() = nullptr;
    }
    m_items.clear();
    m_counter = 0;
}

const CAudioParamDataItem* CAudioParamData::getItem(int32_t index) const {
    auto* node = m_items.find(index);
    return node ? node->value() : nullptr;
}

const CString& CAudioParamData::getString(int32_t index) const {
    const CAudioParamDataItem* item = getItem(index);
    // The type check is what makes the downcast valid; a raw item must not reach it.
    if (item && item->getType() == CAudioParamFormat::kString)
        return static_cast<const CAudioParamDataItemString*>(item)->text();
    return CString::empty();
}

const CMemoryBlock& CAudioParamData::getRaw(int32_t index) const {
    const CAudioParamDataItem* item = getItem(index);
    if (item && item->getType() == CAudioParamFormat::kRaw)
        return static_cast<const CAudioParamDataItemRaw*>(item)->bytes();
    return emptyBlock();
}

void CAudioParamData::assign(const CAudioParamData& other) {
    if (this == &other) return;
    clear();
    for (auto node = other.m_items.begin(); node; ++node) put(node->key(), node->value()->clone());
    // Set last, since put raises the counter just to the largest copied index. If other held 1 to
    // 3 and lost 3, its counter is still 3, and both pools give 4 next.
    m_counter = other.m_counter;
}

CErrorList* CAudioParamData::save(COutputStream& out) const {
    TML_CHECK(out.writeInt(m_items.count()));
    for (auto node = m_items.begin(); node; ++node) {
        TML_CHECK(out.writeInt(node->key()));
        // load needs the type ahead of the data to choose the class that reads it.
        TML_CHECK(out.writeInt(node->value()->getType()));
        TML_CHECK(node->value()->save(out));
    }
    return nullptr;
}

CErrorList* CAudioParamData::load(CPosInputStream& in) {
    clear();
    int32_t n;
    TML_CHECK(in.readInt(n));
    if (n <= 0) return nullptr;
    int64_t left = 0;
    TML_CHECK(bytesLeft(in, left));
    // An item takes at least 12 bytes: index, type and a length of 4 bytes each. With 30 bytes
    // left, a count of 2 passes and 3 fails.
    if (!fitsInto(n, kMinItemBytes, left))
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CAudioParamData_load_CountError Invalid item count %1 (%2 bytes left).",
                         CString::fromInt(n), bytesText(left));
    for (int32_t i = 0; i < n; ++i) {
        int32_t index;
        int32_t type;
        TML_CHECK(in.readInt(index));
        // Raised before the type is read, so an index counts even if its item then fails to load.
        if (index > m_counter) m_counter = index;
        TML_CHECK(in.readInt(type));
        CAudioParamDataItem* item;
        if (type == CAudioParamFormat::kString)
            item = new CAudioParamDataItemString();
        else if (type == CAudioParamFormat::kRaw)
            item = new CAudioParamDataItemRaw();
        else
            return TML_ERROR(CString::empty(),
                             "@tmlstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
                             CString::fromInt(type));
        // The pool owns the item before its data is read, so a failing load does not leak it. An
        // index that occurs twice in the stream keeps the later item.
        put(index, item);
        TML_CHECK(item->load(in));
    }
    return nullptr;
}

} // namespace tml
