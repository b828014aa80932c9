#pragma once
// A synthesised drum loop for trying the compressor: kick, snare and hi-hats at 120 beats per
// minute in a two-bar pattern, stereo. The noise comes from a generator of its own seeded by the
// caller, so the same seed, length and rate give the same samples on every machine.
#include "HostAudio.h"

#include <cstdint>

namespace orlanhost {

struct DrumLoopSettings {
    uint64_t seed = 1;
    double seconds = 4.0;
    double sampleRate = 44100.0;
    double peakDb = -1.0; // the loop is scaled so that its largest sample has this level
};

Audio makeDrumLoop(const DrumLoopSettings& settings);

} // namespace orlanhost
