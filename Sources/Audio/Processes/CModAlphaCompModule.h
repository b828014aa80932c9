#pragma once
// The worker of the compressor's gain computer: per sample of its channel's detector level it
// writes a linear gain factor from a static soft-knee curve (threshold, ratio and a knee that is
// an arc tangent to both straight parts). "downward" measures the distance below the threshold
// instead of above, "inverse" turns the reduction into its reciprocal boost. The curve has no
// memory; attack and release come from the envelope follower downstream.
//
// Keys: 0 "threshold" (dB, 0 when undefined), 1 "ratio" (the stored value 1 / ratio, 1.0),
// 2 "knee" (dB, 6.0), 3 "inverse" (on from 0.5, off), 4 "downward" (on from 0.5, off),
// 5 "threshold-shift" (dB added to the threshold, 0).
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Audio/Process/CAudioModule.h"

namespace tml {

class CModAlphaCompModule : public CAudioModule {
public:
    static constexpr int kKeyCount = 6;
    enum Key { kThreshold, kRatio, kKnee, kInverse, kDownward, kThresholdShift };

    CModAlphaCompModule() = default;
    // Releases the curve state.
    ~CModAlphaCompModule() override;

    void registerParams() override;
    // Reads every parameter, fills a fresh curve state (the previous one is released) and chooses
    // the curve kernel.
    void setup() override;
    // One curve kernel over the block: a new output block from the input's levels.
    void run() override;

    CAudioModuleParam params[kKeyCount];
    // A CKOLMACompState in a slot of stateContext; -1 before the first set-up.
    KOLMAHandle state = kKOLMANoHandle;
    CKOLMAContext* stateContext = nullptr;
    const CKOLMAKernelDesc* curveKernel = nullptr;
};

} // namespace tml
