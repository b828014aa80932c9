#pragma once
// The multiply process (class tag "audio:modMult"): the terminal frame over CModMultModule. It
// multiplies each channel of input port 0 by its partner on input port 1 (the envelope's gain
// curve in the compressor), or divides by it. No parameters; per-channel workers only.
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModMultModule.h"

namespace tml {

class CModMult : public CAudioProcessTerminal<CModMultModule> {};

} // namespace tml
