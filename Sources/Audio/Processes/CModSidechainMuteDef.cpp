/*
 * Supplies the definition with its process: each newProcess call allocates a new
 * CModSidechainMute.
 */
#include "Audio/Processes/CModSidechainMuteDef.h"

#include "Audio/Processes/CModSidechainMute.h"

namespace tml {

CAudioProcessBase* CModSidechainMuteDef::newProcess() const {
    return new CModSidechainMute();
}

} // namespace tml
