#pragma once
// The side-chain: picks, for every channel of its input, the channel that serves as its key
// (detector) signal.
//
// "source" (key 0) names per channel number the input channel whose blocks become the key of that
// channel, handed on by reference with the channel's own number and group; unset, a channel is its
// own key. A channel whose "mute" (key 1) is on gets no key channel. A source that is not in the
// input (or not a channel number at all) gives the channel a key of noise of +-1e-11 instead; when
// no channel is left, one noise channel 0 of group 0 keeps the processes behind it running.
//
// The noise generator's state is a 4-byte seed slot of the kernel context, taken at init from the
// process-wide stamp counter, so every noise source starts from its own seed. update rebuilds the
// routes from scratch after every parameter change and format change.
#include "Audio/Process/CAudioProcessBase.h"
#include "Audio/Processes/CModNoiseSource.h"

#include <cstdint>

namespace tml {

class CModSidechain : public CAudioProcessBase {
public:
    static constexpr int kMaxChannels = 32;

    struct KeyRoute {
        // The current-block cell of the input channel entry that supplies the key.
        CAudioBlock* const* source = nullptr;
        int32_t channel = 0;
        int32_t group = 0;
        KOLMAHandle handle = kKOLMANoHandle;
    };
    struct NoiseChannel {
        int32_t channel = 0;
        int32_t group = 0;
        KOLMAHandle handle = kKOLMANoHandle;
    };

    CModSidechain() = default;

    // Takes a fresh seed slot (releasing a previous one).
    [[nodiscard]] CErrorList* init() override;
    // Rebuilds the key routes and noise channels and re-declares the outputs.
    void update() override;
    // The block loop: forwarded keys and noise keys.
    void process() override;
    // Without noise keys: the forwarded keys.
    int passedBlocks(PassedBlock* list, int capacity) const override;
    // Key 0 "source", key 1 "mute".
    void regParams() override;

    CAudioParamStorage* source = nullptr;
    int32_t sourceMask = 0;
    CAudioParamStorage* mute = nullptr;
    int32_t muteMask = 0;
    CModNoiseSource noise;
    KeyRoute keyRoutes[kMaxChannels];
    int32_t keyRouteCount = 0;
    NoiseChannel noiseChannels[kMaxChannels];
    int32_t noiseChannelCount = 0;
};

} // namespace tml
