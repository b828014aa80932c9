#pragma once
// The generator of the "Off" choice of the filter selectors (class tag "audio:fltgen-bypass"): it
// appends nothing, so the module that selects it gets an empty list.
#include "Audio/Filters/CAudioFilterGen.h"

namespace tml {

class CAudioFilterBypassGen : public CAudioFilterGen {
public:
    CAudioFilterBypassGen() = default;

    void generate(CAudioFilterStageList& stages, double sampleRate, const double* values, int32_t valueCount,
                  const ValueIndex& valueIndex, CKOLMAContext* context, void* reserved) const override {}
};

} // namespace tml
