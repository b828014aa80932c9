#pragma once
// The compressor's envelope follower process (class tag "audio:modAlphaEnv"): one
// CModAlphaEnvModule per input channel. Its reset also returns every current worker's envelope to
// its initial value (coefficients kept).
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModAlphaEnvModule.h"

namespace tml {

class CModAlphaEnv : public CAudioProcessTerminal<CModAlphaEnvModule> {
public:
    void reset() override;
};

} // namespace tml
