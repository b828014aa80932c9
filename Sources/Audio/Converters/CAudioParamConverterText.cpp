#include "Audio/Converters/CAudioParamConverterText.h"

#include "Audio/CAudioParamData.h"

namespace tml {

double CAudioParamConverterText::parseText(const CAudioParamInfo&, int32_t, const CString&, bool* ok) const {
    if (ok) *ok = true;
    return 0.0;
}

double CAudioParamConverterText::parseDefinitionText(const CAudioParamInfo& info, int32_t component,
                                                     const CString& text, bool* ok) const {
    return CAudioParamConverterText::parseText(info, component, text, ok);
}

CString CAudioParamConverterText::formatText(const CAudioParamInfo&, int32_t, double value,
                                             const CAudioParamData& data, int32_t) const {
    // indexOf gives an index no pool holds for a value outside the 32-bit range or not a number.
    return data.getString(CAudioParamData::indexOf(value));
}

} // namespace tml
