#pragma once
// The definition of the leveler (class tag "audio:modLeveler"): the attributes and parameter
// allocations of every process definition; makes a CModLeveler.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModLevelerDef : public CAudioProcessDefBase {
public:
    CModLevelerDef() = default;

    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
