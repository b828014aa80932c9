/*
 * Gives the caller a new CModMult on each call.
 */
#include "Audio/Processes/CModMultDef.h"

#include "Audio/Processes/CModMult.h"

namespace tml {

CAudioProcessBase* CModMultDef::newProcess() const {
    return new CModMult();
}

} // namespace tml
