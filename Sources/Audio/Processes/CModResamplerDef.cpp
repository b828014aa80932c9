/*
 * Hands the caller a newly allocated resampler process.
 */
#include "Audio/Processes/CModResamplerDef.h"

#include "Audio/Processes/CModResampler.h"

namespace tml {

CAudioProcessBase* CModResamplerDef::newProcess() const {
    return new CModResampler();
}

} // namespace tml
