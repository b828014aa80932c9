#pragma once
// Plain numbers with a fixed count of decimals (class tag "audio:cvt-real"). Attribute "decimals"
// (0 to 10, 0 when absent): the decimals of every display type but 1, which shows none. Linear
// normalisation.
#include "Audio/CAudioParamConverter.h"

namespace tml {

class CAudioParamConverterReal : public CAudioParamConverter {
public:
    // Runs the object's init, then reads "decimals"; a count outside 0 to 10 fails with "Invalid
    // decimals %1 specified.".
    CErrorList* init() override;

    // The number, clamped into the range; the minimum when the text does not parse.
    double parseText(const CAudioParamInfo& info, int32_t component, const CString& text,
                     bool* ok) const override;
    // The number; 0 when the text does not parse.
    double parseDefinitionText(const CAudioParamInfo& info, int32_t component, const CString& text,
                               bool* ok) const override;
    CString formatText(const CAudioParamInfo& info, int32_t component, double value,
                       const CAudioParamData& data, int32_t displayType) const override;

    int32_t decimals() const { return m_decimals; }

private:
    int32_t m_decimals = 0;
};

} // namespace tml
