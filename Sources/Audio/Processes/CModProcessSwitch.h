#pragma once
// The process switch (class tag "audio:modProcessSwitch"): runs its input through a chain of child
// processes made from the definition that the parameter "index" selects among the entries of its
// definition's "process-list" (the "def-index" entry when the index has none). A change of index
// or count tears the chain down and builds the new one at the block boundary where the change
// falls due, before that block is handed on, so the signal always flows through exactly one chain.
// In the all-pass-bank mode the chain holds count - element - 1 copies of the selected definition,
// bound to the elements after the switch's own. Without a chain the input passes straight through.
//
// Parameters: key 0 "index", key 1 "count".
#include "Audio/Processes/CModProcessSeq.h"

#include <cstdint>

namespace tml {

class CAudioParamStorage;

class CModProcessSwitch : public CModProcessSeq {
public:
    static constexpr int32_t kNoIndex = -99999;

    // Key 0: the index binding; key 1: the count binding.
    void regParams() override;
    // Rebuilds the chain when index or count changed (and at the first format change).
    void update() override;

    CAudioParamStorage* indexStorage = nullptr;
    int32_t indexMask = 0;
    CAudioParamStorage* countStorage = nullptr;
    int32_t countMask = 0;
    int32_t currentIndex = kNoIndex;
    int32_t currentCount = -1;
};

} // namespace tml
