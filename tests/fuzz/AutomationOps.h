#pragma once
// The byte form of the host sessions that plugin_automation_fuzz plays on the shipped effect, shared
// with fuzz_seeds, which writes a few sessions as seeds. A session is a sequence of operations, each
// an operation byte followed by its arguments; an operation cut short by the end of the input is
// dropped. The operation is the byte's low two bits:
//   0 parameter: index byte (modulo the effect's parameter count), value as two bytes (little
//     endian, over 65535: always in range)
//   1 block: sample count as two bytes (1 + the value modulo the declared block size), amplitude
//     byte (over 64, up to +12 dBFS; 0 is silence), frequency byte (10 times 1 + the value, in
//     Hz); bit 7 of the operation byte selects the double entry
//   2 program: program byte (modulo the effect's program count)
//   3 suspend and resume: a rate byte (modulo 4: 44100, 48000, 96000 or 22050 Hz)
#include <cstdint>
#include <initializer_list>
#include <string>

namespace automationops {

enum : uint8_t { kParameter = 0, kBlock = 1, kProgram = 2, kSuspend = 3, kDouble = 0x80 };

inline constexpr int32_t kBlockSize = 1024;
inline constexpr double kRates[4] = {44100.0, 48000.0, 96000.0, 22050.0};

// Appends operations to a session.
struct Writer {
    std::string bytes;

    void parameter(int index, double value) {
        const auto v = uint16_t(value * 65535.0 + 0.5);
        append({kParameter, uint8_t(index), uint8_t(v & 0xFF), uint8_t(v >> 8)});
    }
    void block(int samples, double amplitude, int frequency, bool isDouble = true) {
        const auto n = uint16_t(samples - 1);
        append({uint8_t(kBlock | (isDouble ? kDouble : 0)), uint8_t(n & 0xFF), uint8_t(n >> 8),
                uint8_t(amplitude * 64.0 + 0.5), uint8_t(frequency / 10 - 1)});
    }
    void program(int index) { append({kProgram, uint8_t(index)}); }
    void suspend(int rateIndex) { append({kSuspend, uint8_t(rateIndex)}); }

private:
    void append(std::initializer_list<uint8_t> values) {
        for (uint8_t v : values) bytes.push_back(char(v));
    }
};

} // namespace automationops
