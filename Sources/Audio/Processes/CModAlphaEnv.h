#pragma once
// The compressor's envelope follower process (class tag "audio:modAlphaEnv"): one
// CModAlphaEnvModule per input channel. Its reset also returns every current worker's envelope to
// its initial value (coefficients kept). Its block runs the workers two at a time (the channels of
// a group, or a fading worker beside its successor), so that two envelopes of the relative law
// share the lanes of the kernels' faster forms (kolmaEnvelopeRunPair).
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModAlphaEnvModule.h"

namespace tml {

class CModAlphaEnv : public CAudioProcessTerminal<CModAlphaEnvModule> {
public:
    void reset() override;

protected:
    void runModules() override;
};

} // namespace tml
