// CControlSurfaceBase: what lies under the pointer (markers, segments, sliders), the hover state,
// the sliders of slider mode, the current band, stepping the selection and the point labels.
#include "Core/CAttrMap.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include <cmath>

namespace tml {

namespace controlsurfacehittest {

// Pointer distances of the segment search, in pixels: a hit lies closer than kSegmentReach to the
// line and at least kSegmentEndGap from both ends (near an end the point wins).
constexpr double kSegmentReach = 6.0;
// With a reach of 6 and a gap of 12, the pointer's foot on the line must lie more than sqrt(144 -
// 36), about 10.4 pixels, from each end, so a segment shorter than about 20.8 pixels cannot be
// hit.
constexpr double kSegmentEndGap = 12.0;
// Squared lengths up to this are no line.
constexpr double kHitNoLength = 0x1p-52;
// The rubber band catches markers this far outside it.
constexpr double kSelectionMargin = 7.0;

// The left and top edges belong to the rectangle, the right and bottom edges do not: two
// rectangles that share an edge do not both claim a point on it, and one without width or height
// contains nothing.
bool containsPoint(const CRect& rect, double x, double y) {
    return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

} // namespace controlsurfacehittest

using namespace controlsurfacehittest;

// A layer index for which layerAt gives null counts as not editable, so the searches can pass a
// marker's layer on unchecked.
bool CControlSurfaceBase::isEditableLayer(int32_t layer) const {
    const CControlSurfaceLayerInfo* info = layerAt(layer);
    return info && info->isEditable && !info->isInactive && !info->arePointsHidden;
}

// Returns an index into pointMarkers, or -1. With xOnly, y and the hit rectangles are ignored, so
// the closest column wins even when the pointer is far from it; otherwise only markers whose
// hitRect holds the pointer compete.
int32_t CControlSurfaceBase::nearestMarker(double x, double y, bool editableOnly, bool xOnly) const {
    int32_t best = -1;
    double bestDistance = 1e10;
    for (int32_t i = pointMarkers.count() - 1; i >= 0; --i) {
        const CControlSurfacePointMarker* marker = pointMarkers[i];
        if (editableOnly && !isEditableLayer(marker->ref.layer)) continue;
        double distance = 0.0;
        if (xOnly) {
            distance = std::fabs(marker->x - x);
        } else {
            if (!containsPoint(marker->hitRect, x, y)) continue;
            distance = std::hypot(marker->x - x, marker->y - y);
        }
        // Strictly closer only: of equal distances the later marker (drawn on top) stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// The stored lines include the origin of viewArea, so the pointer is moved into their space once
// instead of moving each line back. Returns an index into segments, or -1; of equal distances the
// earlier segment stays.
int32_t CControlSurfaceBase::nearestSegment(double x, double y, bool editableOnly) {
    const CRect origin = viewArea ? viewArea->totalRect() : CRect();
    const double px = x + origin.x;
    const double py = y + origin.y;
    int32_t best = -1;
    double bestDistance = kSegmentReach;
    for (int32_t i = 0; i < segments.count(); ++i) {
        const CControlSurfaceSegment* segment = segments[i];
        if (segment->line.count() < 2) continue;
        if (editableOnly && !isEditableLayer(segment->first.layer)) continue;
        const CPoint& a = segment->line[0];
        const CPoint& b = segment->line[1];
        const double toA = std::hypot(px - a.x, py - a.y);
        const double toB = std::hypot(px - b.x, py - b.y);
        // This also rules out a pointer beyond an end: its distance there is toA or toB, at least
        // 12, which the reach of 6 rejects.
        if (toA < kSegmentEndGap || toB < kSegmentEndGap) continue;
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        // The projection stays unscaled, and t / length is the fraction along the segment. From
        // (0,0) to (100,0) with the pointer at (40,3), t is 4000 and length 10000, so the foot
        // lies at x 40 and the distance is 3.
        const double t = (px - a.x) * dx + (py - a.y) * dy;
        const double length = dx * dx + dy * dy;
        double distance = 0.0;
        if (t <= 0.0) {
            distance = toA;
        } else if (t >= length) {
            distance = toB;
        } else {
            if (length <= kHitNoLength) continue;
            distance = std::hypot(px - (a.x + dx * t / length), py - (a.y + dy * t / length));
        }
        if (distance < kSegmentReach && distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Gives how far along the segment the point in out lies, from 0 at the first end to 1 at the
// second. Here the line is moved into view coordinates, the reverse of nearestSegment, so x, y and
// out are all relative to the view. For a line from (0,0) to (100,0) and the pointer at (25,5),
// out becomes (25,0) and the result 0.25.
double CControlSurfaceBase::getSegmentFraction(double x, double y, int32_t segment, CPoint& out) {
    if (segment < 0 || segment >= segments.count() || segments[segment]->line.count() < 2) return 0.0;
    const CControlSurfaceSegment* s = segments[segment];
    const CRect origin = viewArea ? viewArea->totalRect() : CRect();
    const double ax = s->line[0].x - origin.x;
    const double ay = s->line[0].y - origin.y;
    const double dx = s->line[1].x - s->line[0].x;
    const double dy = s->line[1].y - s->line[0].y;
    const double t = (x - ax) * dx + (y - ay) * dy;
    const double length = dx * dx + dy * dy;
    // Only a foot strictly between the ends is written. Otherwise out keeps the caller's value and
    // the fraction is measured from that, so the caller has to fill out beforehand.
    if (t > 0.0 && t < length && length > kHitNoLength) {
        out.x = ax + dx * t / length;
        out.y = ay + dy * t / length;
    }
    const double root = std::sqrt(length);
    // Keeps the division away from a line of practically no length.
    if (root < 0.001) return 0.0;
    return std::hypot(out.x - ax, out.y - ay) / root;
}

// Tests each marker under the pointer, not just the nearest, so a selected point still counts when
// an unselected marker overlaps it. Editability plays no part.
bool CControlSurfaceBase::isOverSelectedPoint(double x, double y) const {
    for (int32_t i = 0; i < pointMarkers.count(); ++i) {
        const CControlSurfacePointMarker* marker = pointMarkers[i];
        if (containsPoint(marker->hitRect, x, y) && selectedPoints.indexOf(marker->ref) >= 0) return true;
    }
    return false;
}

bool CControlSurfaceBase::isInSelectionArea(double x, double y) const {
    // Must come before the growing: the margin would turn an empty area into a 14 by 14 pixel
    // square that catches markers.
    if (selectionArea.width < 1e-5 || selectionArea.height < 1e-5) return false;
    // An area at 10 with a size of 20 grows to start at 3 with a size of 34, so it catches
    // positions from 3 up to, but not including, 37.
    const CRect grown{selectionArea.x - kSelectionMargin, selectionArea.y - kSelectionMargin,
                      selectionArea.width + 2 * kSelectionMargin,
                      selectionArea.height + 2 * kSelectionMargin};
    return containsPoint(grown, x, y);
}

// Marker and segment exclude each other: the segment search runs only when no editable marker was
// hit. The slider is looked up independently, and the first bar containing the pointer wins.
void CControlSurfaceBase::updateHover(double x, double y) {
    hoverSegment = -1;
    const int32_t marker = nearestMarker(x, y, true, false);
    hoveredPoints.clear();
    hoverPoint = CControlSurfacePointRef();
    if (marker >= 0) {
        hoveredPoints.add(pointMarkers[marker]->ref);
        hoverPoint = pointMarkers[marker]->ref;
    }
    graphPointDirty = true;
    requestRedraw();
    if (marker < 0) hoverSegment = nearestSegment(x, y, true);
    hoverSlider = CControlSurfacePointRef();
    for (int32_t i = 0; i < sliderRects.count(); ++i) {
        if (containsPoint(sliderRects[i].rect, x, y)) {
            hoverSlider = sliderRects[i].ref;
            break;
        }
    }
}

// Only isEditable is tested, so the parameters of inactive layers and of layers with hidden points
// are held too. The isHolding test keeps a second call from holding a parameter twice.
void CControlSurfaceBase::holdLayerParamUpdates() {
    for (int32_t layer = 0; layer < layers.count(); ++layer) {
        const CControlSurfaceLayerInfo* info = layers[layer];
        if (!info->isEditable) continue;
        CUIParam* params[7];
        info->pointParams(params);
        for (CUIParam* param : params)
            if (param && !param->isHolding()) param->holdUpdates();
    }
}

// With as many sliders as markers, the existing entries are compared with their points and only
// the changed bars are invalidated. A different count rebuilds the list in marker order and needs
// a new layout.
void CControlSurfaceBase::refreshSliders() {
    if (!isSliderMode) {
        requestLayout();
        return;
    }
    if (sliders.count() == pointMarkers.count()) {
        const CRect total = viewArea ? viewArea->totalRect() : CRect();
        for (int32_t i = 0; i < sliders.count(); ++i) {
            CControlSurfaceSlider& slider = sliders[i];
            if (!pointExists(slider.ref)) continue;
            const CControlSurfaceLayerInfo* info = layers[slider.ref.layer];
            const CControlSurfacePoint* point = getPoint(slider.ref);
            const uint8_t hovered = hoveredPoints.indexOf(slider.ref) >= 0;
            const uint8_t selected = selectedPoints.indexOf(slider.ref) >= 0;
            if (std::fabs(point->x - slider.x) <= kTolerance &&
                std::fabs(point->y - slider.y) <= kTolerance && hovered == slider.isHovered &&
                selected == slider.isSelected)
                continue;
            slider.x = point->x;
            slider.y = point->y;
            slider.isHovered = hovered;
            slider.isSelected = selected;
            // The bar of this point (points beyond the drawn bars have none).
            int32_t bar = -1;
            for (int32_t r = 0; r < sliderRects.count() && bar < 0; ++r)
                if (sliderRects[r].ref == slider.ref) bar = r;
            // The new state is already stored at this point, so a point without a bar is not seen
            // as changed again on the next call.
            if (bar < 0) continue;
            pointLabelsDirty = true;
            CRect rect = sliderRects[bar].rect;
            // The whole track is invalidated, not just the bar, because the bar's old and new
            // extent may differ. A vertical bar at x 20, 10 wide, in a view 200 high gives the
            // strip from (20,0) sized 10 by 200.
            if (info->isVertical) {
                rect.y = 0.0;
                rect.height = total.height;
            } else {
                rect.x = 0.0;
                rect.width = total.width;
            }
            invalidateRect(rect);
        }
        return;
    }
    sliders.clear();
    for (int32_t i = 0; i < pointMarkers.count(); ++i) {
        CControlSurfaceSlider slider;
        slider.ref = pointMarkers[i]->ref;
        slider.isHovered = hoveredPoints.indexOf(slider.ref) >= 0;
        slider.isSelected = selectedPoints.indexOf(slider.ref) >= 0;
        if (const CControlSurfacePoint* point = getPoint(slider.ref)) {
            slider.x = point->x;
            slider.y = point->y;
        }
        sliders.add(slider);
    }
    requestLayout();
}

// Resets the parameters of the editable point under the pointer and, with alsoLinked, the point of
// the same index in the linked layer. The link is followed one step only. In slider mode the hover
// state is cleared even when no marker was hit.
void CControlSurfaceBase::resetSliderPoint(double x, double y, bool alsoLinked) {
    if (!isSliderMode) return;
    const int32_t marker = nearestMarker(x, y, true, false);
    if (marker >= 0 && pointExists(pointMarkers[marker]->ref)) {
        const CControlSurfacePointRef ref = pointMarkers[marker]->ref;
        auto reset = [](const CControlSurfaceLayerInfo* info, int32_t point) {
            CUIParam* params[7];
            info->pointParams(params);
            for (CUIParam* param : params)
                if (param) param->resetValue(point, true, false, -1, 0);
        };
        reset(layers[ref.layer], ref.point);
        if (alsoLinked) {
            const int32_t linked = findLayerByName(layers[ref.layer]->linkedLayer);
            if (linked >= 0 && ref.point < layers[linked]->pointCount) reset(layers[linked], ref.point);
        }
    }
    hoveredPoints.clear();
    hoverPoint = CControlSurfacePointRef();
    graphPointDirty = true;
    requestRedraw();
    hoverSlider = CControlSurfacePointRef();
}

// The attribute carries the point index alone, without the layer, and -1 when ref names no
// existing point. A layout is requested only if the band really changed, while an existing point
// is added to the selection each time.
CErrorList* CControlSurfaceBase::setCurrentBand(const CControlSurfacePointRef& ref) {
    const CControlSurfacePointRef before = currentBand;
    if (pointExists(ref)) {
        currentBand = ref;
        TML_CHECK_OWNER(setAttrInt(CString("curpos-band-sel"), ref.point, true), fullName());
        addToSelection(currentBand, false);
    } else {
        TML_CHECK_OWNER(setAttrInt(CString("curpos-band-sel"), -1, true), fullName());
        currentBand = CControlSurfacePointRef();
    }
    if (currentBand != before) requestLayout();
    return nullptr;
}

// Replaces the selection with the point delta places further in screen order. Without a current
// band the target is the first point of the active layer, whatever delta is.
CErrorList* CControlSurfaceBase::stepSelection(int32_t delta) {
    if (layers.isEmpty()) return nullptr;
    CControlSurfacePointRef target{activeLayer, 0};
    if (currentBand.layer != -1 && currentBand.point != -1) {
        // Screen order; markers at one x keep their list order.
        CMap<int64_t, CControlSurfacePointRef> order;
        for (int32_t i = 0; i < pointMarkers.count(); ++i) {
            // The factor leaves room between neighbouring pixels for markers sharing an x: two at
            // screenX 50 get the keys 50000 and 50001, still before 51000.
            int64_t key = int64_t(pointMarkers[i]->screenX) * 1000;
            while (order.find(key)) ++key;
            order.findOrInsert(key)->value() = pointMarkers[i]->ref;
        }
        CArray<CControlSurfacePointRef, 16> refs;
        for (auto it = order.begin(); it != order.end(); ++it) refs.add(it->value());
        target = currentBand;
        if (!refs.isEmpty()) {
            // Stays -1 when the band has no marker, so a step of 1 then gives the first entry and
            // a step of -1 the last.
            int32_t p = -1;
            for (int32_t i = 0; i < refs.count(); ++i)
                if (refs[i] == currentBand) p = i;
            p += delta;
            // Running past an end lands on the opposite end, however large the step: with three
            // entries, 2 + 1 gives 0, and 0 - 2 gives 2.
            if (p < 0) p = refs.count() - 1;
            if (p >= refs.count()) p = 0;
            target = refs[p];
        }
        const CControlSurfaceLayerInfo* info = layerAt(target.layer);
        if (!info || target.point < 0 || target.point >= info->pointCount) {
            const CControlSurfaceLayerInfo* active = layerAt(activeLayer);
            target.point = delta < 1 ? (active ? active->pointCount : 0) - 1 : 0;
        }
    }
    selectedPoints.clear();
    flaggedSelection.clear();
    graphPointDirty = true;
    requestRedraw();
    addToSelection(target, false);
    publishSelectedPoint(target);
    return nullptr;
}

CString CControlSurfaceBase::getPointLabelText(const CControlSurfacePointRef& ref) const {
    for (auto it = sweep.tempPointGroups.begin(); it != sweep.tempPointGroups.end(); ++it)
        if (it->value() == ref) return CString();
    const CControlSurfaceLayerInfo* info = layerAt(ref.layer);
    if (!info || ref.point < 0) return CString();
    // The parameter is used only for its currentGroup, which decides whether labels are shown; the
    // first one present in the order x, y, xy counts.
    const CUIParam* param = info->xParam ? info->xParam : info->yParam ? info->yParam : info->xyParam;
    if (!param) return CString();
    const int32_t group = param->currentGroup;
    if (group < 0 || group >= maxPointNumberShownGroups || ref.point >= maxPointNumberShown) return CString();
    const CControlSurfacePoint& point =
        ref.point < info->points.count() ? info->points[ref.point] : info->defaultPoint;
    // The label is one character, counted up from labelBase: base 65 and point 2 give 67, "C". The
    // sum is formed in 64 bits so that it cannot overflow before the mask, and code 0 would end
    // the string, hence the empty label.
    const char code = char((int64_t(point.labelBase) + ref.point) & 0xff);
    if (code == 0) return CString();
    const char text[2] = {code, 0};
    return CString(text);
}

// Null for a ref that does not exist, so callers either test pointExists first or check the
// result. The point can be modified although the method is const.
CControlSurfacePoint* CControlSurfaceBase::getPoint(const CControlSurfacePointRef& ref) const {
    if (!pointExists(ref)) return nullptr;
    return layers[ref.layer]->pointAt(ref.point);
}

} // namespace tml
