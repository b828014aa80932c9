#pragma once
// The mid/side coder's definition (class tag "audio:modMSCoder").
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModMSCoderDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
