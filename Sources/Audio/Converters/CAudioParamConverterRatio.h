#pragma once
// Compression ratios (class tag "audio:cvt-ratio"). A ratio R:1 is stored as 1/R and a ratio 1:R as
// R; exactly 1:1 is stored as 0.999, so that the value tells on which side of 1:1 it lies. Ranges
// therefore usually have their minimum above their maximum (1:1 is 0.999, 20:1 is 0.05).
//
// Attribute "decimals" (1 to 10; required): the decimals of display types 0, 2 and 3; type 1 shows
// 1. Normalisation follows the arc tangent of the value.
#include "Audio/CAudioParamConverter.h"

namespace tml {

class CAudioParamConverterRatio : public CAudioParamConverter {
public:
    // Runs the object's init, then reads "decimals"; a count outside 1 to 10 (an absent attribute
    // included) fails with "Invalid decimals %1 specified.".
    CErrorList* init() override;

    // The ratio text, clamped into the range; the minimum when it does not parse.
    double parseText(const CAudioParamInfo& info, int32_t component, const CString& text,
                     bool* ok) const override;
    // The ratio text; 0.5 (2:1) when it does not parse.
    double parseDefinitionText(const CAudioParamInfo& info, int32_t component, const CString& text,
                               bool* ok) const override;
    // "R:1" for values below about 0.9995, else "1:R". A value of zero or one that is not finite
    // shows as the minimum.
    CString formatText(const CAudioParamInfo& info, int32_t component, double value,
                       const CAudioParamData& data, int32_t displayType) const override;
    double fromNormalized(const CAudioParamInfo& info, int32_t component, double x) const override;
    double toNormalized(const CAudioParamInfo& info, int32_t component, double value) const override;

    int32_t decimals() const { return m_decimals; }

private:
    int32_t m_decimals = 0;
};

// The ratio text rule: one or two decimal numbers separated by ':' (blanks around each allowed,
// empty parts skipped); x gives 1/x, l:r gives r/l; a first part of 0, no part or more than two
// fail. A result within 0.001 of 1 becomes 1.001 above 1 and 0.999 otherwise.
bool parseRatioText(const CString& text, double* result);

} // namespace tml
