#pragma once
// The anti-denormal process (class tag "audio:modDenorm"): the terminal frame over
// CModDenormModule, one worker per channel, each with its own noise generator.
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModDenormModule.h"

namespace tml {

class CModDenorm : public CAudioProcessTerminal<CModDenormModule> {};

} // namespace tml
