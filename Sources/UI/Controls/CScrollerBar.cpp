/*
 * Keeps a scroll bar, the view it scrolls and two optional UI parameters at one position,
 * expressed as an offset and a ratio that are fractions of the content. User input goes through
 * setOffset and setRatio, which clamp the values, move the thumb and push the result to the view
 * and the parameters. Changes from outside go to the view first and come back through
 * takeViewState, which does not push. The thumb has its own offset and ratio, because it may not
 * shrink below a minimum length while the real window can. layoutThumb turns these into the
 * rectangles that paint draws and the mouse handlers test. dragPart and hoverPart name a part: 0
 * the body, 1 the end grip, 2 the start grip, -1 none.
 */
#include "UI/Controls/CScrollerBar.h"

#include "UI/CHIDInfo.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"
#include "UI/RenderClock.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace scrollerbar {

// Two positions closer than this are the same.
constexpr double kSame = 0x1p-52;
// A bar shorter than this (pixels) lays nothing out, refuses ratio changes and ignores moves.
constexpr double kMinLength = 0.1;
// Timer ticks between the first timed step and the repeated ones.
constexpr int32_t kScrollDelayTicks = 4;

// v to a tenth of a pixel, rounding halves away from zero.
double roundTenth(double v) {
    // For example 12.34 becomes 123.4, then 123, then 12.3.
    return roundHalfAway(v * 10.0) / 10.0;
}

// The far edges are excluded, so parts that touch do not both claim the shared edge and an empty
// rectangle contains no point.
bool contains(const CRect& rect, double x, double y) {
    return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

const CString& shownState() {
    static const CString name("shown");
    return name;
}

// An argument of an event that may have come without a list; a missing one reads 0.
double realArgument(const CAttrMap* arguments, const char* name) {
    return arguments ? arguments->getReal(CString(name)) : 0.0;
}

} // namespace scrollerbar

using namespace scrollerbar;

// ---- Life cycle ---------------------------------------------------------------------------------

CErrorList* CScrollerBar::init() {
    // The container's state and its "scrolled-view" need a view as the parent.
    if (!dynamic_cast<CView*>(parent()))
        return TML_ERROR(fullName(),
                         "@tmlstr_CScrollerBar_init_NoParentView Scroller bar parent is not a view.");
    TML_CHECK_OWNER(CView::init(), fullName());

    // A bar without its UI parameters works with the scrolled view alone and stays enabled.
    disableWhenMissing = false;
    disableWhenInactive = false;
    offsetParamId = registerUIParamName(CString(".ui-param-offset"), true);
    ratioParamId = registerUIParamName(CString(".ui-param-ratio"), true);

    snapshotIndex = 0;
    isResizeable = getAttrBool(CString("is-resizeable"));
    isShowRealRange = getAttrBool(CString("is-show-real-range"));
    isSnapshotsEnabled = getAttrBool(CString("is-snapshots-enabled"));
    isVertical = getAttrBool(CString("is-vertical"));
    // updateContainerState measures the bar's first second from here.
    initTime = renderClock();

    for (int32_t& cell : thumbCells) cell = addCell();
    // This cell exists only with isShowRealRange, so each use of realRangeCell is guarded by the
    // same flag.
    if (isShowRealRange) realRangeCell = addCell();

    CAttrMap timerAttributes;
    timerAttributes.setReal("fps", getAttrReal(CString("scroll-fps")));
    CObject* timer = nullptr;
    if (CErrorList* error = createChild(timer, getAttrString(CString("timer-tag")), CString("scroll-timer"),
                                        true, &timerAttributes, nullptr)) {
        // createChild can fail after it has made the object; the half-made timer must not stay in
        // the tree.
        if (timer) destroyTree(timer);
        return TML_PASS(error, fullName());
    }
    scrollTimer = timer;

    // Slots shared with another owner are left alone; paint makes the same test before it changes
    // their state.
    if (colorSlots && !sharesColorSlots) {
        colorSlots->setSlotName(0, CString());
        colorSlots->setSlotName(1, CString("Edge"));
    }

    CView* container = static_cast<CView*>(parent());
    // A resizeable bar stays shown even at ratio 1, since its grips are needed to make the window
    // smaller. updateContainerState leaves such a bar alone.
    if (isResizeable) TML_CHECK_OWNER(container->setStates(shownState(), true), fullName());

    scrolledView.init(container, CString(), CString("scrolled-view-changed"), this, CString("scrolled-view"));
    const CString& path = container->getAttrString(CString("scrolled-view"));
    // The path is looked up from the container, where the attribute stands, and not from the bar.
    if (!path.isEmpty())
        listenObject(container->getFullName(path), CString("update-scroller"), CString("update-scroller"));
    return nullptr;
}

CErrorList* CScrollerBar::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CView::handleViewAreaUpdate(total, clip), fullName());
    // The base class has to take the new area first, because the layout works from lastTotalRect.
    layoutThumb();
    return nullptr;
}

// ---- Geometry and drawing -----------------------------------------------------------------------

double CScrollerBar::length() const {
    return isVertical ? lastTotalRect.height : lastTotalRect.width;
}

const CRect& CScrollerBar::partRect(int32_t part) const {
    if (part == 1) return endGripRect;
    if (part == 2) return startGripRect;
    return bodyRect;
}

// Computes the drawing cells and the hit rectangles from thumbOffset and thumbRatio. It must run
// after any change of position, ratio or size; otherwise the mouse handlers test against old
// places.
void CScrollerBar::layoutThumb() {
    const double barLength = length();
    if (barLength < kMinLength) return;
    const double thickness = isVertical ? lastTotalRect.width : lastTotalRect.height;

    // The extent of an image along the axis; 0 for a missing one.
    auto along = [this](int32_t image) {
        double width = 0.0;
        double height = 0.0;
        getImageSize(image, true, width, height);
        return isVertical ? height : width;
    };
    const double startCap = along(2);
    const double endCap = along(1);
    // Without resizing the grips have no extent, so their hit rectangles are empty and the body
    // covers the whole thumb.
    const double startGrip = isResizeable ? along(4) : 0.0;
    const double endGrip = isResizeable ? along(3) : 0.0;

    // A rectangle across the bar's whole thickness at position, extent along the axis.
    auto span = [this, thickness](double position, double extent) {
        return isVertical ? CRect{0.0, position, thickness, extent} : CRect{position, 0.0, extent, thickness};
    };

    // This strip shows offset and ratio, the true window, not the thumb, which may be enlarged. It
    // takes the middle fifth of the thickness.
    if (isShowRealRange)
        setCellRect(realRangeCell,
                    isVertical
                        ? CRect{0.4 * thickness, offset * barLength, 0.2 * thickness, ratio * barLength}
                        : CRect{offset * barLength, 0.4 * thickness, ratio * barLength, 0.2 * thickness});

    // On a horizontal bar of 200 pixels, thumbOffset 0.25 and thumbRatio 0.5 give b = 50 and c =
    // 100. With caps of 4 pixels the start cap lies at 50, the middle at 54 with a width of 92,
    // and the end cap at 146.
    const double b = thumbOffset * barLength;
    const double c = thumbRatio * barLength;
    setCellRect(thumbCells[2], span(roundTenth(b), startCap));
    // If the caps are longer than the thumb, the middle gets width 0 instead of a negative one.
    setCellRect(thumbCells[0], span(roundTenth(b + startCap), std::max(0.0, c - startCap - endCap)));
    setCellRect(thumbCells[1], span(roundTenth(b + c - endCap), endCap));
    setCellRect(thumbCells[4], span(b, startGrip));
    setCellRect(thumbCells[3], span(b + c - endGrip, endGrip));

    // The hit rectangles keep the unrounded position and ignore the caps, which belong to the body
    // or lie under the grips.
    startGripRect = span(b, startGrip);
    bodyRect = span(b + startGrip, std::max(0.0, c - startGrip - endGrip));
    endGripRect = span(b + c - endGrip, endGrip);

    // Horizontal: left along x, centred along y; vertical: centred along x, top along y.
    for (int32_t i = 0; i < 5; ++i)
        getAlignedImageCoords(i, true, isVertical ? 0 : -1, isVertical ? -1 : 0, thumbCells[i],
                              imagePoints[i].x, imagePoints[i].y);
}

void CScrollerBar::paint() {
    static const CString normal;
    static const CString hilite("Hilite");
    static const CString hover("Hover");
    auto select = [this](const CString& state) {
        if (colorSlots && !sharesColorSlots) colorSlots->selectColorState(state);
    };

    // The colour state stays selected until the next call, so the two caps are drawn in the body's
    // state.
    select(hoverPart == 0 ? hilite : normal);
    drawImage(0, true, imagePoints[0].x, imagePoints[0].y, thumbCells[0], 1.0, !isVertical, isVertical,
              false);
    for (int32_t i : {1, 2})
        drawImage(i, true, imagePoints[i].x, imagePoints[i].y, thumbCells[i], 1.0, false, false, false);
    if (isResizeable) {
        select(hoverPart == 1 ? hover : normal);
        drawImage(3, true, imagePoints[3].x, imagePoints[3].y, thumbCells[3], 1.0, false, false, false);
        select(hoverPart == 2 ? hover : normal);
        drawImage(4, true, imagePoints[4].x, imagePoints[4].y, thumbCells[4], 1.0, false, false, false);
    }
    if (isShowRealRange) xorCell(realRangeCell);
}

// ---- Position -----------------------------------------------------------------------------------

CUIParam* CScrollerBar::attachedParam(int32_t id) {
    if (!namedMode || !active) return nullptr;
    const CNamedParam* entry = namedParam(id);
    return entry ? entry->param : nullptr;
}

void CScrollerBar::readViewState(CView* view, double& viewOffset, double& viewRatio) const {
    // A view that has no area or cannot scroll reads as showing all of its content, which makes
    // the thumb fill the bar.
    viewOffset = 0.0;
    viewRatio = 1.0;
    const CViewArea* area = view->viewArea;
    if (!area || !area->isScrollable()) return;
    viewOffset = area->value(isVertical ? CViewArea::varOffsetY : CViewArea::varOffsetX);
    viewRatio = area->value(isVertical ? CViewArea::varRatioY : CViewArea::varRatioX);
}

CErrorList* CScrollerBar::writeView(CView* view, bool isRatio, double value) {
    static const CString names[2][2] = {{CString("offset-x"), CString("offset-y")},
                                        {CString("ratio-x"), CString("ratio-y")}};
    TML_CHECK_OWNER(view->setAttrReal(names[isRatio ? 1 : 0][isVertical ? 1 : 0], value, true), fullName());
    return nullptr;
}

// Moves the window. pushToView passes the offset on to the view and the parameter; followWithThumb
// is false when setRatio calls, because that method places the thumb itself. Without a scrolled
// view or with a value that is not finite, nothing changes.
CErrorList* CScrollerBar::setOffset(double x, bool pushToView, bool followWithThumb) {
    if (!std::isfinite(x)) return nullptr;
    CView* view = scrolledView.resolve();
    if (!view) return nullptr;
    // The window has to end within the content: at ratio 0.3 the offset can reach 0.7. The limit
    // uses the current ratio, so a caller that changes both must store the ratio first.
    const double e = x < 0.0 ? 0.0 : std::min(1.0 - ratio, x);
    const double diff = e - offset;
    // An offset that comes back unchanged from the view ends here and is not pushed again.
    if (std::fabs(diff) <= kSame) return nullptr;
    offset = e;

    if (followWithThumb) {
        double g = thumbOffset + diff;
        if (ratio < thumbRatio) {
            // An enlarged thumb moves at half the speed and is pushed along by the window.
            g -= 0.5 * diff;
            // Example: ratio 0.02, thumbRatio 0.1, offset 0.5 and thumbOffset 0.46. A move to 0.6
            // gives g = 0.56 - 0.05 = 0.51. The window then ends at 0.62 but the thumb at 0.61, so
            // g becomes 0.52 and the thumb covers the window again.
            if (diff < 0.0 && e < g)
                g = e;
            else if (diff > 0.0 && ratio + e > thumbRatio + g)
                g = ratio + e - thumbRatio;
        }
        thumbOffset = g < 0.0 ? 0.0 : std::min(1.0 - thumbRatio, g);
    }

    if (pushToView) {
        TML_CHECK_OWNER(writeView(view, false, offset), fullName());
        if (CUIParam* param = attachedParam(offsetParamId)) {
            CUIParamValue value;
            value[0] = offset;
            param->setNormValue(0, value, -1);
        }
    }
    layoutThumb();
    requestRedraw();
    view->requestRedraw();
    return nullptr;
}

// Resizes the window. mode names what moves: below 0 the end edge, 0 both edges around the centre,
// above 0 the start edge. The new thumb is worked out from the old values, which are copied first
// because setOffset and the branches overwrite the fields.
CErrorList* CScrollerBar::setRatio(double x, int32_t mode, bool pushToView) {
    if (!std::isfinite(x)) return nullptr;
    CView* view = scrolledView.resolve();
    const double barLength = length();
    if (!view || barLength < kMinLength) return nullptr;
    // The shortest thumb as a fraction of the bar; on a bar shorter than the minimum length it is
    // 1, so the thumb fills it.
    const double minThumb = std::min(barLength, kMinThumbLength) / barLength;
    double minRatio = 1e-4;
    // The view's area sets the smallest ratio; the fixed value serves views without one.
    if (view->viewArea) minRatio = isVertical ? view->viewArea->minRatioY() : view->viewArea->minRatioX();
    const double f = x < minRatio ? minRatio : std::min(1.0, x);
    double h = f - ratio;
    if (std::fabs(h) <= kSame) return nullptr;

    const double t = offset;
    const double r0 = ratio;
    const double p0 = thumbOffset;
    const double q0 = thumbRatio;
    double newThumbOffset = p0;
    double newThumbRatio = minThumb;
    if (mode < 0) {
        // The end edge moves; the window is cut at the end of the content.
        const double r = t > 1.0 - f ? 1.0 - t : f;
        ratio = r;
        if (r > minThumb) {
            newThumbOffset = t;
            newThumbRatio = r;
        } else if (r > r0 && t - minThumb + r > p0) {
            newThumbOffset = t - minThumb + r;
        }
    } else if (mode == 0) {
        // The centre stays, unless the window reaches (nearly) the end of the content.
        ratio = f;
        TML_CHECK_OWNER(setOffset(t > 1.01 - f ? 1.0 - f : t - h * 0.5, pushToView, false), fullName());
        // Read back from the fields, since setOffset may have clamped the offset.
        const double r = ratio;
        const double n = offset;
        if (minThumb > r) {
            // An enlarged thumb is centred on the window: r = 0.02, minThumb 0.1 and n = 0.5 give
            // 0.46. The clamp keeps it inside the bar.
            newThumbOffset = std::clamp((r - minThumb) * 0.5 + n, 0.0, 1.0 - minThumb);
        } else {
            newThumbOffset = n;
            newThumbRatio = r;
        }
    } else {
        // The start edge moves; the end of the window stays where it was.
        if (t - h < 0.0) h = t;
        const double u = r0 + h;
        // The ratio must be in place before setOffset below. When a window at 0.8 with ratio 0.2
        // shrinks to 0.1, its offset has to become 0.9, and the old ratio would hold it at 0.8.
        ratio = u;
        const double n = t - h;
        if (u > minThumb) {
            newThumbRatio = u;
            newThumbOffset = n < 0.0 ? 0.0 : std::min(1.0 - u, n);
        } else if (u > r0 && p0 > t && p0 + q0 > u + t) {
            newThumbOffset = t;
        } else {
            // Keeps the thumb's end where it was while its length becomes the minimum: from 0.4
            // with length 0.3 and minThumb 0.1 it moves to 0.6 and still ends at 0.7.
            newThumbOffset = p0 - minThumb + q0;
        }
        TML_CHECK_OWNER(setOffset(n, pushToView, false), fullName());
    }
    // Set after the calls to setOffset, which may already have laid out the old thumb; the
    // layoutThumb below replaces that.
    thumbOffset = newThumbOffset;
    thumbRatio = newThumbRatio;

    if (pushToView) {
        TML_CHECK_OWNER(writeView(view, true, ratio), fullName());
        if (CUIParam* param = attachedParam(ratioParamId)) {
            CUIParamValue value;
            value[0] = ratio;
            param->setNormValue(0, value, -1);
        }
    }
    TML_CHECK_OWNER(updateContainerState(), fullName());
    layoutThumb();
    requestRedraw();
    view->requestRedraw();
    return nullptr;
}

// Shows the container of a bar that cannot be resized while there is something to scroll, and
// hides it at ratio 1.
CErrorList* CScrollerBar::updateContainerState() {
    if (isResizeable) return nullptr;
    auto* container = dynamic_cast<CView*>(parent());
    if (!container) return nullptr;
    const bool shown = std::fabs(ratio - 1.0) > kSame;
    // The state is touched only when it has to change, so repeated ratio changes do not start it
    // again.
    if (shown == (container->activeStates.find(shownState()) != nullptr)) return nullptr;
    // During the bar's first second the container takes its size at once.
    const bool atOnce = renderClock() - initTime < 1.0;
    if (shown)
        TML_CHECK_OWNER(container->setStates(shownState(), atOnce), fullName());
    else
        TML_CHECK_OWNER(container->unsetStates(shownState(), atOnce), fullName());
    return nullptr;
}

// Copies the view's position into the bar with pushToView false, so nothing is written back to the
// view or the parameters.
CErrorList* CScrollerBar::takeViewState() {
    CView* view = scrolledView.resolve();
    if (!view) return nullptr;
    double viewOffset = 0.0;
    double viewRatio = 1.0;
    readViewState(view, viewOffset, viewRatio);
    // This first move is limited by the old ratio and may fall short. From offset 0 and ratio 1, a
    // view at 0.6 with ratio 0.2 leaves it at 0; setRatio then centres to 0.4, and the last
    // setOffset reaches 0.6.
    TML_CHECK_OWNER(setOffset(viewOffset, false, true), fullName());
    TML_CHECK_OWNER(setRatio(viewRatio, 0, false), fullName());
    // Again, to undo the centring of the ratio change.
    TML_CHECK_OWNER(setOffset(viewOffset, false, true), fullName());
    layoutThumb();
    return nullptr;
}

CErrorList* CScrollerBar::switchSnapshot() {
    if (!isSnapshotsEnabled) return nullptr;
    CView* view = scrolledView.resolve();
    if (!view) return nullptr;
    Snapshot current;
    readViewState(view, current.offset, current.ratio);
    // The two slots alternate. With index 0 the current position goes to slot 0 and slot 1 is
    // shown; the next call saves to slot 1 and brings slot 0 back.
    const int32_t i = snapshotIndex;
    snapshotIndex = 1 - i;
    snapshots[i] = current;
    const Snapshot shown = snapshots[1 - i];
    // The bar's own offset and ratio are not set here; it takes them from the view in
    // onUpdateScroller.
    TML_CHECK_OWNER(writeView(view, false, shown.offset), fullName());
    TML_CHECK_OWNER(writeView(view, true, shown.ratio), fullName());
    TML_CHECK_OWNER(view->notifyScrollerUpdate(), fullName());
    CUIParam* offsetParam = attachedParam(offsetParamId);
    CUIParam* ratioParam = attachedParam(ratioParamId);
    CUIParamValue value;
    if (offsetParam) {
        value[0] = shown.offset;
        offsetParam->setNormValue(0, value, -1);
    }
    if (ratioParam) {
        value[0] = shown.ratio;
        ratioParam->setNormValue(0, value, -1);
    }
    hoverPart = -1;
    requestRedraw();
    return nullptr;
}

// ---- Events -------------------------------------------------------------------------------------

CErrorList* CScrollerBar::onChangeRatioBy(CAttrMap* arguments) {
    if (!isResizeable) return nullptr;
    TML_CHECK_OWNER(setRatio(ratio + realArgument(arguments, "delta"), 0, true), fullName());
    return nullptr;
}

CErrorList* CScrollerBar::onScroll(CAttrMap* arguments) {
    TML_CHECK_OWNER(setOffset(realArgument(arguments, "offset"), true, true), fullName());
    return nullptr;
}

CErrorList* CScrollerBar::onScrollBy(CAttrMap* arguments) {
    TML_CHECK_OWNER(setOffset(offset + realArgument(arguments, "delta"), true, true), fullName());
    return nullptr;
}

// Starts held scrolling: one step at once, then a pause, then a step for each timer tick until
// onScrollStop.
CErrorList* CScrollerBar::onScrollStart(CAttrMap* arguments) {
    scrollStep = realArgument(arguments, "delta") * 0.1;
    // Called before the delay is set, because onScrollTimer would otherwise use this call to count
    // down instead of moving.
    TML_CHECK_OWNER(onScrollTimer(), fullName());
    scrollDelay = kScrollDelayTicks;
    if (scrollTimer) listenObject(scrollTimer->fullName(), CString("tick"), CString("scroll-timer"));
    return nullptr;
}

CErrorList* CScrollerBar::onScrollStop() {
    if (scrollTimer) unlistenObject(scrollTimer->fullName(), CString("tick"));
    // Cleared so that the next onScrollStart moves at once, even if this one ended during the
    // pause.
    scrollDelay = 0;
    return nullptr;
}

CErrorList* CScrollerBar::onScrollTimer() {
    // With a delay of 4 the first four ticks count down and the fifth makes the next step.
    if (scrollDelay > 0) {
        --scrollDelay;
        return nullptr;
    }
    TML_CHECK_OWNER(setOffset(offset + scrollStep, true, true), fullName());
    return nullptr;
}

CErrorList* CScrollerBar::onScrolledViewChanged() {
    if (!scrolledView.resolve()) return nullptr;
    // A view that has just been found is given the position held by the parameters, provided both
    // are attached.
    if (attachedParam(offsetParamId) && attachedParam(ratioParamId))
        TML_CHECK_OWNER(updateNamedParamState(CUIParamUpdate{}), fullName());
    // Queues the bar's own area for another pass, which leads to handleViewAreaUpdate and a new
    // thumb layout.
    if (viewArea) {
        viewArea->markChanged();
        viewArea->store()->addToApplyList(viewArea);
    }
    return nullptr;
}

CErrorList* CScrollerBar::onSwitchSnapshot() {
    TML_CHECK_OWNER(switchSnapshot(), fullName());
    return nullptr;
}

CErrorList* CScrollerBar::onUpdateScroller() {
    // During a drag the bar itself is the source of the change.
    if (dragPart != -1) return nullptr;
    TML_CHECK_OWNER(takeViewState(), fullName());
    return nullptr;
}

CErrorList* CScrollerBar::updateNamedParamState(const CUIParamUpdate& update) {
    // Element-wise value changes are the bar's own writes coming back.
    if (update.count != 0) return nullptr;
    CView* view = scrolledView.resolve();
    if (!view) return nullptr;
    CUIParam* offsetParam = attachedParam(offsetParamId);
    CUIParam* ratioParam = attachedParam(ratioParamId);
    // Both parameters are needed; with one alone the view keeps its position.
    if (!offsetParam || !ratioParam) return nullptr;
    CUIParamValue value;
    const double paramOffset = offsetParam->getNormValue(value, 0, -1)[0];
    const double paramRatio = ratioParam->getNormValue(value, 0, -1)[0];
    // The values go to the view first, and takeViewState then reads what the view holds, so the
    // bar shows the view's position and not the raw parameters.
    if (std::isfinite(paramRatio)) TML_CHECK_OWNER(writeView(view, true, paramRatio), fullName());
    if (std::isfinite(paramOffset)) TML_CHECK_OWNER(writeView(view, false, paramOffset), fullName());
    TML_CHECK_OWNER(takeViewState(), fullName());
    return nullptr;
}

// ---- Input --------------------------------------------------------------------------------------

void CScrollerBar::endAdoptedDrag() {
    dragInfo.endDrag();
    dragPart = -1;
    if (CView* view = scrolledView.resolve()) view->requestRedraw();
    isAdoptedDrag = false;
}

// Picks the part under the pointer and starts its drag, or starts page scrolling when the press is
// beside the thumb. A pan takes the body wherever the pointer is. forceHide marks the right
// button, which hides the pointer and never pages.
CErrorList* CScrollerBar::startThumbDrag(double x, double y, bool forceHide, bool isPan, bool allowPageStep) {
    int32_t part = -1;
    bool hide = false;
    if (isPan) {
        if (dragPart == 0) return nullptr;
        part = 0;
        hide = true;
    } else {
        for (int32_t i = 0; i < 3; ++i) {
            // onMouseMove calls this again for each move of an adopted drag, so the part already
            // held is skipped and its drag is not restarted.
            if (i == dragPart || !contains(partRect(i), x, y)) continue;
            part = i;
            // A grip drag hides the pointer, and so does an enlarged thumb, which moves at half
            // speed and would fall behind a visible pointer.
            hide = forceHide || i != 0 || thumbRatio > ratio;
            break;
        }
    }

    const double barLength = length();
    if (part >= 0) {
        dragPart = part;
        if (isAdoptedDrag) {
            hide = false;
            isCursorHidden = false;
        } else {
            isCursorHidden = hide;
        }
        TML_CHECK_OWNER(dragInfo.startDrag(this, nullptr, isVertical, hide, false), fullName());
        // The thumb follows until the window reaches an end of the content; a pointer that runs
        // past it must come back before the thumb moves again.
        if (!isResizeable)
            dragInfo.setRange(-offset * barLength, (1.0 - ratio) * barLength - offset * barLength);
    }

    if (allowPageStep && dragPart == -1 && !forceHide) {
        const bool before = isVertical ? y < bodyRect.y : x < bodyRect.x;
        CAttrMap arguments;
        // onScrollStart takes a tenth of this delta, so each step moves by one window length: at
        // ratio 0.2 the delta is 2 and the step 0.2.
        arguments.setReal("delta", (before ? -1.0 : 1.0) * 10.0 * ratio);
        TML_CHECK_OWNER(runEvent(CString("scroll-start"), arguments), fullName());
    }
    return nullptr;
}

CErrorList* CScrollerBar::onMousePress(CAttrMap* arguments) {
    CAttrMap none;
    CAttrMap& args = arguments ? *arguments : none;
    TML_CHECK_OWNER(runCommand(CString("mouse-press"), &args), fullName());
    // A left press begins a drag of the bar's own, so an adopted one still open is closed first.
    if (isAdoptedDrag) endAdoptedDrag();
    // Set before the early returns, so that onMouseMove does not take the bar's own press for one
    // made on another control.
    isLeftPressed = true;
    if (!scrolledView.resolve()) return nullptr;
    const bool isPan = args.getBool(CString("is-pan"));
    if (args.getBool(CString("is-double-click")) && !isPan && isSnapshotsEnabled) {
        TML_CHECK_OWNER(switchSnapshot(), fullName());
        return nullptr;
    }
    TML_CHECK_OWNER(
        startThumbDrag(args.getReal(CString("x")), args.getReal(CString("y")), false, isPan, true),
        fullName());
    if (isPan) {
        hoverPart = 0;
        requestRedraw();
    }
    return nullptr;
}

// Like the left press, but with the pointer hidden and without snapshots or page steps. On a
// resizeable bar, dragging the body with this button changes the ratio in onMouseMove.
CErrorList* CScrollerBar::onMousePressR(CAttrMap* arguments) {
    CAttrMap none;
    CAttrMap& args = arguments ? *arguments : none;
    TML_CHECK_OWNER(runCommand(CString("mouse-press-r"), &args), fullName());
    const bool isPan = args.getBool(CString("is-pan"));
    TML_CHECK_OWNER(startThumbDrag(args.getReal(CString("x")), args.getReal(CString("y")), true, isPan, true),
                    fullName());
    if (isPan) {
        hoverPart = 0;
        requestRedraw();
    }
    return nullptr;
}

CErrorList* CScrollerBar::onMouseMove(CAttrMap* arguments) {
    CAttrMap none;
    CAttrMap& args = arguments ? *arguments : none;
    TML_CHECK_OWNER(runCommand(CString("mouse-move"), &args), fullName());
    const double barLength = length();
    if (barLength < kMinLength) return nullptr;
    const double x = args.getReal(CString("x"));
    const double y = args.getReal(CString("y"));
    const bool isPan = args.getBool(CString("is-pan"));
    const int32_t button = args.getInt(CString("button"));

    // In a popup window the button may have gone down on another control: the drag is adopted.
    if (button == 'L' && !isLeftPressed && rootView && rootView->getAttrBool(CString("is-popup-window"))) {
        isAdoptedDrag = true;
        TML_CHECK_OWNER(startThumbDrag(x, y, false, isPan, false), fullName());
    }

    bool redraw = false;
    bool hovered = false;
    for (int32_t i = 0; i < 3; ++i) {
        // Hover is followed only while nothing is dragged; during a drag the highlight stays on
        // its part.
        if (dragPart == -1 && !isPan && contains(partRect(i), x, y)) {
            hovered = true;
            if (i != hoverPart) {
                hoverPart = i;
                redraw = true;
            }
        }
        if (dragPart != i) continue;

        dragInfo.updateDrag(args.getBool(CString("is-shift")));
        if (isCursorHidden) {
            // The hidden pointer is put back at the drag's start before it reaches a screen edge.
            if (isPan) {
                if (++panMoveCount % 10 == 0) dragInfo.wrapCursor(true);
            } else {
                const double along = isVertical ? y : x;
                const double extent = isVertical ? lastTotalRect.height : lastTotalRect.width;
                if (along < 0.0 || along > extent) dragInfo.wrapCursor(true);
            }
        }
        // Pixels become a fraction of the bar, the unit of offset and ratio: 10 pixels on a bar of
        // 200 are 0.05.
        const double d = (isVertical ? dragInfo.delta.y : dragInfo.delta.x) / barLength;
        if (i == 1) {
            TML_CHECK_OWNER(setRatio(ratio + d, -1, true), fullName());
        } else if (i == 2) {
            // Moving the start grip towards the end makes the window smaller, hence the minus;
            // mode 1 keeps the end edge in place.
            TML_CHECK_OWNER(setRatio(ratio - d, 1, true), fullName());
        } else if (isResizeable && button == 'R') {
            TML_CHECK_OWNER(setRatio(isVertical ? ratio - d : ratio + d, 0, true), fullName());
        } else {
            TML_CHECK_OWNER(setOffset(offset + d, true, true), fullName());
        }
    }
    if (dragPart == -1 && !hovered && hoverPart != -1) {
        hoverPart = -1;
        redraw = true;
    }
    if (redraw) requestRedraw();
    return nullptr;
}

CErrorList* CScrollerBar::onMouseRelease(CAttrMap* arguments) {
    CAttrMap none;
    CAttrMap& args = arguments ? *arguments : none;
    TML_CHECK_OWNER(runCommand(CString("mouse-release"), &args), fullName());
    isLeftPressed = false;
    // The hidden pointer reappears on the part it dragged.
    const CHIDInfo* hid = getHIDInfo();
    // Must come before dragPart is cleared, because the part tells where the pointer is to
    // reappear.
    if (hid && !hid->isCursorShown && dragPart != -1) dragInfo.centerCursorOn(partRect(dragPart));
    dragPart = -1;
    if (args.getBool(CString("is-pan"))) {
        hoverPart = -1;
        requestRedraw();
    }
    dragInfo.endDrag();
    // A page step or arrow scrolling held with the button ends with it.
    TML_CHECK_OWNER(runEvent(CString("scroll-stop")), fullName());
    return nullptr;
}

CErrorList* CScrollerBar::onMouseReleaseR(CAttrMap* arguments) {
    CAttrMap none;
    CAttrMap& args = arguments ? *arguments : none;
    TML_CHECK_OWNER(runCommand(CString("mouse-release-r"), &args), fullName());
    if (dragPart != -1) {
        if (!args.getBool(CString("is-pan"))) {
            dragInfo.centerCursorOn(partRect(dragPart));
        } else {
            hoverPart = -1;
            requestRedraw();
        }
        dragPart = -1;
    }
    // No "scroll-stop" is needed here, since a right press starts no page scrolling.
    dragInfo.endDrag();
    return nullptr;
}

CErrorList* CScrollerBar::onMouseExit() {
    if (hoverPart >= 0) {
        hoverPart = -1;
        requestRedraw();
    }
    // Our own drag (begun by pressing the bar) goes on outside it; an adopted drag ends here.
    if (isAdoptedDrag) endAdoptedDrag();
    return nullptr;
}

CErrorList* CScrollerBar::onMouseWheel(CAttrMap* arguments) {
    if (dragPart != -1) return nullptr;
    CAttrMap none;
    CAttrMap& args = arguments ? *arguments : none;
    if (hoverPart >= 0) {
        hoverPart = -1;
        requestRedraw();
    }
    const double delta = args.getReal(CString("delta"));
    if (isResizeable)
        TML_CHECK_OWNER(setRatio(ratio + 0.1 * delta, 0, true), fullName());
    else
        TML_CHECK_OWNER(setOffset(offset - 0.1 * delta, true, true), fullName());
    // The thumb may have moved under a resting pointer, so the hover is worked out again from the
    // wheel event's own coordinates.
    TML_CHECK_OWNER(onMouseMove(&args), fullName());
    return nullptr;
}

} // namespace tml
