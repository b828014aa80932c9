#pragma once
// The stages that filter generators append for one filter, in the order in which the signal passes
// them, and the delay they add. The caller owns the list: before each regeneration it clears it
// (latency 0, stages deleted last first); generators only append, so several may fill one list.
#include "Audio/Filters/CAudioFilterStage.h"
#include "Core/COwnedArray.h"

#include <cstdint>

namespace tml {

class CAudioFilterStageList {
public:
    CAudioFilterStageList() = default;
    CAudioFilterStageList(const CAudioFilterStageList&) = delete;
    CAudioFilterStageList& operator=(const CAudioFilterStageList&) = delete;

    // Appends a new empty stage and returns it.
    CAudioFilterStage* addStage() { return stages.addNew(); }
    // Latency 0 and no stages: the state before the generators run.
    void clear() {
        latency = 0;
        stages.setCount(0);
    }

    // The delay in samples that the stages add to the signal.
    int32_t latency = 0;
    COwnedArray<CAudioFilterStage> stages;
};

} // namespace tml
