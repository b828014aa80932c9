/*
 * Makes the CModGain process that belongs to this definition.
 */
#include "Audio/Processes/CModGainDef.h"

#include "Audio/Processes/CModGain.h"

namespace tml {

CAudioProcessBase* CModGainDef::newProcess() const {
    return new CModGain();
}

} // namespace tml
