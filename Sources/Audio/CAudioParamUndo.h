#pragma once
// The undo object of a plug-in instance: owns the current undo history and submits, lists and moves
// it. It has no class tag; the audio side's parameter interface derives from it and sets the
// collector, and the registries exchange the current history through currentHistory under the undo
// lock.
//
// Attribute, read at init: "undo-count-max" (int32), the most steps a history keeps, at least 4.
//
// Locks: the control lock of the collector, then the undo lock, then (inside the change
// operation) each parameter's lock, then the audio lock when a move submits its batch. Host notices
// that undo and redo cause are sent after the control lock's outermost release.
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioParamUndoHistory.h"
#include "Core/CObject.h"
#include "Platform/CCriticalSection.h"

#include <cstdint>

namespace tml {

class CAudioParamCollector;

class CAudioParamUndo : public CObject {
    TML_OBJECT_CLASS(CAudioParamUndo)

public:
    static constexpr int32_t kMinimumCount = 4;

    CAudioParamUndo() = default;
    ~CAudioParamUndo() override;

    // The object's init, then "undo-count-max".
    CErrorList* init() override;

    // Takes over record: kept as a new step, merged into the step before the position, or deleted
    // when it captured nothing. lockHeld: the caller holds the undo lock (and the control lock).
    void submitUndoData(CAudioParamUndoData* record, bool lockHeld);
    // "Undo history start" followed by the titles of the steps, oldest first, and the position.
    void getUndoHistory(COwnedArray<CString>& list, int32_t& position);
    // Undoes or redoes steps until the position is the given one; out-of-range positions and the
    // current one do nothing.
    void setUndoHistoryPos(int32_t position, bool notify);
    // After a step was appended, after a move with notify, and after a registry exchanged the
    // current history.
    virtual void onUndoHistoryChanged() {}

    CCriticalSection lock;
    CAudioParamCollector* collector = nullptr;
    int32_t undoCountMax = kMinimumCount;
    // Owned; null until the first step is submitted.
    CAudioParamUndoHistory* currentHistory = nullptr;

private:
    // Applies the after (redo) or before (undo) rows of a record as one batch.
    void applyStep(const CAudioParamUndoData& record, bool redo);
    void submitLocked(CAudioParamUndoData* record);
};

} // namespace tml
