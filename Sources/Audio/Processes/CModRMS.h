#pragma once
// The RMS detector process (class tag "audio:modRMS", definition CModRMSDef): the terminal frame
// over CModRMSModule, one module per channel of its main input; each output channel carries the
// running RMS level of the input channel of the same number. Its block runs the measurements two
// at a time (the channels of a group, or a fading worker beside its successor), so that both share
// the lanes of the kernels' faster forms (kolmaRmsRunPair).
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModRMSModule.h"

namespace tml {

class CModRMS : public CAudioProcessTerminal<CModRMSModule> {
public:
    // The frame's reset, with the smoothing of every current module restarted from 0 before the
    // fades end.
    void reset() override;

protected:
    void runModules() override;
};

} // namespace tml
