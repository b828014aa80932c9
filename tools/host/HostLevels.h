#pragma once
// Levels of a signal in dB relative to full scale (1.0), and the gain reduction a compressor applied,
// measured from its input and output.
#include "HostAudio.h"

#include <string>

namespace orlanhost {

// The level for a linear amplitude: 20 log10(amplitude); minus infinity for 0.
double amplitudeToDb(double amplitude);
// A level as text: one decimal, "-inf" for silence.
std::string dbText(double db);

struct Levels {
    double peakDb;  // the largest magnitude of any sample
    double rmsDb;   // the root of the mean square over all samples of all channels (a full-scale sine: -3.01)
    size_t clipped; // samples whose magnitude exceeds 1.0
};
// Levels over frames [begin, end) of every channel; the whole signal by default.
Levels measureLevels(const Audio& audio, size_t begin = 0, size_t end = size_t(-1));

struct GainReduction {
    size_t windows;         // windows in which the input was loud enough to measure
    double maxGainDb;       // the largest gain from input to output of those windows
    double minGainDb;       // the smallest
    double maxReductionDb;  // the largest reduction below the largest gain
    double meanReductionDb; // the mean reduction below the largest gain
};
// The gain from input to output in windows of windowFrames frames (the RMS of all channels of a
// window, the output's window taken delay frames later), over windows whose input RMS is at least
// floorDb. The reduction of a window is how far its gain lies below the largest gain of all
// windows, so a make-up gain does not hide it. All zeros when no window is loud enough.
GainReduction measureGainReduction(const Audio& input, const Audio& output, size_t delay, size_t windowFrames,
                                   double floorDb = -60.0);

} // namespace orlanhost
