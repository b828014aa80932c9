// CControlSurfaceBase: the cursor read-outs (the x value with its note and detune, the y value,
// the bandwidth, the crosshair cells), the current graph point, the unhold timer and the level
// difference between two spectra under the pointer. The texts are attributes of the surface, to
// which the editor's read-out views are bound.
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Core/Application.h"
#include "Core/CAttrMap.h"
#include "UI/CHIDInfo.h"
#include "UI/CMinMax.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CViewArea.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CSpectrumLevelSource.h"

#include <climits>
#include <cmath>

namespace tml {

namespace controlsurfacereadouts {

// Note letters and sharps by semitones above A.
constexpr char kNoteLetters[] = "AABCCDDEFFGG";
// Indexed like kNoteLetters, with a space for a natural: index 0 is A and index 1 is A#.
constexpr char kNoteSharps[] = " #  # #  # #";
// 12 / ln 2: semitones per unit of the natural logarithm of a frequency ratio.
constexpr double kSemitonesPerLog = 17.312340490667562;
// The reference at which the semitone count is 0; noteOfFrequency names it A4.
constexpr double kConcertA = 440.0;
// The alignment of the read-outs flips this close to the other edge, in pixels.
constexpr double kAlignmentMargin = 30.0;
// An anchor's horizontal line stands this far (times the UI scale) above the plot's bottom.
constexpr double kAnchorLineLift = 15.0;
// The seconds after the last start at which held updates are released.
constexpr double kUnholdInterval = 0.2;
// The level of a column outside a spectrum's curve, in dB.
constexpr double kNoLevel = -400.0;
// Spans and squared lengths up to this size count as zero, which keeps them from being used as
// divisors.
constexpr double kReadoutNoLength = 0x1p-52;

// The test is negated so that a NaN gives 0 as well.
double readoutClamp(double value) {
    if (!(value > 0.0)) return 0.0;
    return value < 1.0 ? value : 1.0;
}

// Converting a NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes 0
// and values from 9e18 upwards or -9e18 downwards saturate before the cast.
int64_t roundedInt64(double value) {
    const double r = roundHalfAway(value);
    if (!(r == r)) return 0;
    if (r >= 9e18) return INT64_MAX;
    if (r <= -9e18) return INT64_MIN;
    return int64_t(r);
}

// The level in dB of a spectrum at a view column; false when the spectrum has no height.
bool levelAt(const CSpectrumLevelCurve& curve, int64_t column, double& level) {
    // A column beside the curve still counts as a valid level. With both spectra outside, the
    // difference is therefore 0 and not hidden.
    if (column < 0 || column >= curve.count || !curve.points) {
        level = kNoLevel;
        return true;
    }
    const double span = curve.lowestLevelY - curve.highestLevelY;
    if (!(std::fabs(span) > kReadoutNoLength)) return false;
    // Linear between the two reference rows. With -90 dB at row 200 and 0 dB at row 0, a curve
    // point at row 50 gives -90 + 150 / 200 * 90 = -22.5 dB.
    level = curve.lowestLevel +
            (curve.lowestLevelY - curve.points[column].y) / span * (curve.highestLevel - curve.lowestLevel);
    return std::isfinite(level);
}

} // namespace controlsurfacereadouts

using namespace controlsurfacereadouts;

// Rounds the distance from 440 Hz to whole semitones for the name and gives the remainder in cents
// as the detune. Both texts stay empty for a frequency that has no note, so callers may pass 0
// when they have no value.
void CControlSurfaceBase::noteOfFrequency(double frequency, CString& note, CString& detune) {
    note = CString();
    detune = CString();
    // No note for what is no positive finite frequency.
    if (!(frequency > 0.0) || !std::isfinite(frequency)) return;
    const double s = std::log(frequency / kConcertA) * kSemitonesPerLog;
    // The bound keeps the cast to int32_t in range.
    if (!std::isfinite(s) || std::fabs(s) > 1e6) return;
    const int32_t e = int32_t(roundHalfAway(s));
    // Integer division and remainder truncate toward zero, so negative counts need their own
    // offsets here and in the octave below, which changes at C. For e = -9 the index is -8 + 11 =
    // 3, C, and the octave is -11 / 12 + 4 = 4; for e = -10 they are 2, B, and -12 / 12 + 4 = 3.
    const int32_t index = e < 0 ? ((e + 1) % 12) + 11 : e % 12;
    char text[8] = {kNoteLetters[index], 0};
    if (kNoteSharps[index] != ' ') text[1] = '#';
    note = CString(text);
    note.append(CString::fromInt((e < 0 ? e - 2 : e + 9) / 12 + 4));
    // At 450 Hz, s is about 0.39 and e is 0, which reads as A4 with a detune of 39.
    detune = CString::fromInt(int32_t(roundHalfAway((s - e) * 100.0)));
}

// Settles a position first (held anchor, foot on the hovered segment, or pointer), then a point
// that overrides it if one is shown. From these it derives the texts, the visibility attributes
// and finally the two crosshair cells. With nothing to export or no layers, only the cells are
// cleared and the attributes keep their values.
CErrorList* CControlSurfaceBase::updateCursorReadouts() {
    if ((!isExportX && !isExportY && !isExportBw) || layers.isEmpty()) {
        clearCellRect(cursorCellA);
        clearCellRect(cursorCellB);
        return nullptr;
    }
    // A plot of n pixels has n - 1 steps between its first and last pixel, so a width of 401 gives
    // 400. The floor of 1.1 keeps the divisor at 0.1 or more for a collapsed plot.
    double gx = (plotWidth > 1.1 ? plotWidth : 1.1) - 1.0;
    double gy = (plotHeight > 1.1 ? plotHeight : 1.1) - 1.0;
    const CRect total = viewArea ? viewArea->totalRect() : CRect();
    const CRect clip = viewArea ? viewArea->clipRect() : CRect();
    // Both lines start one pixel outside the view and stay there when their axis is not exported
    // or the cursor is outside.
    CRect lineH{0.0, -1.0, total.width, 1.0};
    CRect lineV{-1.0, 0.0, 1.0, total.height};

    CPoint p;
    getLocalCursorPos(p, false);
    const bool suppressed = isCursorOutside();

    CPoint anchor;
    // While a segment is held, the read-out follows its anchor instead of the pointer.
    if (pressSegmentIndex >= 0 && getPressAnchor(anchor)) {
        p = anchor;
        gy += 1.0;
    } else if (hoverSegment >= 0 && hoverSegment < segments.count() &&
               segments[hoverSegment]->line.count() >= 2) {
        const CControlSurfaceSegment* segment = segments[hoverSegment];
        const double ax = segment->line[0].x - total.x;
        const double ay = segment->line[0].y - total.y;
        const double dx = segment->line[1].x - segment->line[0].x;
        const double dy = segment->line[1].y - segment->line[0].y;
        // Projects the pointer onto the segment. Both t and length are left undivided (length is
        // the squared length), so they can be compared directly. From (0, 0) along (10, 0) with
        // the pointer at (4, 3), t is 40 and length 100, and the foot is (4, 0).
        const double t = (p.x - ax) * dx + (p.y - ay) * dy;
        const double length = dx * dx + dy * dy;
        // A foot on or beyond an end, or a segment without length, puts the position at the origin
        // instead of dividing.
        if (t <= 0.0 || t >= length || length <= kReadoutNoLength)
            p = CPoint{0.0, 0.0};
        else
            p = CPoint{ax + dx * t / length, ay + dy * t / length};
    }

    // A sweep's point goes before the hovered one, and the current band counts only during a drag.
    // With none of them, the pointer position is read on the active layer.
    CControlSurfacePointRef shown;
    if (!sweep.tempPointGroups.isEmpty())
        shown = sweep.tempPoint;
    else if (pointExists(hoverPoint))
        shown = hoverPoint;
    else if (pointExists(currentBand) && dragInfo.isActive)
        shown = currentBand;
    const int32_t layer = shown.isValid() ? shown.layer : activeLayer;
    CControlSurfaceLayerInfo* info = layerAt(layer);
    const CControlSurfacePoint* point = info && shown.isValid() ? info->pointAt(shown.point) : nullptr;

    if (isExportX && !suppressed) {
        const double f = point ? point->x : (p.x - plotX) / gx;
        lineV.x = gx * f + plotX;
        double xv = mapAxisValue(false, layer, f, true);
        // Only a point's value is limited to 0 .. 1; the value under a free pointer passes as
        // mapped.
        if (point) xv = readoutClamp(xv);
        CString text;
        double d = 0.0;
        CUIParam* param = info && info->xyParam && info->xyParam->bridge() ? info->xyParam
                          : info && info->xParam && info->xParam->bridge() ? info->xParam
                                                                           : nullptr;
        const CMinMax* range = info ? info->minMaxX.resolve() : nullptr;
        // A parameter with a bridge formats its own text, and the range is the fallback. With
        // neither, d stays 0, so the note and detune come out empty as well.
        if (param) {
            text = param->bridge()->formatNormValue(xv, 0, 0);
            d = param->getDisplayValue(xv, 0);
        } else if (range) {
            d = range->fromNormalized(xv);
            text = CAudioParamConverterFreq::formatFrequency(d, 0);
        }
        CString note;
        CString detune;
        noteOfFrequency(d, note, detune);
        TML_CHECK_OWNER(setAttribute(CString("curpos-x"), text, true), fullName());
        TML_CHECK_OWNER(setAttribute(CString("curpos-note"), note, true), fullName());
        TML_CHECK_OWNER(setAttribute(CString("curpos-detone"), detune, true), fullName());
    }

    bool haveY = false;
    double shownY = 0.0;
    if (isExportY && !suppressed) {
        const double y = point ? point->y : 1.0 - (p.y - plotY) / gy;
        lineH.y = (1.0 - y) * gy + plotY;
        // An anchor's line stands at a fixed height near the plot's bottom, whatever its y is.
        if (point && point->kind == CControlSurfacePoint::kKindAnchor)
            lineH.y = plotY - kAnchorLineLift * uiScale + gy;
        haveY = true;
        shownY = y;
        double yv = mapAxisValue(true, layer, y, true);
        if (point) yv = readoutClamp(yv);
        CString text;
        const CMinMax* range = info ? info->minMaxY.resolve() : nullptr;
        // A combined parameter carries y as component 1, while a separate y parameter has it as
        // component 0.
        if (info && info->xyParam && info->xyParam->bridge())
            text = info->xyParam->bridge()->formatNormValue(yv, 1, 0);
        else if (info && info->yParam && info->yParam->bridge())
            text = info->yParam->bridge()->formatNormValue(yv, 0, 0);
        else if (range)
            text = CString::fromReal(range->fromNormalized(yv), 1);

        CString alternate;
        const CMinMax* altRange = info ? info->minMaxYAlt.resolve() : nullptr;
        CView* altView = scrollerBaseViewYAlt.resolve();
        if (altRange && altView && altView->viewArea) {
            const CRect altRect = altView->viewArea->totalRect();
            double q = 0.0;
            if (point) {
                // Turns the point's row in this surface into a row of the alternate view by the
                // difference of the two origins; without a point, that view reports its own local
                // cursor.
                q = gy * (1.0 - point->y) + plotY + (total.y - altRect.y);
            } else {
                CPoint local;
                altView->getLocalCursorPos(local, false);
                q = local.y;
            }
            const double span = altRect.height - 1.0;
            // Row 0 is the top of the scale and row height - 1 its bottom: for a height of 201 and
            // row 50 this is 1 - 50 / 200 = 0.75. A view without span reads 0.
            const double a = std::fabs(span) <= kReadoutNoLength ? 0.0 : readoutClamp(1.0 - q / span);
            alternate = CString::fromReal(altRange->fromNormalized(a), 1);
        }
        const CHIDInfo* hid = getHIDInfo();
        const bool shift = hid && hid->isShift;
        // Shift shows the y value for as long as it is held, even where isGainShown is off.
        const bool showY = isGainShown || shift;
        TML_CHECK_OWNER(setAttribute(CString("curpos-y"), showY ? text : CString(), true), fullName());
        TML_CHECK_OWNER(setAttrReal(CString("curpos-y-opacity"), showY && !text.isEmpty() ? 1.0 : 0.0, true),
                        fullName());
        TML_CHECK_OWNER(setAttribute(CString("curpos-y-alt"), alternate, true), fullName());
    }

    if (isExportBw && !suppressed) {
        CString text;
        // A non-null point implies a non-null info, because it was looked up through it. Bandwidth
        // belongs to a point, so a free pointer gives an empty text at opacity 0.
        if (point && info->bwParam && info->bwParam->bridge())
            text = info->bwParam->bridge()->formatNormValue(point->bandwidth, 0, 0);
        TML_CHECK_OWNER(setAttribute(CString("curpos-bw"), text, true), fullName());
        TML_CHECK_OWNER(setAttrReal(CString("curpos-bw-opacity"), text.isEmpty() ? 0.0 : 1.0, true),
                        fullName());
    }

    if (haveY) {
        // The attribute itself holds the state, which gives a hysteresis: in a clip area 300 high
        // starting at 0, "bottom" turns to "top" below row 270 and back only above row 30. Rows
        // between change nothing, so the labels do not flicker.
        const bool wasBottom = getAttrString(CString("curpos-alignment")) == CString("bottom");
        bool bottom = wasBottom;
        const double row = (1.0 - shownY) * total.height + total.y;
        if (bottom && row > clip.y + clip.height - kAlignmentMargin)
            bottom = false;
        else if (!bottom && row < clip.y + kAlignmentMargin)
            bottom = true;
        if (bottom != wasBottom)
            TML_CHECK_OWNER(
                setAttribute(CString("curpos-alignment"), CString(bottom ? "bottom" : "top"), true),
                fullName());
    }

    // While the cursor is outside, the x, y and bandwidth texts above are not rewritten, so these
    // flags hide what they last held.
    TML_CHECK_OWNER(setAttrInt(CString("curpos-hide-labels"), suppressed ? 1 : 0, true), fullName());
    TML_CHECK_OWNER(setAttrInt(CString("curpos-hide-spectrum"), suppressed ? 1 : 0, true), fullName());

    bool bandShown = false;
    if (currentBand.layer >= 0 && currentBand.point >= 0 && layerAt(currentBand.layer)) {
        int32_t count = 0;
        int32_t maximum = 0;
        TML_CHECK_OWNER(getPointCount(currentBand.layer, count, maximum, -1), fullName());
        // The band may name a point its layer no longer has, so its index is checked against the
        // current count.
        bandShown = currentBand.point < count;
    }
    // At most one of the two value groups is shown, depending on whether the band lies in the
    // active layer.
    const bool onActive = bandShown && currentBand.layer == activeLayer;
    const bool onOther = bandShown && currentBand.layer != activeLayer;
    TML_CHECK_OWNER(setAttrInt(CString("curpos-hide-values"), onActive ? 0 : 1, true), fullName());
    TML_CHECK_OWNER(setAttrInt(CString("curpos-hide-td-values"), onOther ? 0 : 1, true), fullName());
    if (onActive || onOther) {
        for (int32_t i = 0; i < pointMarkers.count(); ++i) {
            if (pointMarkers[i]->ref != currentBand) continue;
            TML_CHECK_OWNER(setAttribute(CString("curpos-active-color"), pointMarkers[i]->label, true),
                            fullName());
            break;
        }
    }

    setCellRect(cursorCellA, lineH);
    setCellRect(cursorCellB, lineV);
    return nullptr;
}

// Publishes the hovered point, or else the current band, as the graph point, and -1 if it does not
// qualify. The point must exist on a layer with a filter mode parameter; force waives only the
// test of the mode's value.
CErrorList* CControlSurfaceBase::updateCurrentGraphPoint(bool force) {
    const CControlSurfacePointRef candidate =
        hoverPoint.layer != -1 && hoverPoint.point != -1 ? hoverPoint : currentBand;
    const CControlSurfaceLayerInfo* info = layerAt(candidate.layer);
    if (info && pointExists(candidate) && info->filterModeParam) {
        CUIParamValue mode;
        info->filterModeParam->getValue(mode, candidate.point, -1);
        // The mode is rounded first, so 0.4 counts as off and 0.5 as on.
        if (roundHalfAway(mode[0]) > 0.0 || force) {
            TML_CHECK_OWNER(setAttrInt(CString("current-graph-point"), candidate.point, true), fullName());
            return nullptr;
        }
    }
    TML_CHECK_OWNER(setAttrInt(CString("current-graph-point"), -1, true), fullName());
    return nullptr;
}

// Restarting goes through stopUnholdTimer, so updates still held from an earlier gesture are
// released at once and do not wait for the new interval.
CErrorList* CControlSurfaceBase::startUnholdTimer() {
    if (unholdTimer.resolve()) TML_CHECK_OWNER(stopUnholdTimer(), fullName());
    CAttrMap overrides;
    overrides.setReal("interval", kUnholdInterval);
    CObject* timer = nullptr;
    if (CErrorList* error = createChild(timer, getAttrString(CString("timer-tag")), CString("unhold-timer"),
                                        true, &overrides, nullptr)) {
        // Creation can fail with the child already made; it is destroyed so that no timer is left
        // behind without a reference.
        if (timer) destroyTree(timer);
        return TML_PASS(error, fullName());
    }
    unholdTimer.init(this, timer->fullName(), CString(), nullptr, CString());
    unholdTimer.setReportMissing(true);
    unholdTimer.listen(CString("tick"), CString("unhold-timer"));
    return nullptr;
}

// Also works without a running timer: the updates are released either way. The reference is reset
// first, so a later start does not find the old timer.
CErrorList* CControlSurfaceBase::stopUnholdTimer() {
    if (CObject* timer = unholdTimer.resolve()) timer->releaseBridged();
    unholdTimer.reset();
    for (int32_t layer = 0; layer < layers.count(); ++layer) {
        const CControlSurfaceLayerInfo* info = layers[layer];
        if (!info->isEditable) continue;
        CUIParam* params[7];
        info->pointParams(params);
        // The array may contain null entries for parameters a layer does not have.
        for (CUIParam* param : params)
            if (param) TML_CHECK_OWNER(param->releaseHeldUpdates(), fullName());
    }
    return nullptr;
}

// Shows how far the first two spectra are apart at the pointer's column: -22.5 and -30 dB read as
// 7.5. A container that is no level source leaves the attributes untouched. Otherwise a failed
// condition only sets the opacity to 0, and the old text remains behind it.
CErrorList* CControlSurfaceBase::updateDbDeltaReadout() {
    CSpectrumLevelSource* source = dynamic_cast<CSpectrumLevelSource*>(spectrumContainer.resolve());
    if (!source) return nullptr;
    CPoint cursor;
    const bool inside = getLocalCursorPos(cursor, false);
    CSpectrumLevelCurve first;
    CSpectrumLevelCurve second;
    bool valid = !isMouseOutside && inside && !isRightButtonDown && source->getLevelCurve(0, first) &&
                 source->getLevelCurve(1, second);
    if (valid) {
        const int64_t column = roundedInt64(cursor.x);
        double a = 0.0;
        double b = 0.0;
        // A spectrum without height has no level scale: the difference is not shown.
        valid = levelAt(first, column, a) && levelAt(second, column, b);
        if (valid)
            TML_CHECK_OWNER(
                setAttribute(CString("curpos-db-delta"), CString::fromReal(std::fabs(b - a), 1), true),
                fullName());
    }
    TML_CHECK_OWNER(setAttrReal(CString("curpos-db-delta-opacity"), valid ? 1.0 : 0.0, true), fullName());
    return nullptr;
}

} // namespace tml
