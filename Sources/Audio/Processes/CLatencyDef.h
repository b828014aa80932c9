#pragma once
// A table of target latencies per sample rate, read from a text of "rate=latency" parts separated
// by ';' ("44100=502;48000=502"). Rates and latencies are integers (decimal, or hexadecimal after
// "0x", "#" or "$"); a part with fewer than two '='-separated pieces, a rate below 1, a negative
// latency or a piece that is no number is skipped; pieces after the second are ignored.
#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

struct CLatencyEntry {
    int32_t sampleRate = 0;
    int32_t latency = 0;
};

class CLatencyDef {
public:
    // Replaces the table with the entries of the text, in its order.
    void parseLatencies(const CString& text);
    // The first entry, in table order, whose rate is at least the given one; null when none is.
    const CLatencyEntry* findLatency(int32_t sampleRate) const;

    CArray<CLatencyEntry, 4> latencies;
};

} // namespace tml
