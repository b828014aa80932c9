#pragma once
// The worker of the RMS detector (CModRMS): turns its channel into the running RMS level of the
// channel, the square root of the squared input smoothed by one or two cascaded one-pole low-pass
// stages, plus 1e-15.
//
// Keys: 0 "freq", the cutoff of the smoothing stages in Hz (100 while the storage holds no
// values); 1 "type", two stages when >= 0.5 (one stage while the storage holds no values).
//
// A fresh start or a change of "freq" remakes the state (both mean squares from 0); a change of
// "type" alone switches the kernel at once and keeps the running values. After a format change the
// remade states go on from the carried means (input k from carried state k, or the last one). A whole-process
// module measures each of its inputs into the output of the same index, each with a state of its own. Running
// means that are no longer numbers after a block are cleared and counted in the environment's
// nonFiniteStates.
#include "Audio/KOLMA/CKOLMAKernelDesc.h"
#include "Audio/Process/CAudioModule.h"

namespace tml {

struct CKOLMATask;

class CModRMSModule : public CAudioModule {
public:
    static constexpr double kDefaultFrequency = 100.0;

    CModRMSModule() = default;
    // Releases the state slots.
    ~CModRMSModule() override;

    void registerParams() override;
    // Remakes the states (fresh start or "freq") and selects the kernel.
    void setup() override;
    // The states of the inputs, as many as fit.
    int32_t saveRunningState(void* buffer, int32_t capacity) const override;
    // One kernel run per input over the block into a new output block.
    void run() override;
    // The step of output k in two halves, for a process that runs two calls together: the call of
    // the block (its output slot taken and stored), not yet run; then, once it ran, the check of
    // its state.
    CKOLMATask* newBlockTask(int k);
    void checkState(int k);

    // Clears both mean squares of every state, keeping cutoff and coefficient.
    void clearStates();

    CAudioModuleParam records[2];
    // One CKOLMARmsState slot per input; -1 for none.
    KOLMAHandle states[kMaxChannels] = {};
    int32_t stateCount = 0;
    const CKOLMAKernelDesc* kernel = nullptr;

private:
    void releaseStates();
};

} // namespace tml
