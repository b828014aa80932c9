#pragma once
// Reduces any number of blocks element by element with four-, three- and two-input kernels. Inputs
// are taken in order; whenever three blocks wait and another arrives, the four-input kernel folds
// them into an accumulator block, and the one to three blocks left at the end are combined last.
// Eight inputs, for example: K4(x0..x3), K4(acc, x4, x5, x6), final (acc, x7).
//
// At the end, an extreme (minimum or maximum) left with a single block answers that block itself
// (an input with one more reference, or the accumulator); an average always ends in a fresh
// block: (x) * c, (a + b) * c or (a + b + d) * c.
//
// A plain record inside its module, bound to the module's kernel context and kernels; it holds no
// block between reductions.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/KOLMA/KOLMAHandle.h"

#include <cstdint>

namespace tml {

class CKOLMAContext;

class CModUtilReduce {
public:
    // The kernels of an extreme; an average passes no three- or two-input kernel.
    void bind(CKOLMAContext* context, const CKOLMAKernelDesc* four, const CKOLMAKernelDesc* three,
              const CKOLMAKernelDesc* two);

    // Starts a reduction over blocks of n samples.
    void begin(int32_t n);
    // Adds the next input block (not taken over).
    void add(KOLMAHandle input);
    // The extreme of the inputs, one reference for the caller; -1 without inputs.
    KOLMAHandle finishExtreme();
    // The sum of the inputs times scale in a fresh block, one reference for the caller; -1 without
    // inputs.
    KOLMAHandle finishAverage(double scale);

    CKOLMAContext* context = nullptr;
    int32_t samples = 0;
    KOLMAHandle pending[3] = {kKOLMANoHandle, kKOLMANoHandle, kKOLMANoHandle};
    int32_t pendingCount = 0;
    // pending[0] is an intermediate block the reducer owns.
    bool hasAccumulator = false;
    const CKOLMAKernelDesc* fourInput = nullptr;
    const CKOLMAKernelDesc* threeInput = nullptr;
    const CKOLMAKernelDesc* twoInput = nullptr;

private:
    // Releases the accumulator after a final step that made a fresh block.
    void dropAccumulator();
};

} // namespace tml
