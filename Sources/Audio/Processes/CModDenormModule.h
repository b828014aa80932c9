#pragma once
// The worker of the anti-denormal process (CModDenorm), one per channel: adds a pseudo-random
// +-1e-11 to every sample (KOLMA_denorm). The recursive filters downstream then never see a
// decaying signal reach the denormal range, where the processor's arithmetic slows down badly.
// Each worker has its own generator, seeded from the stamp counter when the frame attaches it to
// an entry; the seed carries over from block to block and across resets. No parameters.
#include "Audio/Process/CAudioModule.h"

namespace tml {

class CModDenormModule : public CAudioModule {
public:
    CModDenormModule() = default;
    // Releases the seed.
    ~CModDenormModule() override;

    // Seeds the worker.
    void attach() override { seed(); }
    // The input plus noise into a new block.
    void run() override;

    // Gives the worker a fresh seed: the stamp counter's next value in a new 4-byte slot (the slot
    // held before is released).
    void seed();

    CKOLMAContext* stateContext = nullptr;
    KOLMAHandle seedHandle = kKOLMANoHandle;
};

} // namespace tml
