#pragma once
// An undo history: its steps, oldest first, and the position, which counts the steps in effect.
// Those below the position are applied; the rest are there to redo.
#include "Audio/CAudioParamUndoStep.h"
#include "Core/COwnedArray.h"

#include <cstdint>

namespace tml {

class CAudioParamUndoHistory {
public:
    TML_POOL_OBJECT

    CAudioParamUndoHistory() = default;
    CAudioParamUndoHistory(const CAudioParamUndoHistory&) = delete;
    CAudioParamUndoHistory& operator=(const CAudioParamUndoHistory&) = delete;

    // A copy of every step with its record, at the same position.
    CAudioParamUndoHistory* clone() const {
        CAudioParamUndoHistory* copy = new CAudioParamUndoHistory();
        for (CAudioParamUndoStep* step : steps) copy->steps.add(new CAudioParamUndoStep(step->data->clone()));
        copy->position = position;
        return copy;
    }

    COwnedArray<CAudioParamUndoStep> steps;
    int32_t position = 0;
};

} // namespace tml
