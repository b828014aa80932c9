#pragma once
// The triode stage process: the terminal frame over CModTriode2Module. Its reset puts every
// current worker's stage back at its resting point.
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModTriode2Module.h"

namespace tml {

class CModTriode2 : public CAudioProcessTerminal<CModTriode2Module> {
public:
    void reset() override;
};

} // namespace tml
