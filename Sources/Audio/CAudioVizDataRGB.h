#pragma once
// A colour (type code 4). Body: the common part, then double red, green and blue (48 bytes).
#include "Audio/CAudioVizData.h"

namespace tml {

class CAudioVizDataRGB : public CAudioVizData {
public:
    static constexpr int32_t kBodyBytes = 48;

    CAudioVizDataRGB() : CAudioVizData(kRGB) {}

    [[nodiscard]] CErrorList* save(COutputStream& out) const override;
    [[nodiscard]] CErrorList* load(CInputStream& in) override;
    void clearFields() override;

    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

} // namespace tml
