#pragma once
// The gain process (class tag "audio:modGain"): the terminal frame over CModGainModule, one
// worker per channel. Gain, mute and phase invert in one factor; mute writes anti-denormal noise.
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModGainModule.h"

namespace tml {

class CModGain : public CAudioProcessTerminal<CModGainModule> {};

} // namespace tml
