#pragma once
// One pending result of a statistics module (CModStatsModule): a buffer slot of two doubles (level
// and peak) that a statistics kernel fills. The slot carries a completion notice that sets the
// result's ready flag and the module's results-ready flag when the kernel that writes it has run.
// The module keeps finished results and starts them again, so that a period's result takes no
// memory.
#include "Audio/KOLMA/CKOLMANotice.h"
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Core/CPoolAllocator.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;

class CModStatsResult {
public:
    TML_POOL_OBJECT

    CModStatsResult() = default;
    // finish.
    ~CModStatsResult() { finish(); }
    CModStatsResult(const CModStatsResult&) = delete;
    CModStatsResult& operator=(const CModStatsResult&) = delete;

    // Takes the slot and arms its notice for ready and *moduleReady; without a slot the result has
    // no values.
    void start(CKOLMAContext* slotContext, uint8_t* moduleReady);
    // Withdraws the notice while it is armed, then releases the slot.
    void finish();

    // The two values; null without a slot.
    const double* values() const;

    uint8_t ready = 0;
    CKOLMAContext* context = nullptr;
    // -1 when no slot could be taken.
    KOLMAHandle buffer = kKOLMANoHandle;
    bool armed = false;
    // The armed notice's targets: ready and the module's flag.
    CKOLMANotice notice;
};

} // namespace tml
