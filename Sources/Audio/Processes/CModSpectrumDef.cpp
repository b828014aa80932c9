/*
 * Supplies the definition with its process: each newProcess call allocates a new CModSpectrum.
 */
#include "Audio/Processes/CModSpectrumDef.h"

#include "Audio/Processes/CModSpectrum.h"

namespace tml {

CAudioProcessBase* CModSpectrumDef::newProcess() const {
    return new CModSpectrum();
}

} // namespace tml
