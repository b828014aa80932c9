#pragma once
// The terminal process template over its worker module class M (a CAudioModule): the frame of
// CAudioProcessTerminalBase with modules of class M.
#include "Audio/Process/CAudioProcessTerminalBase.h"

namespace tml {

template <typename M> class CAudioProcessTerminal : public CAudioProcessTerminalBase {
protected:
    CAudioModule* newModule() override { return new M(); }
};

} // namespace tml
