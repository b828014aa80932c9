/*
 * Turns the pointer positions of one drag into steps (delta) and a running offset (position).
 * startDrag joins the owner view's pointer state and zeroes the sums, and updateDrag then takes
 * the difference from lastCursorPos, scales it, adds it to total, and applies limits and locks
 * before storing position. Limits are set after startDrag, which clears them. Moves of the pointer
 * made by the program come back through handleHIDInfoUpdate, so lastCursorPos and the listener
 * entry must stay in step with each such move.
 */
#include "UI/CDragInfo.h"

#include "UI/CHIDInfo.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"

#include <cmath>

namespace tml {

// endDrag still calls the owner view, so that view must be alive here.
CDragInfo::~CDragInfo() {
    if (isActive) endDrag();
}

bool CDragInfo::isTabletMode() {
    const CGlobalSettings* settings = globalSettings.get();
    return settings && settings->tabletMode();
}

CErrorList* CDragInfo::startDrag(CView* view, CDragInfo* linked, bool vertical, bool hideCursor,
                                 bool restoreCursor) {
    // Restarted for another view: the listener entry goes with the old view's pointer state.
    if (isActive && ownerView && ownerView != view)
        if (CHIDInfo* previous = ownerView->getHIDInfo()) previous->removeListener(this);
    linkedDrag = linked;
    hasMinX = hasMinY = hasMaxX = hasMaxY = false;
    delta = position = total = CPoint{};
    ownerView = view;
    isOvershootMode = isLockX = isLockY = false;
    isHideCursor = hideCursor;
    isRestoreCursor = restoreCursor;
    isVertical = vertical;
    if (view) {
        globalSettings.init(view, CString("ui.global-settings"), CString(), nullptr, CString());
        globalSettings.setReportMissing(true);
    } else {
        globalSettings.reset();
    }

    // With neither a linked drag nor a pointer state, startPos keeps its earlier value.
    CHIDInfo* hid = view ? view->getHIDInfo() : nullptr;
    if (linked)
        startPos = linked->startPos;
    else if (hid)
        startPos = hid->currentPos;
    if (hid) hid->addListener(this);
    lastCursorPos = startPos;
    isActive = true;
    return nullptr;
}

void CDragInfo::updateDrag(bool fine) {
    if (!isActive) return;
    if (linkedDrag) {
        // The followed drag must be updated first in each move, or this copies its previous step.
        // The copied delta already carries that drag's limits and locks.
        delta = linkedDrag->delta;
        lastCursorPos = linkedDrag->lastCursorPos;
    } else {
        const CHIDInfo* hid = ownerView ? ownerView->getHIDInfo() : nullptr;
        if (!hid) return;
        double factor = 1.0;
        if (fine) {
            if (const CGlobalSettings* settings = globalSettings.get())
                factor = settings->shiftKeyPrecision();
        }
        delta.x = (hid->currentPos.x - lastCursorPos.x) * factor;
        delta.y = (hid->currentPos.y - lastCursorPos.y) * factor;
        // The full pointer position is stored even after a scaled step, so pressing or releasing
        // Shift in mid-drag causes no jump.
        lastCursorPos = hid->currentPos;
    }
    total.x += delta.x;
    total.y += delta.y;

    // Past a limit the step only brings the position onto it (0 when it is there already).
    if (isOvershootMode) {
        // With a maximum of 100 and position and total at 90, a step of 30 gives total 120, delta
        // 10 and position 100. A step of -10 then leaves total at 110, so delta is 0 and position
        // stays.
        if (hasMaxX && total.x > maxX) delta.x = std::fmax(0.0, maxX - position.x);
        if (hasMaxY && total.y > maxY) delta.y = std::fmax(0.0, maxY - position.y);
        if (hasMinX && total.x < minX) delta.x = std::fmin(0.0, minX - position.x);
        if (hasMinY && total.y < minY) delta.y = std::fmin(0.0, minY - position.y);
    }

    CPoint next;
    if (isLockX) {
        delta.x = 0.0;
        next.x = lockPos.x;
    } else {
        next.x = position.x + delta.x;
    }
    if (isLockY) {
        delta.y = 0.0;
        next.y = lockPos.y;
    } else {
        next.y = position.y + delta.y;
    }
    // Only position is clamped here: at 95 with a maximum of 100, a step of 20 gives position 100
    // while delta stays 20. A following step of -5 moves back to 95 at once. A locked coordinate
    // is clamped too.
    if (!isOvershootMode) {
        if (hasMinX && next.x < minX) next.x = minX;
        if (hasMinY && next.y < minY) next.y = minY;
        if (hasMaxX && next.x > maxX) next.x = maxX;
        if (hasMaxY && next.y > maxY) next.y = maxY;
    }
    position = next;

    if (isHideCursor && ownerView && !isTabletMode()) ownerView->showCursor(false);
}

void CDragInfo::endDrag() {
    if (!isActive) return;
    // Leaving the listeners first keeps the jump back to startPos below from calling
    // handleHIDInfoUpdate on this drag.
    if (ownerView)
        if (CHIDInfo* hid = ownerView->getHIDInfo()) hid->removeListener(this);
    linkedDrag = nullptr;
    delta = position = CPoint{};
    if (ownerView && (isRestoreCursor || isHideCursor) && !isTabletMode()) {
        if (isRestoreCursor) ownerView->setCursorPos(startPos, true);
        if (isHideCursor) ownerView->showCursor(true);
    }
    isActive = false;
}

// The limits are offsets from the drag's start, where position is 0: something at 30 on a track
// from 0 to 100 needs -30 and 70.
void CDragInfo::setRange(double min, double max) {
    isOvershootMode = true;
    hasMinX = hasMinY = hasMaxX = hasMaxY = false;
    if (isVertical) {
        hasMinY = hasMaxY = true;
        minY = min;
        maxY = max;
    } else {
        hasMinX = hasMaxX = true;
        minX = min;
        maxX = max;
    }
}

void CDragInfo::limitAtCurrentPosition() {
    // A position of 40 sets a maximum of 40, and -40 a minimum of -40; exactly 0 sets a minimum of
    // 0.
    const double p = isVertical ? position.y : position.x;
    isOvershootMode = false;
    hasMinX = hasMinY = hasMaxX = hasMaxY = false;
    if (p > 0.0) {
        (isVertical ? hasMaxY : hasMaxX) = true;
        (isVertical ? maxY : maxX) = p;
    } else {
        (isVertical ? hasMinY : hasMinX) = true;
        (isVertical ? minY : minX) = p;
    }
}

void CDragInfo::setOverlapLimits(const CRect& bounds, const CRect& dragged) {
    isOvershootMode = false;
    hasMinX = hasMinY = hasMaxX = hasMaxY = true;
    // With bounds from 100 to 300 and a dragged rectangle at 120 that is 50 wide, minX is -70 and
    // maxX is 180.
    minX = bounds.x - dragged.x - dragged.width;
    minY = bounds.y - dragged.y - dragged.height;
    maxX = bounds.x + bounds.width - dragged.x;
    maxY = bounds.y + bounds.height - dragged.y;
}

void CDragInfo::wrapCursor(bool resetToStart) {
    if (!isActive || !ownerView || isTabletMode()) return;
    if (resetToStart) {
        // lastCursorPos is not written here; handleHIDInfoUpdate sets it to startPos.
        ownerView->setCursorPos(startPos, true);
        return;
    }
    const CView* root = ownerView->placementRoot;
    CObject* window = root ? ownerView->findObject(root->getAttrString(CString("window"))) : nullptr;
    if (!window || !ownerView->viewArea) return;
    CErrorList::logAndDelete(window->runEvent(CString("update-window-origin")));
    const double originX = window->getAttrReal(CString("actual-x"));
    const double originY = window->getAttrReal(CString("actual-y"));

    const CRect& clip = ownerView->viewArea->clipRect();
    // Starts from the position of the last updateDrag, so call that first, or movement since then
    // is lost when the pointer wraps.
    CPoint p = lastCursorPos;
    // Adding the window's origin brings the clip rectangle to screen pixels. With origin 500, clip
    // x 20 and width 300, the span is 520 to 820, and a pointer at 821 goes to 520. A pointer
    // exactly on an edge stays, so a wrapped one does not flip back.
    const double left = clip.x + originX;
    const double right = left + clip.width;
    if (left > p.x)
        p.x = right;
    else if (p.x > right)
        p.x = left;
    const double top = clip.y + originY;
    const double bottom = top + clip.height;
    if (top > p.y)
        p.y = bottom;
    else if (p.y > bottom)
        p.y = top;

    constexpr double kSame = 0x1p-52;
    if (std::fabs(p.x - lastCursorPos.x) > kSame || std::fabs(p.y - lastCursorPos.y) > kSame) {
        ownerView->setCursorPos(p, true);
        // Assigned after the move, this replaces the startPos that handleHIDInfoUpdate puts there,
        // so the jump is not measured as a step.
        lastCursorPos = p;
    }
}

void CDragInfo::centerCursorOn(const CRect& rect) {
    if (!ownerView || isTabletMode()) return;
    ownerView->setLocalCursorPos(CPoint{rect.x + 0.5 * rect.width, rect.y + 0.5 * rect.height}, true);
    // Read back after the move, so the start is the place the pointer state reports.
    if (const CHIDInfo* hid = ownerView->getHIDInfo()) startPos = hid->currentPos;
}

double CDragInfo::getDistanceFromStart() {
    if (!ownerView) return 0.0;
    const CHIDInfo* hid = ownerView->getHIDInfo();
    if (!hid) return 0.0;
    // Uses raw pointer positions, so Shift scaling, limits and locks have no effect: 3 across and
    // 4 down give 5.
    return std::hypot(startPos.x - hid->currentPos.x, startPos.y - hid->currentPos.y);
}

void CDragInfo::handleHIDInfoUpdate() {
    lastCursorPos = startPos;
}

} // namespace tml
