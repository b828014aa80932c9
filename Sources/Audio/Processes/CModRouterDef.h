#pragma once
// The router's definition (class tag "audio:modRouter"): a process definition whose processes are
// routers. "is-output" is read by the process.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModRouterDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
