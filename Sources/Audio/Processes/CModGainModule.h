#pragma once
// The worker of the gain process (CModGain), one per channel: multiplies its channel by one factor
// made of three parameters, key 0 "gain" (a linear factor, 1.0 when undefined), key 1 "mute" and
// key 2 "phaseinvert" (on from 0.5, off when undefined). A muted worker writes anti-denormal noise
// of +-1e-11 from its own generator instead of silence; a factor of exactly one hands the input
// block on by reference, without a kernel.
#include "Audio/Process/CAudioModule.h"

namespace tml {

class CModGainModule : public CAudioModule {
public:
    static constexpr double kUnityTolerance = 2.220446049250313e-16;

    CModGainModule() = default;
    // Releases the noise seed.
    ~CModGainModule() override;

    // Keys 0, 1 and 2.
    void registerParams() override;
    // The factor; a muted worker takes a seed from the stamp counter unless it holds one (its
    // generator then continues), an unmuted one gives its seed up.
    void setup() override;
    // Noise, the scaled input, or the input itself.
    void run() override;
    // A factor of 1 hands the input on.
    CAudioBlock** passedInput(int k) const override { return k == 0 && !active ? inputs[0] : nullptr; }

    CAudioModuleParam params[3];
    bool muted = false;
    // The factor differs from 1 (or is not a number): the worker runs a kernel.
    bool active = false;
    double factor = 1.0;
    // A 4-byte slot holding the noise generator's 32-bit seed while muted.
    CKOLMAContext* seedContext = nullptr;
    KOLMAHandle seed = kKOLMANoHandle;
};

} // namespace tml
