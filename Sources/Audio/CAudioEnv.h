#pragma once
// The audio environment of a plug-in instance (class tag "audio:audio-env"): the processing
// conditions that the host sets and the processing reports, and the audio lock.
//
// Attribute, read at init: "viz-fps" (real; 0.0 when missing), the visualisation frame rate.
//
// The fields are read and written directly by their users. The lock guards isActive, sampleRate,
// the plug-in core's channel counts and the parameter collector's pending changes; every holder
// keeps it for a few field reads or writes, and the audio thread takes it only to take the pending
// changes. The stream time (advanced by the audio thread after each block) and the latency
// (written by the output module) are read without the lock and are therefore atomic.
#include "Core/CObject.h"
#include "Platform/CCriticalSection.h"

#include <atomic>
#include <cstdint>

namespace tml {

class CAudioEnv : public CObject {
public:
    CAudioEnv() = default;

    // Runs the object's init, then reads "viz-fps".
    [[nodiscard]] CErrorList* init() override;

    // The audio lock.
    CCriticalSection lock;
    // Processing is running: set on the host's resume, cleared on its suspend.
    bool isActive = false;
    // The host's sample rate in Hz.
    double sampleRate = 44100.0;
    // The host's block size in samples.
    int32_t blockSize = 512;
    // The processing latency in samples that the output module reports.
    std::atomic<int32_t> latency{0};
    // The visualisation frame rate, fixed after init.
    double vizFps = 0.0;
    // Seconds of audio processed since the instance was made: the time at which the next block
    // starts. Only grows.
    std::atomic<double> streamTime{0.0};
};

} // namespace tml
