#pragma once
// What a host learns of an effect's latency block by block: the initial delay it knows (read at a
// resume, and again at each IOChanged, as hosts do), and whether each block told it of a change of
// the delay exactly once.
#include <cstdint>
#include <string>

namespace orlanhost {

class LatencyLedger {
public:
    // A resume: the host reads the initial delay.
    void resumed(int32_t delay);
    // A block has run: the IOChanged notices it sent, the record's initial delay at the last of
    // them, and the record's initial delay after the block.
    void block(int notices, int32_t noticedDelay, int32_t delay);

    // The initial delay the host knows.
    int32_t known() const { return m_known; }
    int blocks() const { return m_blocks; }
    // Blocks that told the host of a new delay.
    int changes() const { return m_changes; }
    // Blocks that changed the delay without a notice, sent a notice without a change or more than
    // one, or sent one with another delay in the record than the block left there.
    int mismatches() const { return m_mismatches; }
    // The first mismatch in words; empty when there was none.
    const std::string& firstMismatch() const { return m_first; }

private:
    int32_t m_known = -1;
    int m_blocks = 0;
    int m_changes = 0;
    int m_mismatches = 0;
    std::string m_first;
};

} // namespace orlanhost
