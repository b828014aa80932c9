#pragma once
// The definition of the gain process (class tag "audio:modGain"); its allocations 0 to 2 bind
// "gain", "mute" and "phaseinvert".
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModGainDef : public CAudioProcessDefBase {
public:
    CModGainDef() = default;

    // A CModGain.
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
