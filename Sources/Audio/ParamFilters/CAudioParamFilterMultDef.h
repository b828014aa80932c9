#pragma once
// The definition of a multiplier filter (class tag "audio:param-filter-mult").
#include "Audio/CAudioParamFilterDef.h"

namespace tml {

class CAudioParamFilterMultDef : public CAudioParamFilterDef {
public:
    CAudioParamFilter* createFilter() const override;
};

} // namespace tml
