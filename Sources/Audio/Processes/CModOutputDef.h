#pragma once
// The definition of the output process (class tag "audio:modOutput"); it reads nothing beyond the
// attributes of every process definition.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModOutputDef : public CAudioProcessDefBase {
public:
    CModOutputDef() = default;

    // A CModOutput.
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
