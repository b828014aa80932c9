/*
 * Supplies the definition with its process: each newProcess call allocates a new CModSidechain.
 */
#include "Audio/Processes/CModSidechainDef.h"

#include "Audio/Processes/CModSidechain.h"

namespace tml {

CAudioProcessBase* CModSidechainDef::newProcess() const {
    return new CModSidechain();
}

} // namespace tml
