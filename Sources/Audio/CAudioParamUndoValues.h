#pragma once
// The rows of one group of one parameter that an undo record captured: the row before the first
// change of the record and the row after its latest change, with the storage's format at the first
// capture. For the data-typed formats the values are indices into the record's own pool.
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamFormat.h"
#include "Audio/CAudioParamValueArray.h"

#include <cstdint>

namespace tml {

class CAudioParamStorage;

class CAudioParamUndoValues {
public:
    TML_POOL_OBJECT

    CAudioParamUndoValues() = default;
    CAudioParamUndoValues(const CAudioParamUndoValues&) = delete;
    CAudioParamUndoValues& operator=(const CAudioParamUndoValues&) = delete;

    // A copy of every field, with the items in a pool of its own under the same indices.
    CAudioParamUndoValues* clone() const;

    // Makes the before row the group's row of storage (none when absent, the storage is not defined
    // or does not hold the group).
    void captureBefore(const CAudioParamStorage& storage, bool absent);
    // Replaces the after row; its earlier items leave the pool.
    void captureAfter(const CAudioParamStorage& storage, bool absent);
    // Takes over the after row of other (same format), copying its items.
    void takeAfterFrom(const CAudioParamUndoValues& other);

    int32_t group = 0;
    CAudioParamFormat format;
    int32_t beforeCount = 0;
    int32_t afterCount = 0;
    CAudioParamValueArray before;
    CAudioParamValueArray after;
    CAudioParamData data;

private:
    // Copies count elements of values (indices into source for the data-typed formats) into row.
    void copyRow(CAudioParamValueArray& row, const double* values, int32_t count,
                 const CAudioParamData& source);
    // Removes the items of the after row.
    void dropAfterItems();
};

} // namespace tml
