#pragma once
// The definition of the spectrum analyser (class tag "audio:modSpectrum"): no attributes of its
// own; the process reads the base attributes and its parameter allocations.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModSpectrumDef : public CAudioProcessDefBase {
public:
    // A CModSpectrum.
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
