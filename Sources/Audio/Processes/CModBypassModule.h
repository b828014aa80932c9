#pragma once
// The worker of the bypass process (CModBypass), one per channel: chooses which signal leaves the
// effect on its channel. The processed signal of input port 0; the dry signal of input port 1
// while key 0 "enable" is on (from 0.5; read from group 0 whatever the worker's group); or
// anti-denormal noise of +-1e-11 while another channel group is soloed by key 1 "group-solo" (a
// group is soloed when element 0 of its row is 0.5 or more) or while bypassed without a dry
// channel. The worker never mixes: every switch is smoothed by the frame's cross-fade between the
// old and a freshly set-up worker.
//
// The graph delays the inputs of lower latency to the process's input latency, so the dry signal
// arrives aligned with the processed one; the module adds no latency.
#include "Audio/Process/CAudioModule.h"

namespace tml {

class CModBypassModule : public CAudioModule {
public:
    CModBypassModule() = default;
    // Releases the noise state.
    ~CModBypassModule() override;

    // Keys 0 and 1.
    void registerParams() override;
    // Finds the dry channel on a fresh start, reads "enable" when it changed, decides silencing
    // and takes or gives up the noise state.
    void setup() override;
    // Noise, the dry block or the processed block (the last two by reference).
    void run() override;
    // The dry or the processed block, unless silenced.
    CAudioBlock** passedInput(int k) const override {
        if (k != 0 || silenced) return nullptr;
        return bypassed && dry ? dry : inputs[0];
    }

    CAudioModuleParam params[2];
    bool bypassed = false;
    bool silenced = false;
    // The noise generator's 32-bit seed while silenced.
    CKOLMAContext* noiseContext = nullptr;
    KOLMAHandle noiseState = kKOLMANoHandle;
    // The input port 1 channel cell of this worker's channel; null when there is none.
    CAudioBlock** dry = nullptr;

private:
    // "enable" of group 0 at the worker's element.
    double enableValue() const;
};

} // namespace tml
