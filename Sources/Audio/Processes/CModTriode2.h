#pragma once
// The triode stage process: the terminal frame over CModTriode2Module. Its reset puts every
// current worker's stage back at its resting point. Its block runs the workers two at a time
// (the channels of a group, or a fading worker beside its successor), so that both stages share
// the lanes of the kernels' faster forms.
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModTriode2Module.h"

namespace tml {

class CModTriode2 : public CAudioProcessTerminal<CModTriode2Module> {
public:
    void reset() override;

protected:
    void runModules() override;
};

} // namespace tml
