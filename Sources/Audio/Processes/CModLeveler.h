#pragma once
// The leveler process (class tag "audio:modLeveler"): CModLevelerModule workers, one for all
// channels in the shipped description ("is-terminal-whole"); the terminal frame's reset.
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModLevelerModule.h"

namespace tml {

class CModLeveler : public CAudioProcessTerminal<CModLevelerModule> {};

} // namespace tml
