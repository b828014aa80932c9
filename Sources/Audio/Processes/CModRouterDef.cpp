/*
 * Supplies the definition with its process: each newProcess call allocates a new CModRouter.
 */
#include "Audio/Processes/CModRouterDef.h"

#include "Audio/Processes/CModRouter.h"

namespace tml {

CAudioProcessBase* CModRouterDef::newProcess() const {
    return new CModRouter();
}

} // namespace tml
