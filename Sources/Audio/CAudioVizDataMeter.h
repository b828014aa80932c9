#pragma once
// A meter reading (type code 0): the level and the peak level of one channel and band.
// Body: the common part, then double value and double peak (40 bytes).
#include "Audio/CAudioVizData.h"

namespace tml {

class CAudioVizDataMeter : public CAudioVizData {
public:
    static constexpr int32_t kBodyBytes = 40;

    CAudioVizDataMeter() : CAudioVizData(kMeter) {}

    [[nodiscard]] CErrorList* save(COutputStream& out) const override;
    [[nodiscard]] CErrorList* load(CInputStream& in) override;
    void clearFields() override;

    double value = 0.0;
    double peak = 0.0;
};

} // namespace tml
