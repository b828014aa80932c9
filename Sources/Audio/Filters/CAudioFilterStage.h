#pragma once
// One filter stage that a generator produced: its coefficients and the kernels that run it.
//
// A biquad holds b0, b1, b2 in b and a1, a2 in a, all divided by a0 (a1 and a2 with the sign of
// y = b0·x0 + b1·x1 + b2·x2 - a1·y1 - a2·y2); a half-band stage holds its branch A list in b and
// its branch B list in a; an FIR stage holds its taps in b and nothing in a. A consumer hands the
// kernels one buffer of b followed by a, unless the stage already carries such a buffer.
#include "Audio/KOLMA/CKOLMAFilterKernelSet.h"
#include "Audio/KOLMA/KOLMAHandle.h"
#include "Core/CArray.h"
#include "Core/CPoolAllocator.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;

class CAudioFilterStage {
public:
    TML_POOL_OBJECT

    CAudioFilterStage() = default;
    CAudioFilterStage(const CAudioFilterStage&) = delete;
    CAudioFilterStage& operator=(const CAudioFilterStage&) = delete;
    // Releases the ready-made coefficient buffer, when there is one.
    ~CAudioFilterStage();

    // The kernels that run the stage; null when generated without a kernel context, and for FIR
    // stages. Not owned: the set belongs to the context's filter workspace.
    const CKOLMAFilterKernelSet* kernelSet = nullptr;
    // Feed-forward coefficients.
    CArray<double> b;
    // Feedback coefficients without the leading 1.
    CArray<double> a;
    // A buffer that already holds b followed by a (one reference owned), its context and the
    // number of coefficients in it; -1, null and 0 when there is none.
    CKOLMAContext* bufferContext = nullptr;
    KOLMAHandle bufferHandle = kKOLMANoHandle;
    int32_t bufferCount = 0;
};

} // namespace tml
