/*
 * Creates the FIR filter process, a new object for each call.
 */
#include "Audio/Processes/CModFilterFIRDef.h"

#include "Audio/Processes/CModFilterFIR.h"

namespace tml {

CAudioProcessBase* CModFilterFIRDef::newProcess() const {
    return new CModFilterFIR();
}

} // namespace tml
