#pragma once
// The compressor's gain computer process (class tag "audio:modAlphaComp"): one
// CModAlphaCompModule per input channel; the terminal frame's reset.
#include "Audio/Process/CAudioProcessTerminal.h"
#include "Audio/Processes/CModAlphaCompModule.h"

namespace tml {

class CModAlphaComp : public CAudioProcessTerminal<CModAlphaCompModule> {};

} // namespace tml
