/*
 * Grows a layer's point records on demand and hands out its per-point parameters as a fixed list
 * of seven.
 */
#include "UI/Controls/CControlSurfaceLayerInfo.h"

namespace tml {

CControlSurfacePoint* CControlSurfaceLayerInfo::pointAt(int32_t i) {
    if (i < 0) return nullptr;
    const int32_t count = points.count();
    if (i < count) return &points[i];
    points.setCount(i + 1);
    // With 2 records and i at 4, records 2, 3 and 4 are filled.
    for (int32_t k = count; k <= i; ++k) points[k] = defaultPoint;
    return &points[i];
}

void CControlSurfaceLayerInfo::pointParams(CUIParam* out[7]) const {
    out[0] = xyParam;
    out[1] = xParam;
    out[2] = yParam;
    out[3] = bwParam;
    out[4] = dynParam;
    out[5] = filterModeParam;
    out[6] = prevFilterModeParam;
}

} // namespace tml
