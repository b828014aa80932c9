/*
 * Supplies a newly allocated bypass process each time one is requested.
 */
#include "Audio/Processes/CModBypassDef.h"

#include "Audio/Processes/CModBypass.h"

namespace tml {

CAudioProcessBase* CModBypassDef::newProcess() const {
    return new CModBypass();
}

} // namespace tml
