/*
 * Supplies the sequence's definition class with a new CModMSCoder per call.
 */
#include "Audio/Processes/CModMSCoderDef.h"

#include "Audio/Processes/CModMSCoder.h"

namespace tml {

CAudioProcessBase* CModMSCoderDef::newProcess() const {
    return new CModMSCoder();
}

} // namespace tml
