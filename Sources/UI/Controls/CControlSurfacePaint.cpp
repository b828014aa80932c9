// CControlSurfaceVisual: painting the drawn items and the check before a paint.
#include "Core/CString.h"
#include "Other/CBrush.h"
#include "Other/CBrushSet.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CViewColorSlots.h"
#include "UI/Controls/CControlSurfaceVisual.h"

#include <cmath>

namespace tml {

namespace controlsurfacepaint {

// Brush sizes of the segments: the hovered one, the others.
constexpr double kHoveredSegmentBrush = 4.5;
constexpr double kSegmentBrush = 3.0;
constexpr int32_t kFullRamp = 255;
constexpr double kShadowOpacity = 0.33;
constexpr double kInactiveOpacity = 0.25;
constexpr double kMarkerOpacity = 0.5;
// Offsets within the image set: a knob's selected look and shadow, the bar's three pieces, a
// point's selection marker, the rubber band's edges.
constexpr int32_t kSelectedKnob = 1;
// Unlike the offsets below, this is compared with a bar's base image to tell a vertical bar from a
// horizontal one.
constexpr int32_t kVerticalBar = 100;
constexpr int32_t kBarStart = 2;
constexpr int32_t kBarBody = 3;
constexpr int32_t kBarEnd = 4;
constexpr int32_t kKnobShadow = 5;
constexpr int32_t kSelectionMarker = 10;
constexpr int32_t kBandEdgeH = 50;
constexpr int32_t kBandEdgeV = 60;

} // namespace controlsurfacepaint

using namespace controlsurfacepaint;

// The slots are marked dirty only on a real change, so markers that share a prefix do not each
// cause a colour update during a paint.
void CControlSurfaceVisual::setColorPrefix(const CString& prefix) {
    if (!colorSlots || colorSlots->prefix == prefix) return;
    colorSlots->prefix = prefix;
    colorSlots->isDirty = true;
}

// Picks the brush nearest in size. On a tie the earlier one stays: with sizes 2 and 4, a request
// for 3 gives 2. The brush is null without a set or with an empty one, while brushSize keeps the
// requested size.
void CControlSurfaceVisual::selectBrush(double size) {
    brushSize = size;
    brush = nullptr;
    if (!brushSet) return;
    double best = 99999.0;
    for (CBrush* candidate : brushSet->brushes()) {
        const double distance = std::fabs(candidate->size() - size);
        if (distance < best) {
            best = distance;
            brush = candidate;
        }
    }
}

// Draws from back to front: slider bars, or the crosshair and segments, then the points, then the
// selection markers and last the rubber band. Changing the order changes what covers what.
void CControlSurfaceVisual::paint() {
    if (isSimpleXyParamMode && !sweep.tempPointGroups.isEmpty()) return;
    if (!colorSlots) return;
    // The prefix is changed many times below and put back at the end. The early returns come
    // before the first change, so a new return further down would have to restore it.
    const CString before = colorSlots->prefix;
    const int32_t cell = totalCellIndex;

    if (isSliderMode) {
        setColorPrefix(CString("CSSliderBarPit"));
        for (int32_t i = 0; i < sliderCount; ++i) {
            const CControlSurfaceSliderBar& bar = sliderBars[i];
            drawImage(bar.baseImage + kBarStart, true, bar.startPos.x, bar.startPos.y, cell, 1.0, false,
                      false, false);
            // The body repeats along the bar; its cell ends it between the caps.
            const bool vertical = bar.baseImage == kVerticalBar;
            drawImage(bar.baseImage + kBarBody, true, bar.startPos.x, bar.startPos.y, bar.barCell, 1.0,
                      !vertical, vertical, false);
            drawImage(bar.baseImage + kBarEnd, true, bar.endPos.x, bar.endPos.y, cell, 1.0, false, false,
                      false);
        }
    } else {
        if (isCrosshairShown && !isPanning) {
            fillCell(cursorCellA, colorSlots->getColor(kColorCrosshairLine), kFullRamp);
            fillCell(cursorCellB, colorSlots->getColor(kColorCrosshairLine), kFullRamp);
        }
        if (isDrawSegments) {
            for (int32_t i = 0; i < segments.count(); ++i) {
                const CControlSurfaceSegment* segment = segments[i];
                // The thicker brush marks the segment under the pointer, but not while a segment
                // is being changed.
                selectBrush(i == hoverSegment && !isSegmentChanged() ? kHoveredSegmentBrush : kSegmentBrush);
                drawBrushCurve(segment->line.data(), segment->line.count(), 1.0,
                               colorSlots->getColor(segment->colorSlot), kFullRamp, false);
            }
            const CControlSurfaceLayerInfo* active = layerAt(activeLayer);
            // With no segments to show, an active layer whose parameter has a bridge still gets a
            // flat line at half the plot height: with plotY 20 and a height of 100, it lies 70
            // below the top of the view.
            if (isSimpleXyParamMode && segments.isEmpty() && active && active->xyParam &&
                active->xyParam->bridge()) {
                const CRect area = viewArea ? viewArea->totalRect() : CRect();
                const CPoint line[2] = {{area.x + plotX, area.y + plotY + plotHeight / 2.0},
                                        {area.x + plotX + plotWidth, area.y + plotY + plotHeight / 2.0}};
                drawBrushCurve(line, 2, 1.0, colorSlots->getColor(kColorSegment), kFullRamp, false);
            }
        }
    }

    const CRect total = viewArea ? viewArea->totalRect() : CRect();
    for (int32_t i = 0; i < pointMarkers.count(); ++i) {
        const CControlSurfacePointMarker* marker = pointMarkers[i];
        const CControlSurfaceLayerInfo* info = layerAt(marker->ref.layer);
        if (!info || marker->ref == sweep.tempPoint || info->isFreeformDrawing || info->arePointsHidden)
            continue;
        if (marker->isLineMarker) {
            // The line is one unit wide, stands at the point's x and runs over the full height of
            // the view, not just the plot.
            setCellRect(pointLineCell, CRect{marker->x, 0.0, 1.0, total.height});
            fillCell(pointLineCell, colorSlots->getColor(kColorGraphCurrentLines), kFullRamp);
        }
        // During a freeform stroke all points of editable layers look hovered, since the stroke
        // can paint any of them.
        const bool hovered =
            (isDragging && isEditableLayer(marker->ref.layer)) || hoveredPoints.indexOf(marker->ref) >= 0;
        if (hovered) {
            CString name(marker->label);
            name.append("_Hover");
            setColorPrefix(name);
        } else {
            setColorPrefix(marker->label);
        }
        int32_t image = marker->image;
        if (isSliderMode) {
            // A selected knob uses the next image and has no shadow. For the others the shadow is
            // drawn first, so that it lies beneath the knob.
            if (selectedPoints.indexOf(marker->ref) >= 0)
                image += kSelectedKnob;
            else if (!isShadowHidden)
                drawImage(image + kKnobShadow, true, marker->imageX, marker->imageY, cell, kShadowOpacity,
                          false, false, false);
        }
        // The two reductions multiply: an inactive point that is also out of range is drawn at
        // 0.25 * 0.5 = 0.125.
        double opacity = info->isInactive ? kInactiveOpacity : 1.0;
        if (!marker->isInRange) opacity *= 0.5;
        drawImage(image, true, marker->imageX, marker->imageY, cell, opacity, false, false, false);
    }

    if (!isSliderMode) {
        setColorPrefix(CString("CSSelectLine"));
        // A rubber band that zooms selects no points, so it shows no preview of a selection.
        const bool banding = isSelectionAreaActive && !isZoomSelection;
        for (int32_t i = 0; i < pointMarkers.count(); ++i) {
            const CControlSurfacePointMarker* marker = pointMarkers[i];
            const CControlSurfaceLayerInfo* info = layerAt(marker->ref.layer);
            // Hidden points are not skipped here as they are in the loop above, so a selected or
            // current point keeps its marker although the point itself is not drawn.
            if (!info || marker->ref == sweep.tempPoint || info->isFreeformDrawing) continue;
            bool selected = selectedPoints.indexOf(marker->ref) >= 0;
            const bool current = marker->ref == currentBand;
            // Previews the selection while the band is open: editable points inside it look
            // selected before the button is released. Points of inactive or hidden layers lose the
            // marker inside the band even if they are selected already.
            if (banding && isInSelectionArea(marker->x, marker->y)) {
                selected = selected || info->isEditable;
                if (info->isInactive || info->arePointsHidden) selected = false;
            }
            if (!selected && !current) continue;
            int32_t image = marker->image + kSelectionMarker;
            double opacity = kMarkerOpacity;
            if (current) {
                opacity = 1.0;
                // The current point has its own marker images. Point image 3 gives 13 and then 23;
                // point image 32 gives 42 and then 72. Images outside both ranges keep the
                // ordinary marker and differ only by full opacity.
                if (image >= 10 && image <= 19)
                    image += 10;
                else if (image >= 40 && image <= 49)
                    image += 30;
            }
            drawImage(image, true, marker->imageX, marker->imageY, cell, opacity, false, false, false);
        }
        if (isSelectionAreaActive) {
            fillCell(selectionAreaCell, colorSlots->getColor(kColorSelectBg), kFullRamp);
            // The band's four edges use two images: positions 1 and 3 repeat the horizontal one, 0
            // and 2 the vertical one.
            drawImage(kBandEdgeH, true, selectionImagePos[1].x, selectionImagePos[1].y, selectionAreaCell,
                      1.0, true, false, false);
            drawImage(kBandEdgeH, true, selectionImagePos[3].x, selectionImagePos[3].y, selectionAreaCell,
                      1.0, true, false, false);
            drawImage(kBandEdgeV, true, selectionImagePos[0].x, selectionImagePos[0].y, selectionAreaCell,
                      1.0, false, true, false);
            drawImage(kBandEdgeV, true, selectionImagePos[2].x, selectionImagePos[2].y, selectionAreaCell,
                      1.0, false, true, false);
        }
    }
    setColorPrefix(before);
}

// Carries out the updates that other methods have only requested through flags, then tells whether
// there is anything to draw. The visual items are rebuilt first, so the later steps and the result
// see the current markers and segments.
bool CControlSurfaceVisual::isPaintable(int32_t) {
    if (pointLabelsDirty) {
        // The flag is cleared before the work, so a request made during the rebuild stays set for
        // the next check.
        pointLabelsDirty = false;
        CErrorList::logAndDelete(rebuildVisualItems());
    }
    // openPointPopup sets this flag to suppress one refresh. The dirty flag raised by its pickAt
    // is dropped along with it, so the refresh is not merely put off.
    if (skipGraphPointRefresh) {
        skipGraphPointRefresh = false;
        graphPointDirty = false;
    } else if (graphPointDirty) {
        graphPointDirty = false;
        CErrorList::logAndDelete(updateCurrentGraphPoint(false));
    }
    switchSelectionContext();
    if (pendingCurrentBand.layer != -1 && pendingCurrentBand.point != -1) {
        // The pending point is copied and cleared first, so a new request made inside
        // setCurrentBand is not wiped out.
        const CControlSurfacePointRef band = pendingCurrentBand;
        pendingCurrentBand = CControlSurfacePointRef();
        CErrorList::logAndDelete(setCurrentBand(band));
        CErrorList::logAndDelete(updateCursorReadouts());
        // Needed again although the graph point may just have been updated, because the current
        // band has changed since then.
        CErrorList::logAndDelete(updateCurrentGraphPoint(false));
    }
    CErrorList::logAndDelete(updateDbDeltaReadout());
    return isSliderMode || isSelectionAreaActive || !segments.isEmpty() || isSimpleXyParamMode ||
           !pointMarkers.isEmpty() || isCrosshairShown;
}

} // namespace tml
