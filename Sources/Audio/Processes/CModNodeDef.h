#pragma once
// The definition of the junction process (class tag "audio:modNode"); it reads nothing beyond the
// attributes of every process definition.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModNodeDef : public CAudioProcessDefBase {
public:
    CModNodeDef() = default;

    // A CModNode.
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
