/*
 * Creates the envelope follower's process, a new object on each call.
 */
#include "Audio/Processes/CModAlphaEnvDef.h"

#include "Audio/Processes/CModAlphaEnv.h"

namespace tml {

CAudioProcessBase* CModAlphaEnvDef::newProcess() const {
    return new CModAlphaEnv();
}

} // namespace tml
