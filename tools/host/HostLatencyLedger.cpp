#include "HostLatencyLedger.h"

namespace orlanhost {

void LatencyLedger::resumed(int32_t delay) {
    m_known = delay;
}

void LatencyLedger::block(int notices, int32_t noticedDelay, int32_t delay) {
    ++m_blocks;
    const bool changed = delay != m_known;
    std::string fault;
    if (notices > 1)
        fault = std::to_string(notices) + " IOChanged";
    else if (notices == 1 && !changed)
        fault = "IOChanged with the delay unchanged at " + std::to_string(delay);
    else if (notices == 1 && noticedDelay != delay)
        fault = "IOChanged with " + std::to_string(noticedDelay) +
                " in the record, which the block left at " + std::to_string(delay);
    else if (notices == 0 && changed)
        fault = "the delay went from " + std::to_string(m_known) + " to " + std::to_string(delay) +
                " without IOChanged";
    if (!fault.empty()) {
        if (m_mismatches++ == 0) m_first = "block " + std::to_string(m_blocks) + ": " + fault;
    } else if (changed) {
        ++m_changes;
    }
    // The host reads the delay again when it hears of a change; a change it did not hear of stays
    // unknown to it.
    if (notices > 0) m_known = noticedDelay;
}

} // namespace orlanhost
