/*
 * Makes the CModLeveler process that belongs to this definition.
 */
#include "Audio/Processes/CModLevelerDef.h"

#include "Audio/Processes/CModLeveler.h"

namespace tml {

CAudioProcessBase* CModLevelerDef::newProcess() const {
    return new CModLeveler();
}

} // namespace tml
