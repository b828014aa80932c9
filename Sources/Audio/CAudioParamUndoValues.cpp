/*
 * Copies rows from a parameter's storage, or from another record, into an undo record. Items of
 * data-typed values go into this object's own pool, so the rows do not depend on the source's pool
 * afterwards. The before and after rows share one format and one pool; captureBefore sets the
 * format that later copies use.
 */
#include "Audio/CAudioParamUndoValues.h"

#include "Audio/CAudioParamStorage.h"

namespace tml {

namespace {

// The element count of the group's row that a capture takes.
int32_t capturedCount(const CAudioParamStorage& storage, int32_t group, bool absent) {
    if (absent || !storage.isDefined() || group < 0 || group >= storage.groupCount()) return 0;
    return storage.elementCount(group);
}

} // namespace

CAudioParamUndoValues* CAudioParamUndoValues::clone() const {
    CAudioParamUndoValues* copy = new CAudioParamUndoValues();
    copy->group = group;
    copy->format = format;
    copy->beforeCount = beforeCount;
    copy->afterCount = afterCount;
    copy->before.assign(before.data(), before.count());
    copy->after.assign(after.data(), after.count());
    // The pool copy keeps the item indices, so the rows copied above need no translation.
    copy->data.assign(data);
    return copy;
}

void CAudioParamUndoValues::copyRow(CAudioParamValueArray& row, const double* values, int32_t count,
                                    const CAudioParamData& source) {
    const int32_t s = format.elementSize > 0 ? format.elementSize : 0;
    // 3 elements of size 2 make 6 values; a null source gives an empty row.
    row.assign(values, values ? count * s : 0);
    // The row first holds indices into source; each is then replaced by the index of the item's
    // copy in this pool.
    if (format.isDataTyped())
        for (int i = 0; i < row.count(); ++i)
            row[i] = data.copyItem(CAudioParamData::indexOf(row[i]), source);
}

void CAudioParamUndoValues::dropAfterItems() {
    if (!format.isDataTyped()) return;
    for (double value : after) data.removeItem(CAudioParamData::indexOf(value));
}

void CAudioParamUndoValues::captureBefore(const CAudioParamStorage& storage, bool absent) {
    format = storage.format();
    beforeCount = capturedCount(storage, group, absent);
    copyRow(before, beforeCount > 0 ? storage.row(group) : nullptr, beforeCount, storage.data());
    afterCount = 0;
    after.setCount(0);
}

void CAudioParamUndoValues::captureAfter(const CAudioParamStorage& storage, bool absent) {
    // Has to run before the row is overwritten, because the old indices are found only there.
    dropAfterItems();
    afterCount = capturedCount(storage, group, absent);
    copyRow(after, afterCount > 0 ? storage.row(group) : nullptr, afterCount, storage.data());
}

void CAudioParamUndoValues::takeAfterFrom(const CAudioParamUndoValues& other) {
    dropAfterItems();
    afterCount = other.afterCount;
    copyRow(after, other.after.data(), other.afterCount, other.data);
}

} // namespace tml
