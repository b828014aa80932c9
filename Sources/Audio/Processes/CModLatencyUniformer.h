#pragma once
// The latency uniformer process: the terminal frame over CModLatencyUniformerModule. Its reset
// also empties every current worker's delay line (the delay stays).
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModLatencyUniformerModule.h"

namespace tml {

class CModLatencyUniformer : public CAudioProcessTerminal<CModLatencyUniformerModule> {
public:
    void reset() override;
};

} // namespace tml
