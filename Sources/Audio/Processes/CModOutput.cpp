/*
 * Stores the arriving latency in the audio environment when the input format changes.
 */
#include "Audio/Processes/CModOutput.h"

#include "Audio/CAudioEnv.h"

namespace tml {

void CModOutput::update() {
    if (!formatChanged || !audioEnv) return;
    audioEnv->latency.store(inputLatency);
}

} // namespace tml
