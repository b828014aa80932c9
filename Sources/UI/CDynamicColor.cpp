/*
 * Picks a ramp colour by position and sets the parent link that CDynamicPalette follows.
 */
#include "UI/CDynamicColor.h"

#include <algorithm>
#include <cmath>

namespace tml {

const CColor* CDynamicColor::rampColorAt(double position) const {
    const int32_t count = ramp.count();
    if (count == 0) return nullptr;
    const double scaled = roundHalfAway(position * double(count - 1));
    // Clamped so that the integer conversion stays defined. With 5 colours, 0.6 gives 2.4 and
    // index 2; 2.0 gives 8, clamped to 5, hence the first colour.
    const double index = std::isfinite(scaled) ? std::clamp(scaled, -1.0, double(count)) : -1.0;
    const int32_t k = int32_t(index);
    return k >= 0 && k < count ? ramp[k] : ramp[0];
}

void CDynamicColor::setParent(const CString& path) {
    parentColor.init(this, path, CString(), nullptr, CString());
}

} // namespace tml
