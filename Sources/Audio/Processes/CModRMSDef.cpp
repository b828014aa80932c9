/*
 * Hands the caller a newly allocated RMS detector process.
 */
#include "Audio/Processes/CModRMSDef.h"

#include "Audio/Processes/CModRMS.h"

namespace tml {

CAudioProcessBase* CModRMSDef::newProcess() const {
    return new CModRMS();
}

} // namespace tml
