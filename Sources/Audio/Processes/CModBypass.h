#pragma once
// The bypass process (class tag "audio:modBypass"): the terminal frame over CModBypassModule, one
// worker per channel. The processed signal arrives on input port 0, the dry signal on input port 1;
// bypass and group solo switch between them and noise, with the frame's cross-fade.
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModBypassModule.h"

namespace tml {

class CModBypass : public CAudioProcessTerminal<CModBypassModule> {};

} // namespace tml
