#pragma once
// The side-chain's definition (class tag "audio:modSidechain").
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModSidechainDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
