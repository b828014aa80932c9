#pragma once
// The definition of the multiply process (class tag "audio:modMult"). Besides the attributes of
// every process definition its workers read "is-division" (bool, false when absent): true divides
// port 0 by port 1 instead of multiplying.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModMultDef : public CAudioProcessDefBase {
public:
    CModMultDef() = default;

    // A CModMult.
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
