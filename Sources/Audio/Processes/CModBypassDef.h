#pragma once
// The definition of the bypass process (class tag "audio:modBypass"); its allocations 0 and 1
// bind "enable" and "group-solo".
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModBypassDef : public CAudioProcessDefBase {
public:
    CModBypassDef() = default;

    // A CModBypass.
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
