#pragma once
// The definition of the meter (class tag "audio:modMeter"). Besides the base attributes its modules
// read "is-diff", "is-compression", "is-inverted" and "fps" (CModMeterModule).
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModMeterDef : public CAudioProcessDefBase {
public:
    // A CModMeter.
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
