#pragma once
// The scroller bar (class tag "ui:scroller-bar"): track and thumb of a scroll bar for one axis of
// another view, the scrolled view. It shows the view's offset (where the visible part starts, as a
// fraction of the content) and ratio (how much of the content is visible). The
// user drags the thumb, pages with the track, scrolls with the wheel and the arrow buttons beside
// the bar; a resizeable bar also zooms (changes the ratio) with grips at both ends of the thumb, a
// right-button drag and the wheel. Every change is written back to the scrolled view ("offset-x",
// "ratio-x", or "-y" for a vertical bar) and, when a description gives them, to the UI parameters
// ".ui-param-offset" and ".ui-param-ratio"; the bar follows the view's "update-scroller".
//
// The bar's parent is its container, a picture named "scroller-h" or "scroller-v". Its
// "scrolled-view" gives the scrolled view's path, relative to the container, and its state "shown"
// its thickness: a resizeable bar sets that state at init, any other bar while the ratio is below 1.
//
// The thumb is five images of the bar's image-set range, each drawn in a cell of its own: 0 the
// body (repeated along the axis), 1 the end cap, 2 the start cap, 3 the end grip, 4 the start grip
// (grips only on a resizeable bar). Three hit areas, in hit-test order: 0 the body between the
// grips, 1 the end grip, 2 the start grip. The drawn thumb is never shorter than 40 pixels (or the
// whole bar when it is shorter), so thumbOffset / thumbRatio may differ from offset / ratio; an
// enlarged thumb moves at half the speed of the window it stands for.
//
// Options are read once by init: "is-vertical", "is-resizeable", "is-show-real-range" (XOR a band
// of the true window inside the thumb), "is-snapshots-enabled" (a double click or
// "switch-snapshot" swaps between two remembered windows), "scroll-fps" and "timer-tag" (the
// run-time template of the child timer "scroll-timer" that repeats the timed steps of the arrow
// buttons and track presses).
//
// Members go in the reverse of their order: the scrolled-view reference first (its subscriptions
// withdrawn through its owner), then the drag (which ends a drag still active and shows the
// pointer), then the UI parameter face, then the view. User-interface thread only.
#include "Core/CTarget.h"
#include "Core/ObjectClass.h"
#include "UI/CDragInfo.h"
#include "UI/CIntPoint.h"
#include "UI/CRect.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CScrollerBar : public CView, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(CScrollerBar)

public:
    // One remembered window of the scrolled view.
    struct Snapshot {
        double offset = 0.0;
        double ratio = 1.0;
    };

    // The thumb is never drawn shorter than this, in pixels.
    static constexpr double kMinThumbLength = 40.0;

    CScrollerBar() = default;
    ~CScrollerBar() override = default;

    static void describe(CClassBinder<CScrollerBar>& binder) {
        TML_BIND_EVENT_ARGS(binder, "change-ratio-by", onChangeRatioBy);
        TML_BIND_EVENT_ARGS(binder, "scroll", onScroll);
        TML_BIND_EVENT_ARGS(binder, "scroll-by", onScrollBy);
        TML_BIND_EVENT_ARGS(binder, "scroll-start", onScrollStart);
        TML_BIND_EVENT(binder, "scroll-stop", onScrollStop);
        TML_BIND_EVENT(binder, "scroll-timer", onScrollTimer);
        TML_BIND_EVENT(binder, "scrolled-view-changed", onScrolledViewChanged);
        TML_BIND_EVENT(binder, "switch-snapshot", onSwitchSnapshot);
        TML_BIND_EVENT(binder, "update-scroller", onUpdateScroller);
    }

    // Refuses a parent that is not a view ("Scroller bar parent is not a view."); CView's init;
    // then reads the options, declares the two UI parameters (the bar is never disabled for their
    // lack), adds the thumb cells, makes the scroll timer from "timer-tag" (a missing template
    // fails and leaves the bar unbound), names the colour slots "" and "Edge", shows the container
    // of a resizeable bar at once, binds the scrolled view and listens to its "update-scroller".
    [[nodiscard]] CErrorList* init() override;
    // CView's hand-over, then the thumb is laid out again.
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;

    // ---- Input ---------------------------------------------------------------------------------

    // Clears the highlight; ends a drag adopted in a popup window. Runs no view commands.
    [[nodiscard]] CErrorList* onMouseExit() override;
    // Highlights the part under the pointer, or moves the dragged part: the body moves the offset
    // (zooms on a right drag of a resizeable bar), the grips change the ratio from their end.
    // In a popup window a left button pressed elsewhere adopts a drag when it reaches the thumb.
    [[nodiscard]] CErrorList* onMouseMove(CAttrMap* arguments) override;
    // Starts a drag of the part under the pointer, or pages while held on the track; a double click
    // swaps the snapshots when they are enabled.
    [[nodiscard]] CErrorList* onMousePress(CAttrMap* arguments) override;
    // A drag that always hides the pointer; never pages.
    [[nodiscard]] CErrorList* onMousePressR(CAttrMap* arguments) override;
    // Ends the drag (the pointer reappears on the dragged part) and the timed steps.
    [[nodiscard]] CErrorList* onMouseRelease(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseReleaseR(CAttrMap* arguments) override;
    // Outside a drag: scrolls a tenth per notch ("delta" +1 towards the start), or zooms a
    // resizeable bar; then handles the pointer as a move.
    [[nodiscard]] CErrorList* onMouseWheel(CAttrMap* arguments) override;

    // ---- Drawing --------------------------------------------------------------------------------

    // Body and caps ("Hilite" while the body is hovered), the grips of a resizeable bar ("Hover"
    // each while hovered) and the real-range band.
    void paint() override;

    // ---- Events ---------------------------------------------------------------------------------

    // Resizeable bars only: ratio + "delta" around the window's centre.
    [[nodiscard]] virtual CErrorList* onChangeRatioBy(CAttrMap* arguments);
    // The offset becomes "offset".
    [[nodiscard]] virtual CErrorList* onScroll(CAttrMap* arguments);
    // The offset moves by "delta".
    [[nodiscard]] virtual CErrorList* onScrollBy(CAttrMap* arguments);
    // Timed scrolling by 0.1 x "delta": one step at once, then one per timer tick after four ticks.
    [[nodiscard]] virtual CErrorList* onScrollStart(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onScrollStop();
    // One tick of timed scrolling.
    [[nodiscard]] virtual CErrorList* onScrollTimer();
    // The reference found another view: the UI parameters' window is given to it and the bar is
    // laid out again in the next layout pass.
    [[nodiscard]] virtual CErrorList* onScrolledViewChanged();
    [[nodiscard]] virtual CErrorList* onSwitchSnapshot();
    // Outside a drag, takes the scrolled view's window.
    [[nodiscard]] virtual CErrorList* onUpdateScroller();

    // Whole-parameter updates (element count 0) give the scrolled view the parameters' window.
    [[nodiscard]] CErrorList* updateNamedParamState(const CUIParamUpdate& update) override;

    // ---- Position ------------------------------------------------------------------------------
    // Each does nothing while the scrolled view does not resolve, and ignores a value that is not a
    // finite number.

    // The offset becomes x within 0 .. 1 - ratio; followWithThumb moves the drawn thumb by the
    // change (half of it for an enlarged thumb, which the window pushes along); pushToView writes
    // the offset to the view and the attached offset parameter.
    [[nodiscard]] CErrorList* setOffset(double x, bool pushToView, bool followWithThumb);
    // The ratio becomes x within the view's minimum ratio .. 1: mode -1 moves the window's end
    // (the window is cut at the end of the content), 0 keeps its centre, 1 moves its start. The
    // container is shown while the ratio is below 1 (not resizeable bars), at once during the
    // bar's first second. Nothing for a bar shorter than 0.1 pixel.
    [[nodiscard]] CErrorList* setRatio(double x, int32_t mode, bool pushToView);
    // Takes over the scrolled view's offset and ratio; nothing is written back to the view.
    [[nodiscard]] CErrorList* takeViewState();
    // Remembers the view's window and shows the one remembered before (snapshots enabled only).
    [[nodiscard]] CErrorList* switchSnapshot();
    // Places the thumb's cells, hit rectangles and image points from thumbOffset and thumbRatio.
    void layoutThumb();

    // The bar's length along its axis, its width across it.
    double length() const;
    // Hit area 0 (body), 1 (end grip) or 2 (start grip), in the bar's coordinates.
    const CRect& partRect(int32_t part) const;

    // ---- Fields ---------------------------------------------------------------------------------

    // The view cells of the five thumb images, by image index.
    int32_t thumbCells[5] = {};
    // The top-left window point of each thumb image in its cell.
    CIntPoint imagePoints[5] = {};
    // The snapshot slot that receives the current window at the next switch.
    int32_t snapshotIndex = 0;
    // Moves of a pan drag with the pointer hidden; every tenth puts the pointer back.
    int32_t panMoveCount = 0;
    // The highlighted hit area, -1 none.
    int32_t hoverPart = -1;
    CDragInfo dragInfo;
    // The current drag hid the pointer.
    bool isCursorHidden = false;
    // The current drag was adopted in a popup window from a left button pressed elsewhere.
    bool isAdoptedDrag = false;
    // The left button was pressed on the bar and is still down.
    bool isLeftPressed = false;
    bool isResizeable = false;
    bool isShowRealRange = false;
    bool isSnapshotsEnabled = false;
    bool isVertical = false;
    // The hit area being dragged, -1 none.
    int32_t dragPart = -1;
    CRect bodyRect;
    CRect endGripRect;
    CRect startGripRect;
    // The view cell of the real-range band ("is-show-real-range" only).
    int32_t realRangeCell = 0;
    // The scrolled view: the container's "scrolled-view", relative to the container.
    CTarget<CView*> scrolledView;
    // The scrolled view's window: 0 <= offset <= 1 - ratio.
    double offset = 0.0;
    double ratio = 1.0;
    // The child "scroll-timer" (owned by the tree).
    CObject* scrollTimer = nullptr;
    // Timer ticks still to skip before timed steps repeat.
    int32_t scrollDelay = 0;
    // The offset change of one timed step.
    double scrollStep = 0.0;
    Snapshot snapshots[2];
    // The render clock when init ran.
    double initTime = 0.0;
    int32_t offsetParamId = -1;
    int32_t ratioParamId = -1;
    // The drawn thumb, as fractions of the bar's length.
    double thumbOffset = 0.0;
    double thumbRatio = 1.0;

private:
    // Chooses the hit part (or the body for a pan) and starts its drag; pages on the track.
    [[nodiscard]] CErrorList* startThumbDrag(double x, double y, bool forceHide, bool isPan,
                                             bool allowPageStep);
    // Ends a drag adopted in a popup window.
    void endAdoptedDrag();
    // The UI parameter attached for the id, or null.
    CUIParam* attachedParam(int32_t id);
    // Offset and ratio of the scrolled view along the bar's axis; 0 and 1 for a view that cannot
    // scroll.
    void readViewState(CView* view, double& viewOffset, double& viewRatio) const;
    // Writes a value to the scrolled view's offset or ratio attribute of the bar's axis.
    [[nodiscard]] CErrorList* writeView(CView* view, bool isRatio, double value);
    // Shows or hides the container after a ratio change.
    [[nodiscard]] CErrorList* updateContainerState();
};

} // namespace tml
