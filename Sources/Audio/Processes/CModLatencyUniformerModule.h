#pragma once
// The latency uniformer's worker, one per channel: delays its channel so that the latency leaving
// it is the table's target for the sample rate, whatever latency arrives.
//
// At every fresh set-up (a format change, a fresh worker) it makes a new, empty delay line. With a
// table entry for the rate (the first whose rate is at least the input rate, rounded), L samples,
// and an arriving latency m: m <= L delays by L - m; m > L passes without delay and declares m,
// the latency the signal really has (with the log line "Too high latency %i at sample rate %f in
// LatencyUniformer"). Without an entry it logs "Unsupported sample rate %f in LatencyUniformer"
// and passes without delay at latency m. The block step copies through the line into a new block.
#include "Audio/Process/CAudioModule.h"

namespace tml {

class CLatencyDef;
class CModUtilDelay;

class CModLatencyUniformerModule : public CAudioModule {
public:
    static constexpr int32_t kRingBlockSize = 512;
    static constexpr double kLineFadeLength = 0.015;

    CModLatencyUniformerModule() = default;
    // Deletes the delay line (releasing its ring).
    ~CModLatencyUniformerModule() override;

    // Takes the definition's table.
    void attach() override;
    void setup() override;
    void run() override;

    CModUtilDelay* delayLine = nullptr;
    const CLatencyDef* latencyTable = nullptr;
};

} // namespace tml
