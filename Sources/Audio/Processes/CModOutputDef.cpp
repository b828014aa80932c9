/*
 * Gives the caller a new CModOutput on each call.
 */
#include "Audio/Processes/CModOutputDef.h"

#include "Audio/Processes/CModOutput.h"

namespace tml {

CAudioProcessBase* CModOutputDef::newProcess() const {
    return new CModOutput();
}

} // namespace tml
