#pragma once
// The side-chain mute's definition (class tag "audio:modSidechainMute").
#include "Audio/Process/CAudioProcessDefBase.h"

namespace tml {

class CModSidechainMuteDef : public CAudioProcessDefBase {
public:
    CAudioProcessBase* newProcess() const override;
};

} // namespace tml
