// CControlSurfaceBase: switching a layer between its control points and freeform drawing.
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CCurveRasterizer.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace controlsurfacefreeform {

// The point counts a switch on produces: a raster needs two columns, and a simple x-y layer holds
// no more points.
constexpr int32_t kFreeformMinPoints = 2;
constexpr int32_t kFreeformMaxPoints = CControlSurfaceBase::kSimpleXyMaxPoints;
// Sub-steps per column of segment length.
constexpr double kFreeformDensity = 0.5;

} // namespace controlsurfacefreeform

using namespace controlsurfacefreeform;

CErrorList* CControlSurfaceBase::setFreeformDrawing(int32_t layer, bool on) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info || !info->xyParam || !info->freeformDrawingParam) return nullptr;
    if (bool(info->isFreeformDrawing) == on) return nullptr;
    info->isFreeformDrawing = on;
    requestLayout();
    clearSelection(true);

    CUIParam* xy = info->xyParam;
    changeCombiner.addUIParam(xy);
    changeCombiner.addUIParam(info->freeformDrawingParam);
    CUIParamValue mode;
    mode[0] = on ? 1.0 : 0.0;
    info->freeformDrawingParam->setValue(0, mode, -1);

    int32_t count = 0;
    int32_t maximum = 0;
    TML_CHECK_OWNER(getPointCount(layer, count, maximum, -1), fullName());
    count = std::max<int32_t>(0, std::min(count, kMaxPoints));

    CArray<double, 64> xs;
    CArray<double, 64> ys;
    for (int32_t k = 0; k < count; ++k) {
        CUIParamValue value;
        xy->getNormValue(value, k, -1);
        xs.add(value[0]);
        ys.add(value[1]);
    }

    CArray<CUIParamValue, 64> written;
    if (on) {
        const int32_t n = std::clamp(info->freeformDrawingPointCount, kFreeformMinPoints, kFreeformMaxPoints);
        CArray<double, 64> columns;
        for (int32_t c = 0; c < n; ++c) columns.add(0.0);
        CCurveRasterizer rasterizer;
        rasterizer.setup(n, kFreeformDensity);
        rasterizer.rasterize(xs.data(), ys.data(), count, columns.data(), n, 0.0);
        for (int32_t k = 0; k < n; ++k) {
            CUIParamValue point;
            point[0] = double(k) / double(n - 1);
            point[1] = columns[k];
            written.add(point);
        }
    } else {
        for (int32_t k = 0; k < count; ++k) {
            CUIParamValue point;
            point[0] = xs[k];
            point[1] = ys[k];
            written.add(point);
        }
        const double threshold = info->freeformDrawingDistanceThreshold;
        int32_t j = 0;
        while (j + 2 < written.count()) {
            const CUIParamValue& a = written[j];
            const CUIParamValue& b = written[j + 1];
            const CUIParamValue& c = written[j + 2];
            const double acx = c[0] - a[0];
            const double acy = c[1] - a[1];
            const double ac2 = acx * acx + acy * acy;
            // B's distance from the line through A and C; not a number when A and C coincide, and
            // then B stays.
            const double d = std::fabs(acx * (a[1] - b[1]) - acy * (a[0] - b[0])) / ac2 * std::sqrt(ac2);
            if (threshold > d)
                written.removeAt(j + 1);
            else
                ++j;
        }
    }
    if (!written.isEmpty()) xy->setNormValues(0, written.count(), written.data(), true, -1);
    changeCombiner.commit(CString("Freeform drawing mode toggle"));
    return nullptr;
}

} // namespace tml
