#pragma once
// The side-chain mute: takes the channels whose "enable" (key 0, per channel number) is on out of
// the main signal path. The others pass unchanged, by reference. When none passes, one channel of
// noise of +-1e-11 takes the number and group of the first input channel so that the processes
// behind it still receive a signal; an input without any channel writes "Routing config error in
// CModSidechainMute!" to the log and emits noise on channel 0 of group 0.
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Processes/CModNoiseSource.h"

#include <cstdint>

namespace tml {

class CModSidechainMute : public CAudioProcessBase {
public:
    static constexpr int kMaxChannels = 32;

    struct PassedChannel {
        // The current-block cell of the input channel entry.
        CAudioBlock* const* source = nullptr;
        int32_t channel = 0;
        int32_t group = 0;
    };

    CModSidechainMute() = default;

    // Takes a fresh seed slot (releasing a previous one).
    [[nodiscard]] CErrorList* init() override;
    // Rebuilds the list of passed channels and re-declares the outputs.
    void update() override;
    // The block loop: passed channels by reference, or the noise channel.
    void process() override;
    // The passed channels, unless the noise channel runs.
    int passedBlocks(PassedBlock* list, int capacity) const override;
    // Key 0 "enable".
    void regParams() override;

    CAudioParamStorage* enable = nullptr;
    int32_t enableMask = 0;
    CModNoiseSource noise;
    PassedChannel passed[kMaxChannels];
    int32_t passedCount = 0;
    int32_t fallbackChannel = 0;
    int32_t fallbackGroup = 0;
    KOLMAHandle noiseBlock = kKOLMANoHandle;
};

} // namespace tml
