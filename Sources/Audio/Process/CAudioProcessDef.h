#pragma once
// The container definition (class tag "audio:process-def"): besides what every process definition
// reads, "is-auto-links", its child process definitions, its link definitions grouped by their
// "state-id" and its bypass states, each in child order.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CAudioProcessDef : public CAudioProcessDefBase {
public:
    CAudioProcessDef() = default;
    ~CAudioProcessDef() override;

    // The base's initChilds, then "is-auto-links" and the child definitions.
    CErrorList* initChilds() override;
    // A process of the definition.
    CAudioProcessBase* newProcess() const override;

    bool isAutoLinks = false;
    CArray<CAudioProcessDefBase*> childDefs;
};

} // namespace tml
