#pragma once
// The definition of a compressor mapping filter (class tag "audio:param-filter-acomp").
#include "Audio/CAudioParamFilterDef.h"

namespace tml {

class CAudioParamFilterACompDef : public CAudioParamFilterDef {
public:
    CAudioParamFilter* createFilter() const override;
};

} // namespace tml
