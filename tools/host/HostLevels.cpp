/*
 * Measures signals in decibels: peak, RMS and clipped samples over a range of frames, and the gain
 * between an input and its delayed output window by window. Both measurements pool the channels
 * into one figure and go through amplitudeToDb(), where silence becomes minus infinity.
 */
#include "HostLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orlanhost {

double amplitudeToDb(double amplitude) {
    // An amplitude of 0.5 gives about -6.02 dB; zero is caught because its logarithm has no finite
    // value.
    return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

std::string dbText(double db) {
    if (std::isinf(db) && db < 0) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", db);
    return text;
}

Levels measureLevels(const Audio& audio, size_t begin, size_t end) {
    end = std::min(end, audio.frames());
    double peak = 0.0, sum = 0.0;
    size_t count = 0, clipped = 0;
    for (const auto& channel : audio.channels) {
        for (size_t i = begin; i < end; ++i) {
            const double magnitude = std::fabs(channel[i]);
            peak = std::max(peak, magnitude);
            sum += channel[i] * channel[i];
            // Full scale itself does not count as clipped, only what exceeds it.
            if (magnitude > 1.0) ++clipped;
            ++count;
        }
    }
    // An empty range has no samples to divide by and reads as silence.
    const double rms = count ? std::sqrt(sum / double(count)) : 0.0;
    return {amplitudeToDb(peak), amplitudeToDb(rms), clipped};
}

namespace {

double windowRms(const Audio& audio, size_t begin, size_t frames) {
    double sum = 0.0;
    for (const auto& channel : audio.channels)
        for (size_t i = begin; i < begin + frames; ++i) sum += channel[i] * channel[i];
    const size_t count = frames * audio.channels.size();
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

} // namespace

GainReduction measureGainReduction(const Audio& input, const Audio& output, size_t delay, size_t windowFrames,
                                   double floorDb) {
    GainReduction result{0, 0.0, 0.0, 0.0, 0.0};
    if (windowFrames == 0 || input.channels.size() != output.channels.size()) return result;
    std::vector<double> gains;
    for (size_t begin = 0;
         begin + windowFrames <= input.frames() && begin + delay + windowFrames <= output.frames();
         begin += windowFrames) {
        const double in = windowRms(input, begin, windowFrames);
        // Windows quieter than the floor are left out. With a finite floor this also drops silent
        // input, so the division below does not meet zero.
        if (amplitudeToDb(in) < floorDb) continue;
        const double out = windowRms(output, begin + delay, windowFrames);
        // A silent output window counts as a reduction to 200 dB below the input.
        gains.push_back(out > 0.0 ? amplitudeToDb(out / in) : -200.0);
    }
    if (gains.empty()) return result;
    result.windows = gains.size();
    result.maxGainDb = *std::max_element(gains.begin(), gains.end());
    result.minGainDb = *std::min_element(gains.begin(), gains.end());
    double sum = 0.0;
    // Reduction is measured from the loudest gain, not from 0 dB, so constant make-up gain cancels
    // out. Gains of -2, -8 and -5 dB give a maximum reduction of 6 dB and a mean of (0 + 6 + 3) /
    // 3 = 3 dB.
    for (const double gain : gains) sum += result.maxGainDb - gain;
    result.maxReductionDb = result.maxGainDb - result.minGainDb;
    result.meanReductionDb = sum / double(gains.size());
    return result;
}

} // namespace orlanhost
