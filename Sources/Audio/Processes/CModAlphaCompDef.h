#pragma once
// The definition of the compressor's gain computer (class tag "audio:modAlphaComp"): the
// attributes and parameter allocations of every process definition; makes a CModAlphaComp.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModAlphaCompDef : public CAudioProcessDefBase {
public:
    CModAlphaCompDef() = default;

    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
