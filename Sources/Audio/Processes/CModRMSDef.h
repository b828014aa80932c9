#pragma once
// The definition of the RMS detector (class tag "audio:modRMS"): no attributes of its own; the
// process reads "xfade-length" and the base attributes (CAudioProcessTerminalBase).
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModRMSDef : public CAudioProcessDefBase {
public:
    // A CModRMS.
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
