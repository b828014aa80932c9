#pragma once
// An undo record: what one user-visible edit changed, per parameter and group, as whole rows before
// its first change and after its latest one. Its opener creates it, passes it with every change of
// the edit (CAudioParamChangeContext::undoData) and submits it to CAudioParamUndo, which keeps it as
// a step, merges it into the previous step or drops it.
//
// No lock: a record belongs to one edit at a time; captures run inside the change operation.
#include "Audio/CAudioParamUndoValues.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CAudioParam;
class CAudioParamStorage;

class CAudioParamUndoData {
public:
    TML_POOL_OBJECT

    using EditsBegun = CMap<int32_t, CAudioParam*>;

    // What was captured of one parameter.
    struct Entry {
        // In the order in which the groups were first captured.
        COwnedArray<CAudioParamUndoValues> groups;
        // Key (element << 8 | group): the edits its opener told the host of; undo never reads it.
        EditsBegun editsBegun;
    };

    CAudioParamUndoData(const CString& title, bool mergeFlag, int32_t mergeId)
        : title(title), mergeFlag(mergeFlag), mergeId(mergeId) {}
    CAudioParamUndoData(const CAudioParamUndoData&) = delete;
    CAudioParamUndoData& operator=(const CAudioParamUndoData&) = delete;

    // A copy of everything: title, flags, entries with their rows, pools and edits begun.
    CAudioParamUndoData* clone() const;

    // Keeps the group's row as it was before the change; only the first call per record and group
    // counts. absent: the group counts as empty, whatever the storage holds.
    void captureBefore(const CString& paramName, int32_t group, const CAudioParamStorage& storage,
                       bool absent);
    // Records the group's row after a change, replacing earlier after rows; nothing when the group
    // has no before row or the storage's format has changed since.
    void captureAfter(const CString& paramName, int32_t group, const CAudioParamStorage& storage,
                      bool absent);
    // The edits-begun map of each entry, in name order.
    void getEntries(CArray<EditsBegun*>& out);
    // The group records of all entries.
    int groupCount() const;
    // Same parameters, same groups in the same order with the same after counts and formats.
    bool matches(const CAudioParamUndoData& other) const;
    // Takes the after rows of a matching record.
    void takeAfterFrom(const CAudioParamUndoData& other);

    CString title;
    bool mergeFlag;
    int32_t mergeId;
    CMap<CString, Entry> entries;

private:
    CAudioParamUndoValues* findGroup(const CString& paramName, int32_t group) const;
};

} // namespace tml
