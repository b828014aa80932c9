#pragma once
// One step of an undo history: the submitted record it owns.
#include "Audio/CAudioParamUndoData.h"

namespace tml {

class CAudioParamUndoStep {
public:
    TML_POOL_OBJECT

    explicit CAudioParamUndoStep(CAudioParamUndoData* data) : data(data) {}
    ~CAudioParamUndoStep() { delete data; }
    CAudioParamUndoStep(const CAudioParamUndoStep&) = delete;
    CAudioParamUndoStep& operator=(const CAudioParamUndoStep&) = delete;

    CAudioParamUndoData* const data;
};

} // namespace tml
