#pragma once
// The definition of the resampler (class tag "audio:modResampler"); it adds nothing to the base.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModResamplerDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
