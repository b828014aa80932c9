/*
 * Gives a caller of newProcess a separate, newly allocated CModTriode2.
 */
#include "Audio/Processes/CModTriode2Def.h"

#include "Audio/Processes/CModTriode2.h"

namespace tml {

CAudioProcessBase* CModTriode2Def::newProcess() const {
    return new CModTriode2();
}

} // namespace tml
