#pragma once
// Audio as orlan-host holds it: one array of doubles per channel and the sample rate.
#include <cstddef>
#include <vector>

namespace orlanhost {

struct Audio {
    double sampleRate = 44100.0;
    std::vector<std::vector<double>> channels;

    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
    // Every channel resized to frames samples; new samples are zeros.
    void resize(size_t channelCount, size_t frames) {
        channels.resize(channelCount);
        for (auto& channel : channels) channel.resize(frames, 0.0);
    }
};

} // namespace orlanhost
