#pragma once
// One row of a control surface's "add-band-auto-types": a point added at an x whose display value
// lies in [rangeFrom, rangeTo] gets the filter type filterType.
#include <cstdint>

namespace tml {

struct CAddBandAutoType {
    int32_t filterType = 0;
    int32_t rangeFrom = 0;
    int32_t rangeTo = 0;
};

} // namespace tml
