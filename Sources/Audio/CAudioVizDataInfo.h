#pragma once
// A text with a number (type code 1). Body: the common part, then the text as a stream string
// (int32 byte count, UTF-8) and int32 value (32 + n bytes).
#include "Audio/CAudioVizData.h"
#include "Core/CString.h"

namespace tml {

class CAudioVizDataInfo : public CAudioVizData {
public:
    CAudioVizDataInfo() : CAudioVizData(kInfo) {}
    ~CAudioVizDataInfo() override = default;

    [[nodiscard]] CErrorList* save(COutputStream& out) const override;
    [[nodiscard]] CErrorList* load(CInputStream& in) override;
    void clearFields() override;

    CString text;
    int32_t value = 0;
};

} // namespace tml
