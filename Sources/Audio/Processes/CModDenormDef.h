#pragma once
// The definition of the anti-denormal process (class tag "audio:modDenorm"); no allocations.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModDenormDef : public CAudioProcessDefBase {
public:
    CModDenormDef() = default;

    // A CModDenorm.
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
