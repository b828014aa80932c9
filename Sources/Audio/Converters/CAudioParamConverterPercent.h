#pragma once
// Fractions shown as percent (class tag "audio:cvt-percent"): the value 1.0 is 100 %. Display type
// 1 shows no decimals, every other type one. Linear normalisation.
#include "Audio/CAudioParamConverter.h"

namespace tml {

class CAudioParamConverterPercent : public CAudioParamConverter {
public:
    // A percentage, clamped into the range; the minimum when the text does not parse.
    double parseText(const CAudioParamInfo& info, int32_t component, const CString& text,
                     bool* ok) const override;
    // A percentage; 0 when the text does not parse.
    double parseDefinitionText(const CAudioParamInfo& info, int32_t component, const CString& text,
                               bool* ok) const override;
    CString formatText(const CAudioParamInfo& info, int32_t component, double value,
                       const CAudioParamData& data, int32_t displayType) const override;
};

} // namespace tml
