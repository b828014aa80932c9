/*
 * Creates the gain computer's process, a new object on each call.
 */
#include "Audio/Processes/CModAlphaCompDef.h"

#include "Audio/Processes/CModAlphaComp.h"

namespace tml {

CAudioProcessBase* CModAlphaCompDef::newProcess() const {
    return new CModAlphaComp();
}

} // namespace tml
