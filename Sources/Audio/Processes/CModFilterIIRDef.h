#pragma once
// The definition of the IIR filter module (class tag "audio:modFilterIIR"). Besides the frame's
// attributes its workers read "gen-array", the object path of the generator array.
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModFilterIIRDef : public CAudioProcessDefBase {
public:
    CModFilterIIRDef() = default;

    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
