#pragma once
// The spectrum analyser process (class tag "audio:modSpectrum", definition CModSpectrumDef): the
// terminal frame over CModSpectrumModule, one module per channel of its main input. It has no
// outputs; its modules hand their spectra to the visualisation collector.
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModSpectrumModule.h"

namespace tml {

class CModSpectrum : public CAudioProcessTerminal<CModSpectrumModule> {
public:
    // The frame's reset, with every current module's analysis rebuilt before the fades end.
    void reset() override;
};

} // namespace tml
