#pragma once
// The worker of the multiply process (CModMult), one per channel of input port 0: multiplies its
// channel sample by sample by its partner channel on input port 1, or divides by it when the
// definition's "is-division" is true. The partner is the port-1 channel of the same number and
// group, else the last port-1 channel of the same group (a gain curve shared by the group); a
// worker without a partner hands its input block on unchanged, by reference.
//
// Division is not guarded: a zero divisor gives the division's infinity or NaN, which passes on.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/Process/CAudioModule.h"

namespace tml {

class CModMultModule : public CAudioModule {
public:
    CModMultModule() = default;

    // Chooses the kernel from "is-division" (KOLMA_div2 when true, else KOLMA_mul2).
    void attach() override;
    // On a fresh start: binds the partner channel of input port 1.
    void setup() override;
    // The product (or quotient) into a new block, or the input block itself without a partner.
    void run() override;

    // The port-1 channel cell paired with the input; null when there is none.
    CAudioBlock** partner = nullptr;
    const CKOLMAKernelDesc* kernel = nullptr;
};

} // namespace tml
