#pragma once
// The container definition (class tag "audio:process-def"): besides what every process definition
// reads, "is-auto-links", its child process definitions, its link definitions grouped by their
// "state-id" and its bypass states, each in child order.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;

class CAudioProcessDef : public CAudioProcessDefBase {
public:
    CAudioProcessDef() = default;
    ~CAudioProcessDef() override;

    // The base's initChilds, then "is-auto-links", the child definitions, the link definitions and
    // the bypass states.
    CErrorList* initChilds() override;
    // A container process (CAudioProcess).
    CAudioProcessBase* newProcess() const override;

    bool isAutoLinks = false;
    CArray<CAudioProcessDefBase*> childDefs;
    // The link definitions by their "state-id", each list in child order.
    CMap<int32_t, CArray<CAudioProcessLinkDef*>> linksByState;
    CArray<CAudioProcessBypassStateDef*> bypassStates;
};

} // namespace tml
