// CControlSurfaceVisual: the drawn items rebuilt from the layer records.
#include "Core/Application.h"
#include "Core/CAttrMap.h"
#include "UI/CColorSwatch.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"
#include "UI/Controls/CControlSurfaceVisual.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace tml {

namespace controlsurfacevisualitems {

// Images of the surface's image set: a point of kind k is 10 x k, the slider knobs 100 (vertical)
// and 200 (horizontal).
constexpr int32_t kVerticalKnob = 100;
constexpr int32_t kHorizontalKnob = 200;
// Hit areas: the knob's thickness across the bar, the marker's size outside slider mode.
constexpr double kSliderHitShare = 0.65;
// A marker image 20 pixels wide gets a hit area 17 pixels wide.
constexpr double kMarkerHitShare = 0.85;
// Positions count as in range this far outside 0 .. 1.
constexpr double kRangeSlack = 0.00001;
// An anchor with fixed y sits this high (before the UI scale) above the plot's bottom.
constexpr double kAnchorLift = 15.0;
// Point-number labels sit this far (before the UI scale) left of and above the centre.
constexpr double kLabelOffset = 10.0;

// NaN is the one value unequal to itself and gives 0. Values beyond the int32_t range saturate,
// because converting them directly would be undefined behaviour.
int32_t visualRound(double value) {
    if (!(value == value)) return 0;
    const double r = roundHalfAway(value);
    if (r >= double(INT32_MAX)) return INT32_MAX;
    if (r <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(r);
}

// The negated comparison sends NaN to 0 along with zero and negative values.
double unitClamp(double value) {
    if (!(value > 0.0)) return 0.0;
    return value < 1.0 ? value : 1.0;
}

} // namespace controlsurfacevisualitems

using namespace controlsurfacevisualitems;

void CControlSurfaceVisual::updatePointLabels() {
    CErrorList::logAndDelete(rebuildVisualItems());
}

// Clears the lists, refills them layer by layer in point order, then fits the labels to the new
// markers and at last notifies. An error return leaves the lists as far as they were filled.
CErrorList* CControlSurfaceVisual::rebuildVisualItems() {
    const int32_t previousSliderCount = sliderCount;
    sliderCount = 0;
    const CRect area = viewArea ? viewArea->totalRect() : CRect();
    pointMarkers.clear();
    segments.clear();
    sliderRects.clear();

    // The swatch is looked up before the visibility test, so even a hidden or empty layer without
    // a swatch makes the rebuild fail.
    for (int32_t k = layers.count() - 1; k >= 0; --k) {
        CControlSurfaceLayerInfo* info = layers[k];
        CColorSwatch* swatch = info->colorSwatch.resolve();
        if (!swatch) swatch = colorSwatch.resolve();
        if (!swatch)
            return TML_ERROR(fullName(), "@tmlstr_CControlSurfaceVisual_rebuildVisualItems_NoColorSwatch "
                                         "Unable to locate color swatch");
        if (!info->isVisible || info->pointCount <= 0) continue;

        const int32_t count = info->pointCount;
        for (int32_t l = 0; l < count; ++l) {
            // pointOrder turns the position in the drawing order into a point index. Positions
            // past its end stand for themselves.
            const int32_t h = l < info->pointOrder.count() ? info->pointOrder[l] : l;
            const CControlSurfacePoint* def = info->pointAt(h);
            if (!def) continue;
            int32_t image =
                isSliderMode ? (info->isVertical ? kVerticalKnob : kHorizontalKnob) : 10 * def->kind;
            isLastLayerVertical = info->isVertical;
            double w = 0.0;
            double hh = 0.0;
            getImageSize(image, true, w, hh);
            // Slider mode narrows only the side across the bar: a knob image 20 wide on a vertical
            // layer is hit over 13 pixels, at its full height.
            if (isSliderMode) {
                if (info->isVertical)
                    w *= kSliderHitShare;
                else
                    hh *= kSliderHitShare;
            } else {
                w *= kMarkerHitShare;
                hh *= kMarkerHitShare;
            }

            CControlSurfacePointMarker* marker = pointMarkers.addNew();
            // The range is tested on the raw position, before clamping. A point at x = 1.2 is
            // marked out of range, yet its marker is placed at the plot's edge.
            marker->isInRange = def->x > -kRangeSlack && def->y > -kRangeSlack &&
                                def->x < 1.0 + kRangeSlack && def->y < 1.0 + kRangeSlack;
            // With plotX 10 and plotWidth 201, x = 0.5 lands on 110 and x = 1 on 210, the last
            // pixel column. The y axis is turned over, so y = 1 lies at plotY, and it spans the
            // whole plotHeight.
            marker->x = unitClamp(def->x) * (plotWidth - 1.0) + plotX;
            marker->y = (1.0 - unitClamp(def->y)) * plotHeight + plotY;
            marker->isLineMarker = def->kind == CControlSurfacePoint::kKindAnchor;
            // Replaces the y computed above: with plotY 0, plotHeight 200 and a UI scale of 2 the
            // marker sits at 170, whatever the point's own y.
            if (marker->isLineMarker && def->isFixedY) marker->y = plotY - kAnchorLift * uiScale + plotHeight;

            marker->label = swatch->colorName(def->colorIndex);
            // A filter mode of 0, within the tolerance, takes the name of colour 0 in place of the
            // point's own colour.
            if (info->filterModeParam) {
                CUIParamValue mode;
                info->filterModeParam->getValue(mode, h, -1);
                if (std::fabs(mode[0]) <= kTolerance) marker->label = swatch->colorName(0);
            }

            const double cx = roundHalfAway(10.0 * marker->x) / 10.0;
            const double cy = roundHalfAway(10.0 * marker->y) / 10.0;
            int32_t imageX = visualRound(area.x + cx);
            int32_t imageY = visualRound(area.y + cy);
            // Picks an image variant for positions between whole pixels. With area.x 0, cx = 10.6
            // rounds to 11, so e is 0.4 and the image goes back to 10 with variant + 1; cx = 10.4
            // gives e = -0.4 and also ends at 10 with + 1; cx = 10.2 keeps the plain image. The y
            // axis adds 2 in the same way, so kind 3 uses images 30 to 33.
            if (!isSliderMode) {
                const double e = imageX - cx - area.x;
                if (e > 0.25) {
                    imageX -= 1;
                    image += 1;
                } else if (e < -0.25) {
                    image += 1;
                }
                const double f = imageY - cy - area.y;
                if (f > 0.25) {
                    imageY -= 1;
                    image += 2;
                } else if (f < -0.25) {
                    image += 2;
                }
            }

            // The count test also guards the write into the fixed array. A slot is reused by the
            // next rebuild, so each of its fields except barCell is assigned anew below.
            if (isSliderMode && info->isEditable && sliderCount < kMaxSliderBars) {
                CControlSurfaceSliderBar& bar = sliderBars[sliderCount];
                bar.ref = CControlSurfacePointRef{k, h};
                double w4 = 0.0, h4 = 0.0, w2 = 0.0, h2 = 0.0;
                // The end cap gives w4 and h4, the start cap w2 and h2; both are needed to cut the
                // body's clip cell.
                getImageSize(image + 4, true, w4, h4);
                getImageSize(image + 2, true, w2, h2);
                bar.knobPos = CIntPoint{imageX, imageY};
                bar.baseImage = image;
                bar.startPos = bar.knobPos;
                bar.endPos = bar.knobPos;
                CRect cell;
                if (info->isVertical) {
                    bar.barRect = CRect{cx - w2 / 2.0, plotY, w2, plotHeight};
                    bar.endPos.y = visualRound(area.y + plotY + plotHeight);
                    bar.startPos.y = visualRound(area.y + plotY);
                    // The cell runs from the middle of the start cap to the middle of the end cap.
                    // With plotY 10, plotHeight 200, h2 8 and h4 6 it starts at 14 and is 193
                    // high, so it ends at 207, half an end cap above the plot's bottom at 210.
                    cell = CRect{0.0, 0.5 * h2 + plotY, area.width, plotHeight - (h4 + h2) / 2.0};
                } else {
                    bar.barRect = CRect{plotX, cy - h2 / 2.0, plotWidth, h2};
                    bar.endPos.x = visualRound(area.x + plotX + plotWidth);
                    bar.startPos.x = visualRound(area.x + plotX);
                    cell = CRect{0.5 * w2 + plotX, 0.0, plotWidth - (w4 + w2) / 2.0, area.height};
                }
                // A slot asks for a cell once; later rebuilds only move the same cell.
                if (bar.barCell == 0) bar.barCell = addCell();
                setCellRect(bar.barCell, cell);
                CControlSurfaceSliderRect rect;
                rect.rect = bar.barRect;
                rect.ref = bar.ref;
                sliderRects.add(rect);
                ++sliderCount;
            }

            marker->image = image;
            marker->imageX = imageX;
            marker->imageY = imageY;
            marker->screenX = visualRound(area.x + cx);
            marker->ref = CControlSurfacePointRef{k, h};
            // The hit area is centred on the position to a tenth of a pixel, in view pixels, and
            // not on the image position, which may have been moved by a pixel above.
            marker->hitRect = CRect{cx - w / 2.0, cy - hh / 2.0, w, hh};

            // Neighbours are taken in point order: the order 2, 0, 1 gives the segments 2-0 and
            // 0-1. The last point starts none.
            if (info->isDragSegments && l + 1 < count) {
                const int32_t next = l + 1 < info->pointOrder.count() ? info->pointOrder[l + 1] : l + 1;
                const CControlSurfacePoint* nextDef = next < count ? info->pointAt(next) : nullptr;
                if (nextDef) {
                    CControlSurfaceSegment* segment = segments.addNew();
                    segment->first = CControlSurfacePointRef{k, h};
                    segment->second = CControlSurfacePointRef{k, next};
                    segment->colorSlot = info->isEditable ? kColorSegment : kColorSegmentUnderlay;
                    // The ends use the unclamped position, so a segment to a point out of range
                    // keeps its true slope and runs beyond the plot, while that point's marker
                    // stays at the edge.
                    segment->line.add(CPoint{def->x * (plotWidth - 1.0) + area.x + plotX,
                                             (1.0 - def->y) * plotHeight + area.y + plotY});
                    segment->line.add(CPoint{nextDef->x * (plotWidth - 1.0) + area.x + plotX,
                                             (1.0 - nextDef->y) * plotHeight + area.y + plotY});
                }
            }
        }
    }

    if (maxPointNumberShown > 0) {
        const CString tag = getAttrString(CString("point-num-tag"));
        // Labels are only created, up to one per marker, and stay for later rebuilds that need
        // fewer.
        while (pointNumberLabels.count() < pointMarkers.count()) {
            CView* label = nullptr;
            TML_CHECK_OWNER(createChild(label, tag, CString("point-num"), true, nullptr, nullptr),
                            fullName());
            CTarget<CView*>* reference = pointNumberLabels.addNew();
            reference->init(this, label->fullName(), CString(), nullptr, CString());
            reference->setReportMissing(true);
        }
        for (int32_t i = 0; i < pointNumberLabels.count(); ++i) {
            CView* label = pointNumberLabels[i]->resolve();
            if (!label) continue;
            // Labels beyond the last marker get an empty text and are hidden by the branch below,
            // which also keeps them away from the marker access further down.
            const CString text =
                i < pointMarkers.count() ? getPointLabelText(pointMarkers[i]->ref) : CString();
            if (text.isEmpty()) {
                TML_CHECK_OWNER(label->setAttrInt(CString("is-hidden"), 1, true), fullName());
                continue;
            }
            TML_CHECK_OWNER(label->setAttribute(CString("title"), text, true), fullName());
            TML_CHECK_OWNER(label->setAttrInt(CString("is-hidden"), 0, true), fullName());
            if (label->viewArea) {
                // The borders are in view pixels: at a UI scale of 1.5 the label starts 15 pixels
                // left of and above the marker's centre.
                label->viewArea->setOuterBorderLeft(pointMarkers[i]->x - kLabelOffset * uiScale);
                label->viewArea->setOuterBorderTop(pointMarkers[i]->y - kLabelOffset * uiScale);
            }
        }
    }

    // Only the number of bars is compared, so bars that now stand for other points raise no event.
    if (sliderCount != previousSliderCount)
        TML_CHECK_OWNER(notifyEvent(CString("slider-count-changed"), false), fullName());
    TML_CHECK_OWNER(updateCursorReadouts(), fullName());
    return nullptr;
}

} // namespace tml
