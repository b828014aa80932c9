#pragma once
// The definition of the latency uniformer ("audio:modLatencyUniformer"): the common attributes and
// the table "latencies" of target latencies per sample rate.
#include "Audio/Process/CAudioProcessDefBase.h"
#include "Audio/Processes/CLatencyDef.h"

namespace tml {

class CModLatencyUniformerDef : public CAudioProcessDefBase, public CLatencyDef {
public:
    // The base's init, then the table; a malformed "latencies" leaves the table short, never fails.
    CErrorList* init() override;
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
