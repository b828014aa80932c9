#include "HostDrums.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orlanhost {

namespace {

// A 64-bit generator (splitmix64) giving uniform values in [-1, 1).
class Noise {
public:
    explicit Noise(uint64_t seed) : m_state(seed) {}
    double next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return double(z >> 11) * 0x1.0p-52 - 1.0;
    }

private:
    uint64_t m_state;
};

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Adds a hit to the two channels from frame start on, with the left and right gains.
template <typename Voice>
void addHit(Audio& audio, size_t start, double seconds, double left, double right, Voice&& voice) {
    const double rate = audio.sampleRate;
    const size_t length = size_t(seconds * rate);
    for (size_t i = 0; i < length && start + i < audio.frames(); ++i) {
        const double sample = voice(double(i) / rate);
        audio.channels[0][start + i] += left * sample;
        audio.channels[1][start + i] += right * sample;
    }
}

void kick(Audio& audio, size_t start, double velocity, Noise& noise) {
    double phase = 0.0;
    const double rate = audio.sampleRate;
    addHit(audio, start, 0.6, velocity, velocity, [&](double t) {
        // A sine falling from 155 Hz to 45 Hz, with a short click of noise at the start.
        phase += kTwoPi * (45.0 + 110.0 * std::exp(-t / 0.04)) / rate;
        const double click = t < 0.003 ? 0.3 * noise.next() * (1.0 - t / 0.003) : 0.0;
        return std::sin(phase) * std::exp(-t / 0.3) + click;
    });
}

void snare(Audio& audio, size_t start, double velocity, Noise& noise) {
    double previous = 0.0;
    addHit(audio, start, 0.4, velocity * 0.9, velocity * 0.75, [&](double t) {
        // Two tones of the shell and high-passed noise of the wires.
        const double body = 0.5 * std::sin(kTwoPi * 185.0 * t) + 0.3 * std::sin(kTwoPi * 330.0 * t);
        const double white = noise.next();
        const double wires = white - 0.6 * previous;
        previous = white;
        return body * std::exp(-t / 0.06) + 0.6 * wires * std::exp(-t / 0.12);
    });
}

void hat(Audio& audio, size_t start, double velocity, bool open, Noise& noise) {
    double x1 = 0.0, x2 = 0.0;
    addHit(audio, start, open ? 0.5 : 0.08, velocity * 0.55, velocity * 0.8, [&](double t) {
        // Noise through a second difference: little left below a few kHz.
        const double white = noise.next();
        const double high = white - 2.0 * x1 + x2;
        x2 = x1;
        x1 = white;
        return 0.25 * high * std::exp(-t / (open ? 0.15 : 0.018));
    });
}

} // namespace

Audio makeDrumLoop(const DrumLoopSettings& settings) {
    Audio audio;
    audio.sampleRate = settings.sampleRate;
    audio.resize(2, size_t(std::max(0.0, settings.seconds) * settings.sampleRate));
    Noise noise(settings.seed);

    // Sixteenth notes at 120 beats per minute; two bars of sixteen steps, repeated.
    // Per step: kick, snare, closed hat, open hat velocities (0 = none).
    struct Step {
        double kick, snare, hat, open;
    };
    static const Step pattern[32] = {
        {1.0, 0, 0.9, 0}, {0, 0, 0, 0},  {0, 0, 0.5, 0},   {0, 0, 0, 0}, {0, 1.0, 0.8, 0}, {0, 0, 0, 0},
        {0, 0, 0.5, 0},   {0, 0, 0, 0},  {0.9, 0, 0.9, 0}, {0, 0, 0, 0}, {0.8, 0, 0.5, 0}, {0, 0, 0, 0},
        {0, 1.0, 0.8, 0}, {0, 0, 0, 0},  {0, 0, 0.5, 0},   {0, 0, 0, 0}, {1.0, 0, 0.9, 0}, {0, 0, 0, 0},
        {0, 0, 0.5, 0},   {0, 0, 0, 0},  {0, 1.0, 0.8, 0}, {0, 0, 0, 0}, {0, 0, 0.5, 0},   {0.7, 0, 0, 0},
        {0.9, 0, 0.9, 0}, {0, 0, 0, 0},  {0, 0.3, 0.5, 0}, {0, 0, 0, 0}, {0, 1.0, 0.8, 0}, {0, 0, 0, 0},
        {0, 0, 0, 0.7},   {0, 0.4, 0, 0}};
    const double stepSeconds = 60.0 / 120.0 / 4.0;
    for (size_t step = 0;; ++step) {
        const size_t start = size_t(double(step) * stepSeconds * settings.sampleRate);
        if (start >= audio.frames()) break;
        const Step& s = pattern[step % 32];
        if (s.kick > 0) kick(audio, start, s.kick, noise);
        if (s.snare > 0) snare(audio, start, s.snare, noise);
        if (s.hat > 0) hat(audio, start, s.hat, false, noise);
        if (s.open > 0) hat(audio, start, s.open, true, noise);
    }

    double peak = 0.0;
    for (const auto& channel : audio.channels)
        for (const double sample : channel) peak = std::max(peak, std::fabs(sample));
    if (peak > 0.0) {
        const double scale = std::pow(10.0, settings.peakDb / 20.0) / peak;
        for (auto& channel : audio.channels)
            for (double& sample : channel) sample *= scale;
    }
    return audio;
}

} // namespace orlanhost
