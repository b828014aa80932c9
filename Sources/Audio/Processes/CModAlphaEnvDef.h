#pragma once
// The definition of the compressor's envelope follower (class tag "audio:modAlphaEnv"): the
// attributes and parameter allocations of every process definition; makes a CModAlphaEnv.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModAlphaEnvDef : public CAudioProcessDefBase {
public:
    CModAlphaEnvDef() = default;

    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
