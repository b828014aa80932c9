#pragma once
// The process at which the audio leaves the graph (class tag "audio:modOutput"). The plug-in core
// creates it from "shared::audio.modOutput" and runs its block loop itself; the process only
// reports the latency that arrives at it: on every input format change it writes its input latency
// (samples) into the audio environment's latency field, which the core compares before and after
// each run of the graph and reports to the host when it changed.
#include "Audio/Process/CAudioProcessBase.h"

namespace tml {

class CModOutput : public CAudioProcessBase {
public:
    CModOutput() = default;

    // On an input format change: the audio environment's latency becomes the input latency.
    void update() override;
    // Nothing: the plug-in core drives the block loop.
    void process() override {}
};

} // namespace tml
