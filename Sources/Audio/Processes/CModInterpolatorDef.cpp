/*
 * Makes the CModInterpolator process that belongs to this definition.
 */
#include "Audio/Processes/CModInterpolatorDef.h"

#include "Audio/Processes/CModInterpolator.h"

namespace tml {

CAudioProcessBase* CModInterpolatorDef::newProcess() const {
    return new CModInterpolator();
}

} // namespace tml
