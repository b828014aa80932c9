#pragma once
// The definition of the decimator (class tag "audio:modDecimator"); it adds nothing to the base.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModDecimatorDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
