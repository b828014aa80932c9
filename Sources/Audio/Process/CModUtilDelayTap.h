#pragma once
// One tap of a block-ring delay line: where it reads, and the cross-fade that runs while its delay
// changes.
#include "Audio/KOLMA/KOLMAHandle.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;
class CModUtilDelay;

struct CModUtilDelayTap {
    // The delay line whose ring the tap reads.
    CModUtilDelay* owner = nullptr;
    // Samples.
    int32_t delay = 0;
    // The delay faded out during a cross-fade.
    int32_t prevDelay = 0;
    // The delay to switch to once the current cross-fade ends; -1 if none waits.
    int32_t pendingDelay = -1;
    // The feedback tap scales what it feeds back by it; the output tap only keeps it.
    double gain = 0.0;
    double prevGain = 0.0;
    // -1.0 for none.
    double pendingGain = -1.0;
    bool fading = false;
    // A 24-byte slot with the cross-fade state.
    CKOLMAContext* fadeContext = nullptr;
    KOLMAHandle fadeState = kKOLMANoHandle;
    int32_t fadeRemaining = 0;
    KOLMAHandle readHandle = kKOLMANoHandle;
    KOLMAHandle prevReadHandle = kKOLMANoHandle;
};

} // namespace tml
