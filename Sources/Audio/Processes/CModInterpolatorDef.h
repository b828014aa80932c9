#pragma once
// The definition of the interpolator (class tag "audio:modInterpolator"); it adds nothing to the
// base.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModInterpolatorDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
