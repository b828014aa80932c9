#pragma once
// A string item: one text, 8-bit or 16-bit, kept with its width. Stream form: the stream string
// (32-bit byte count, then UTF-8).
#include "Audio/CAudioParamDataItem.h"
#include "Core/CString.h"

namespace tml {

class CAudioParamDataItemString : public CAudioParamDataItem {
public:
    CAudioParamDataItemString() = default;
    explicit CAudioParamDataItemString(const CString& text) : m_text(text) {}

    CAudioParamDataItem* clone() const override;
    [[nodiscard]] CErrorList* save(COutputStream& out) const override;
    [[nodiscard]] CErrorList* load(CPosInputStream& in) override;
    int32_t getType() const override;

    const CString& text() const { return m_text; }

private:
    CString m_text;
};

} // namespace tml
