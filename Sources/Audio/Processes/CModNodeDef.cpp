/*
 * Gives the caller a new CModNode on each call.
 */
#include "Audio/Processes/CModNodeDef.h"

#include "Audio/Processes/CModNode.h"

namespace tml {

CAudioProcessBase* CModNodeDef::newProcess() const {
    return new CModNode();
}

} // namespace tml
