#pragma once
// A timed copy of one change: its values (16 inline) and data items, the parameter it belongs to
// and the time at which it applies. One record is shared by every queue that holds it and counts
// them; whoever drops the last reference destroys it. The count is a plain integer: a record is
// shared only between holders that one thread handles at a time.
//
// While the record waits in the collector's pending queue a later change of the same group may be
// merged into it; once delivered it is only read.
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamValueArray.h"

#include <cstdint>

namespace tml {

class CAudioParam;

class CAudioParamTimedChange {
public:
    TML_POOL_OBJECT

    // A record with reference count 1 holding a copy of the change: its group, run, resize flag,
    // origin and format, and its values (for the data-typed formats each value's item copied into
    // the record's pool under a new index).
    static CAudioParamTimedChange* create(CAudioParam* param, const CAudioParamChange& change, double time);

    CAudioParamTimedChange(const CAudioParamTimedChange&) = delete;
    CAudioParamTimedChange& operator=(const CAudioParamTimedChange&) = delete;

    void addReference() { ++m_references; }
    // Drops one reference and destroys the record when it was the last one.
    void release();
    int32_t references() const { return m_references; }

    // Merges a later change C of the same group into this record R when their element ranges
    // touch or overlap and their formats are equal; false, with nothing changed, otherwise. The
    // values of C win where the ranges overlap; a resizing C that starts inside or after R makes
    // R end where C ends; a C that starts at or before R and resizes replaces R. Time, parameter
    // and origin stay.
    bool merge(const CAudioParamChange& change);

    // Stream-clock seconds. Pending: from the start of the block that gets it; delivered: absolute;
    // -1.0 marks a module binding's initial values.
    double time = 0.0;
    CAudioParam* const param;
    // The copy; its values point at this record's buffer (null while it has no elements) and its
    // pool at this record's pool.
    const CAudioParamChange& change() const { return m_change; }
    const CAudioParamData& data() const { return m_data; }

private:
    CAudioParamTimedChange(CAudioParam* param, double time) : time(time), param(param) {}
    ~CAudioParamTimedChange() = default;

    // Writes count elements of change values (items copied) into the buffer from element at.
    void writeValues(int32_t at, const CAudioParamChange& change, int32_t count);
    // Removes the items of buffer elements from to to - 1 (data-typed formats).
    void removeItems(int32_t from, int32_t to);
    // Points the change at the buffer and the pool again after the buffer or the count changed.
    void rebind();

    CAudioParamChange m_change;
    CAudioParamValueArray m_values;
    CAudioParamData m_data;
    int32_t m_references = 1;
};

} // namespace tml
