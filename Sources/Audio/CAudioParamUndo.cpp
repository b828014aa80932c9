/*
 * Keeps the undo steps of a plug-in instance and moves parameters between them. Submitted records
 * are appended, merged or dropped under the undo lock; a move walks the history one step at a time
 * and turns each record into a batch of whole-row changes for the collector. With a collector set,
 * its control lock is taken before the undo lock, and onUndoHistoryChanged runs with the undo lock
 * still held.
 */
#include "Audio/CAudioParamUndo.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeQueue.h"
#include "Audio/CAudioParamCollector.h"

namespace tml {

CAudioParamUndo::~CAudioParamUndo() {
    delete currentHistory;
}

CErrorList* CAudioParamUndo::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    const int32_t count = getAttrInt(CString("undo-count-max"));
    undoCountMax = count < kMinimumCount ? kMinimumCount : count;
    return nullptr;
}

void CAudioParamUndo::submitUndoData(CAudioParamUndoData* record, bool lockHeld) {
    if (!record) return;
    if (lockHeld) {
        submitLocked(record);
        return;
    }
    // The control lock first, as for every mutation: the notification may reach the editor's
    // connectors, which change nothing here but read the history.
    CAudioControlLock* control = collector ? &collector->controlLock : nullptr;
    if (control) control->enter();
    lock.enter();
    submitLocked(record);
    lock.leave();
    if (control) control->leave();
}

void CAudioParamUndo::submitLocked(CAudioParamUndoData* record) {
    if (record->groupCount() == 0) {
        delete record;
        return;
    }
    if (!currentHistory) currentHistory = new CAudioParamUndoHistory();
    CAudioParamUndoHistory& history = *currentHistory;
    if (history.position > 0 && record->mergeFlag) {
        CAudioParamUndoData* previous = history.steps[history.position - 1]->data;
        // Merging keeps the earlier before row and takes only the newer after row: 0.2 to 0.3
        // followed by 0.3 to 0.5 becomes one step from 0.2 to 0.5, so a single undo returns to
        // 0.2.
        if (previous->mergeFlag && previous->mergeId == record->mergeId && previous->matches(*record)) {
            previous->takeAfterFrom(*record);
            delete record;
            return;
        }
    }
    // Steps from the position on have been undone; a new step replaces them, since their rows no
    // longer follow from the current state.
    history.steps.setCount(history.position);
    // Makes room before appending: with a maximum of 4 and 4 steps in effect, the oldest goes, 3
    // remain and the new step becomes the fourth.
    if (history.steps.count() >= undoCountMax) {
        while (history.steps.count() >= undoCountMax) history.steps.removeAt(0);
        history.position = history.steps.count();
    }
    history.steps.add(new CAudioParamUndoStep(record));
    history.position = history.steps.count();
    onUndoHistoryChanged();
}

void CAudioParamUndo::getUndoHistory(COwnedArray<CString>& list, int32_t& position) {
    list.clear();
    // This entry stands for position 0, so a position is also the list index of the last step in
    // effect.
    list.add(CString("Undo history start"));
    CCriticalSectionLock guard(lock);
    position = 0;
    if (!currentHistory) return;
    for (CAudioParamUndoStep* step : currentHistory->steps) list.add(step->data->title);
    position = currentHistory->position;
}

void CAudioParamUndo::setUndoHistoryPos(int32_t position, bool notify) {
    CAudioControlLock* control = collector ? &collector->controlLock : nullptr;
    if (control) control->enter();
    lock.enter();
    CAudioParamUndoHistory* history = currentHistory;
    if (history && position >= 0 && position <= history->steps.count() && position != history->position) {
        while (history->position < position) {
            applyStep(*history->steps[history->position]->data, true);
            ++history->position;
        }
        while (history->position > position) {
            // Undo moves back first, because the last step in effect sits at position - 1: going
            // from 3 to 1 applies the before rows of steps[2] and then steps[1].
            --history->position;
            applyStep(*history->steps[history->position]->data, false);
        }
        if (notify) onUndoHistoryChanged();
    }
    lock.leave();
    if (control) control->leave(); // host notices of the moved parameters go out here
}

void CAudioParamUndo::applyStep(const CAudioParamUndoData& record, bool redo) {
    if (!collector) return;
    CAudioParamChangeQueue batch;
    CAudioParamChangeContext context;
    context.batch = &batch;
    for (auto* node : record.entries) {
        CAudioParam* param = collector->getParam(node->key());
        for (CAudioParamUndoValues* values : node->value().groups) {
            CAudioParamChange change;
            change.group = values->group;
            change.firstElement = 0;
            change.elementCount = redo ? values->afterCount : values->beforeCount;
            // The rows are whole, so resizing from element 0 also restores the group's length; a
            // count of 0 empties the group.
            change.resize = true;
            change.origin = this;
            change.format = values->format;
            const CAudioParamValueArray& row = redo ? values->after : values->before;
            change.values = change.elementCount > 0 ? row.data() : nullptr;
            // Before and after rows index the same pool, so both directions pass it.
            change.data = &values->data;
            param->applyChange(change, nullptr, context);
        }
    }
    collector->submitChanges(batch);
}

} // namespace tml
