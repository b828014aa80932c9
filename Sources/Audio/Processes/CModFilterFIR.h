#pragma once
// The FIR filter module's process ("audio:modFilterFIR"): the terminal frame over
// CModFilterFIRModule, with a reset that primes every current worker's convolver again at the
// next block.
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModFilterFIRModule.h"

namespace tml {

class CModFilterFIR : public CAudioProcessTerminal<CModFilterFIRModule> {
public:
    CModFilterFIR() = default;

    // The frame's reset, then every entry's current worker that has a filter marks its active
    // convolver for priming.
    void reset() override;
};

} // namespace tml
