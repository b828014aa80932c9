#pragma once
// The definition of the FIR filter module (class tag "audio:modFilterFIR"). Besides the frame's
// attributes its workers read "gen-array", the object path of the generator array.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModFilterFIRDef : public CAudioProcessDefBase {
public:
    CModFilterFIRDef() = default;

    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
