#pragma once
// The texts of text-typed parameters (class tag "audio:cvt-text"): a value is the index of a
// string item of the parameter's data pool. The callers store typed texts as items themselves, so
// parsing gives nothing. Linear normalisation.
#include "Audio/CAudioParamConverter.h"

namespace tml {

class CAudioParamConverterText : public CAudioParamConverter {
public:
    // Always parses, to 0; neither the text nor the info is read.
    double parseText(const CAudioParamInfo& info, int32_t component, const CString& text,
                     bool* ok) const override;
    double parseDefinitionText(const CAudioParamInfo& info, int32_t component, const CString& text,
                               bool* ok) const override;
    // The text of the item that the rounded value names; empty for no item or a raw-data item.
    CString formatText(const CAudioParamInfo& info, int32_t component, double value,
                       const CAudioParamData& data, int32_t displayType) const override;
};

} // namespace tml
