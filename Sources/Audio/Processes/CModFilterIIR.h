#pragma once
// The IIR filter module's process ("audio:modFilterIIR"): the terminal frame over
// CModFilterIIRModule, with a reset that restarts every current worker's filter from silence, and
// a block step that runs neighbouring workers of one half-band or biquad stage each (the channels
// of an oversampling filter or of a band) through the kernel's pair routine: the same bits as one
// after the other.
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModFilterIIRModule.h"

namespace tml {

class CModFilterIIR : public CAudioProcessTerminal<CModFilterIIRModule> {
public:
    CModFilterIIR() = default;

    // The frame's reset with the stage states of every entry's current worker initialised again
    // between dropping the notices and ending the fades (old workers are left as they are).
    void reset() override;
    void runModules() override;
};

} // namespace tml
