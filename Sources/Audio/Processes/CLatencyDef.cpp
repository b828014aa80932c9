/*
 * Builds a table of latencies per sample rate from text and looks rates up in it. An entry is
 * added only after both its numbers pass, so a bad part leaves no trace.
 */
#include "Audio/Processes/CLatencyDef.h"

#include "Core/COwnedArray.h"

namespace tml {

namespace {

bool readInt(const CString& text, int32_t& value) {
    bool ok = false;
    value = text.isWide() ? parseInt(text.chars16(), &ok) : parseInt(text.chars8(), &ok);
    return ok;
}

} // namespace

void CLatencyDef::parseLatencies(const CString& text) {
    latencies.clear();
    COwnedArray<CString> parts;
    text.split(parts, ';', true);
    for (int i = 0; i < parts.count(); ++i) {
        COwnedArray<CString> pieces;
        parts[i]->split(pieces, '=', true);
        if (pieces.count() < 2) continue;
        CLatencyEntry entry;
        if (!readInt(*pieces[0], entry.sampleRate) || !readInt(*pieces[1], entry.latency)) continue;
        if (entry.sampleRate < 1 || entry.latency < 0) continue;
        latencies.add(entry);
    }
}

// The table is not sorted, so the text should list rates upwards. With 44100 and 48000 listed,
// 46000 finds the 48000 entry and 96000 finds none.
const CLatencyEntry* CLatencyDef::findLatency(int32_t sampleRate) const {
    for (int i = 0; i < latencies.count(); ++i)
        if (latencies[i].sampleRate >= sampleRate) return &latencies[i];
    return nullptr;
}

} // namespace tml
