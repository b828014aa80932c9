/*
 * Gives the caller a new CModMeter on each call.
 */
#include "Audio/Processes/CModMeterDef.h"

#include "Audio/Processes/CModMeter.h"

namespace tml {

CAudioProcessBase* CModMeterDef::newProcess() const {
    return new CModMeter();
}

} // namespace tml
