#pragma once
// Frequencies in hertz (class tag "audio:cvt-freq"), shown in kilohertz with a "k" suffix from
// about 1000 Hz. A typed or description text may end in 'k' or 'K' (directly after the digits) for
// kilohertz. Logarithmic normalisation: equal steps are equal frequency ratios.
#include "Audio/CAudioParamConverter.h"

namespace tml {

class CAudioParamConverterFreq : public CAudioParamConverter {
public:
    // The frequency text of a display type (the comparisons are on rounded values):
    //   3: v with 2 decimals;
    //   1: v with 0 decimals below 999.95, then v/1000 with 1 decimal and "k" below 9999.95, then
    //      v/1000 with 0 decimals and "k";
    //   0, 2: v with 1 decimal below 99.95, v with 0 decimals below 999.5, v/1000 with 2 decimals
    //      and "k" below 9995, then v/1000 with 1 decimal and "k".
    static CString formatFrequency(double frequency, int32_t displayType);

    // The frequency, clamped into the range; the minimum when the text does not parse.
    double parseText(const CAudioParamInfo& info, int32_t component, const CString& text,
                     bool* ok) const override;
    // The frequency; 0 when the text does not parse.
    double parseDefinitionText(const CAudioParamInfo& info, int32_t component, const CString& text,
                               bool* ok) const override;
    // formatFrequency of the value (of the minimum for a value that is not finite).
    CString formatText(const CAudioParamInfo& info, int32_t component, double value,
                       const CAudioParamData& data, int32_t displayType) const override;
    double fromNormalized(const CAudioParamInfo& info, int32_t component, double x) const override;
    double toNormalized(const CAudioParamInfo& info, int32_t component, double value) const override;

    // The suffix rule and the decimal text rule: the frequency of a text in hertz.
    static double parseFrequency(const CString& text, bool& ok);
};

} // namespace tml
