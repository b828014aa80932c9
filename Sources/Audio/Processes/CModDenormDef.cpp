/*
 * Supplies a newly allocated anti-denormal process each time one is requested.
 */
#include "Audio/Processes/CModDenormDef.h"

#include "Audio/Processes/CModDenorm.h"

namespace tml {

CAudioProcessBase* CModDenormDef::newProcess() const {
    return new CModDenorm();
}

} // namespace tml
