/*
 * Creates the IIR filter process, a new object for each call.
 */
#include "Audio/Processes/CModFilterIIRDef.h"

#include "Audio/Processes/CModFilterIIR.h"

namespace tml {

CAudioProcessBase* CModFilterIIRDef::newProcess() const {
    return new CModFilterIIR();
}

} // namespace tml
