#pragma once
// Filter bandwidths in octaves (class tag "audio:cvt-bw"): 2 decimals, 3 for display type 3.
// Squared normalisation, so that the narrow bandwidths get most of a control's travel.
#include "Audio/CAudioParamConverter.h"

namespace tml {

class CAudioParamConverterBW : public CAudioParamConverter {
public:
    // The number, clamped into the range; the minimum when the text does not parse.
    double parseText(const CAudioParamInfo& info, int32_t component, const CString& text,
                     bool* ok) const override;
    // The number; 0.001 octave (never 0) when the text does not parse.
    double parseDefinitionText(const CAudioParamInfo& info, int32_t component, const CString& text,
                               bool* ok) const override;
    CString formatText(const CAudioParamInfo& info, int32_t component, double value,
                       const CAudioParamData& data, int32_t displayType) const override;
    double fromNormalized(const CAudioParamInfo& info, int32_t component, double x) const override;
    double toNormalized(const CAudioParamInfo& info, int32_t component, double value) const override;
};

} // namespace tml
