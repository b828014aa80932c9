#pragma once
// The meter process (class tag "audio:modMeter", definition CModMeterDef): the terminal frame over
// CModMeterModule, one module per channel of its main input. It has no outputs; its modules hand
// their readings to the visualisation collector.
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModMeterModule.h"

namespace tml {

class CModMeter : public CAudioProcessTerminal<CModMeterModule> {
public:
    // The frame's reset, with every current module's statistics restarted before the fades end.
    void reset() override;
};

} // namespace tml
