#pragma once
// Amplitude factors shown in decibels (class tag "audio:cvt-gain"): the value 1.0 is 0 dB; texts
// and description texts are decibel figures. Attribute "decimals" (0 to 10, 0 when absent): the
// decimals of display types 0 and 2 (type 1 shows 0, type 3 shows 2). Equal steps of the
// normalised position are equal steps in decibels.
#include "Audio/CAudioParamConverter.h"

namespace tml {

class CAudioParamConverterGain : public CAudioParamConverter {
public:
    // The decibel figure of an amplitude factor v is kDecibelsPerNeper * ln v (20 * log10 v).
    static constexpr double kDecibelsPerNeper = 8.685889638065037;

    // Runs the object's init, then reads "decimals"; a count outside 0 to 10 fails with "Invalid
    // decimals %1 specified.".
    CErrorList* init() override;

    // A decibel figure, clamped into the range; the minimum when the text does not parse.
    double parseText(const CAudioParamInfo& info, int32_t component, const CString& text,
                     bool* ok) const override;
    // A decibel figure; 0 dB (1.0) when the text does not parse.
    double parseDefinitionText(const CAudioParamInfo& info, int32_t component, const CString& text,
                               bool* ok) const override;
    // The decibel figure; a value of zero or below, which has no figure, shows as the minimum.
    CString formatText(const CAudioParamInfo& info, int32_t component, double value,
                       const CAudioParamData& data, int32_t displayType) const override;
    double fromNormalized(const CAudioParamInfo& info, int32_t component, double x) const override;
    double toNormalized(const CAudioParamInfo& info, int32_t component, double value) const override;

    int32_t decimals() const { return m_decimals; }

private:
    int32_t m_decimals = 0;
};

} // namespace tml
