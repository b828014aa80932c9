#pragma once
// The measurement of one mouse drag for the control that owns it (knobs, parameter controllers,
// scroll bars, control surfaces, window-drag views each hold one by value). startDrag on the press,
// updateDrag with the Shift state on every move, endDrag on the release or cancel; in between the
// owner reads delta (the last step, scaled, limited and locked) or position (the sum of the deltas,
// within the limits). Positions are screen pixels from the pointer state of the owner view's
// windows (CView::getHIDInfo).
//
// - Fine steps (Shift) are scaled by the "shift-key-precision" factor of "ui.global-settings".
// - setRange limits the drag's axis in overshoot mode: the pointer may run past a limit, and the
//   position moves again only once the accumulated movement (total) is back inside.
//   limitAtCurrentPosition and setOverlapLimits clamp the position instead; delta keeps the step.
// - isLockX / isLockY hold an axis at lockPos; the owner sets them directly.
// - The pointer may be hidden while dragging and put back at the start at the end; wrapCursor
//   moves it across the owner view when it has left the view's clip rectangle, so that a drag
//   never runs out of room; centerCursorOn puts it on a part of the view and starts from there.
// - A linked drag copies the delta of the drag it follows (no Shift scaling of its own).
// - In tablet mode (of "ui.global-settings") the pointer is never hidden, moved or wrapped.
//   Without "ui.global-settings" a fine step is not scaled and the drag is not in tablet mode.
//
// While active, the drag listens to the pointer state: whenever the program moves the pointer
// (CView::setCursorPos), the next step measures from the drag's start. A drag destroyed while
// active ends itself first, so it lives inside its owner view (a member of the control), never
// longer. User-interface thread only.
#include "Core/CTarget.h"
#include "UI/CGlobalSettings.h"
#include "UI/CHIDInfoUpdateHandler.h"
#include "UI/CPoint.h"
#include "UI/CRect.h"

namespace tml {

class CView;

class CDragInfo : public CHIDInfoUpdateHandler {
public:
    CDragInfo() = default;
    CDragInfo(const CDragInfo&) = delete;
    CDragInfo& operator=(const CDragInfo&) = delete;
    // Ends an active drag (the pointer back and shown as endDrag does), then releases the
    // reference to the settings.
    ~CDragInfo() override;

    // Starts afresh: no limits, locks or overshoot, delta, position and total zero, the start at
    // the linked drag's start or the pointer; the drag joins the pointer state's listeners once.
    // Always succeeds.
    [[nodiscard]] CErrorList* startDrag(CView* view, CDragInfo* linked, bool vertical, bool hideCursor,
                                        bool restoreCursor);
    // Measures one step of an active drag (fine: scaled by the Shift precision) and hides the
    // pointer when the drag asked for it.
    void updateDrag(bool fine);
    // Ends an active drag: leaves the listeners, forgets the linked drag, clears delta and
    // position (total stays), and puts the pointer back at the start and shows it as asked.
    void endDrag();
    // Overshoot limits [min, max] on the drag's axis (y when vertical, else x); no others.
    void setRange(double min, double max);
    // One limit on the drag's axis at the current position, so that the drag can go back but no
    // further: the maximum when the position is above 0, else the minimum.
    void limitAtCurrentPosition();
    // Limits that let the dragged rectangle move until it touches the bounds from outside.
    void setOverlapLimits(const CRect& bounds, const CRect& dragged);
    // Of an active drag: with resetToStart moves the pointer to the start; otherwise, when the
    // pointer has left the owner view's clip rectangle on one side, moves it to the opposite edge.
    void wrapCursor(bool resetToStart);
    // Moves the pointer to the centre of rect (relative to the owner view's total rectangle) and
    // makes that the start; no active drag needed, only an owner view.
    void centerCursorOn(const CRect& rect);
    // The pointer's distance from the start; 0 without an owner view.
    double getDistanceFromStart();
    // The program moved the pointer: the next step measures from the start.
    void handleHIDInfoUpdate() override;

    bool hasMinX = false;
    bool hasMinY = false;
    bool hasMaxX = false;
    bool hasMaxY = false;
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    // "ui.global-settings", bound at each start with the owner view as owner.
    CTarget<CGlobalSettings*> globalSettings;
    // The limits are tested against total, not position.
    bool isOvershootMode = false;
    bool isLockX = false;
    bool isLockY = false;
    bool isHideCursor = false;
    bool isRestoreCursor = false;
    bool isActive = false;
    // The axis of setRange and limitAtCurrentPosition: y, else x.
    bool isVertical = false;
    CPoint lastCursorPos;
    CPoint delta;
    CDragInfo* linkedDrag = nullptr;
    CPoint startPos;
    CView* ownerView = nullptr;
    CPoint position;
    // The movement before limits and locks.
    CPoint total;
    CPoint lockPos;

private:
    // The settings' tablet mode; false without them.
    bool isTabletMode();
};

} // namespace tml
