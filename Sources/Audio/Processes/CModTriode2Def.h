#pragma once
// The definition of the triode stage ("audio:modTriode2").
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModTriode2Def : public CAudioProcessDefBase {
public:
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
