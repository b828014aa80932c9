/*
 * Supplies a newly allocated decimator each time one is requested.
 */
#include "Audio/Processes/CModDecimatorDef.h"

#include "Audio/Processes/CModDecimator.h"

namespace tml {

CAudioProcessBase* CModDecimatorDef::newProcess() const {
    return new CModDecimator();
}

} // namespace tml
