// CView: the layout's hand-over of the view's rectangles (cells, sector map, window bounds, scroll
// ratios) and the listeners of area changes.
#include "UI/CView.h"

#include "UI/CSectorMap.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

namespace tml {

namespace {

// The visible fraction of content of that size in a clip of that size: 1 for content below a
// pixel, and from 0.99 up.
double visibleRatio(double clipSize, double contentSize) {
    // A clip of 50 over content of 200 gives 0.25. Content under a pixel skips the division, so a
    // zero size cannot divide.
    double ratio = contentSize < 1.0 ? 1.0 : clipSize / contentSize;
    if (!(ratio > 0.0)) return 0.0; // NaN included
    return ratio > 0.99 ? 1.0 : ratio;
}

} // namespace

// Brings everything that depends on the view's rectangles up to date, in a fixed order: cells,
// sector map, remembered rectangles, window, listeners, then scroll ratios. An error at any
// checked step returns at once and leaves the later steps undone.
CErrorList* CView::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip), fullName());

    if (cells.count() > 0) {
        cells[0]->requestedRect = clip;
        cells[0]->update();
    }
    // Cell 0 holds the clip, so a totalCellIndex of 0 means that no cell takes the total.
    if (totalCellIndex > 0 && totalCellIndex < cells.count()) {
        cells[totalCellIndex]->requestedRect = total;
        cells[totalCellIndex]->update();
    }
    for (int i = 2; i < cells.count(); ++i)
        if (i != totalCellIndex) cells[i]->update();

    // The sector map needs the old and the new clip together, so this must run before lastClipRect
    // is overwritten below.
    if (rootView && rootView->sectorMap) rootView->sectorMap->moveView(this, lastClipRect, clip);

    // Also compared against the old rectangles, before they are replaced. Movement within the
    // tolerance does not count as a change.
    const bool changed = !clip.isNear(lastClipRect, CRect::kSameTolerance) ||
                         !total.isNear(lastTotalRect, CRect::kSameTolerance);
    lastClipRect = clip;
    lastTotalRect = total;

    // Only a view without a parent view passes its bounds on to a window, and it does so on each
    // hand-over, changed or not.
    if (!placementParent) {
        const CString& window = getAttrString(CString("window"));
        if (auto* renderer = dynamic_cast<CWindowRenderer*>(window.isEmpty() ? nullptr : findObject(window)))
            TML_CHECK_OWNER(renderer->runEvent(CString("update-window-bounds")), fullName());
    }

    if (changed && wantsViewAreaUpdates)
        TML_CHECK_OWNER(notifyEvent(CString("view-area-update"), false), fullName());

    if (!isScrollable) return nullptr;

    if (isAutoRatio && viewArea) {
        const CRect& area = viewArea->clipRect();
        const double ratioX = visibleRatio(area.width, viewArea->value(CViewArea::varCompactWidth));
        const double ratioY = visibleRatio(area.height, viewArea->value(CViewArea::varCompactHeight));
        // Both offsets are copied before the ratios are written, so the limits below test the
        // values from before those writes.
        const double offsetX = getAttrReal(CString("offset-x"));
        const double offsetY = getAttrReal(CString("offset-y"));
        TML_CHECK_OWNER(setAttrReal(CString("ratio-x"), ratioX, true), fullName());
        TML_CHECK_OWNER(setAttrReal(CString("ratio-y"), ratioY, true), fullName());
        // The offset and the visible part together may not exceed 1: with a ratio of 0.25 the
        // largest offset is 0.75, and 0.9 is pulled back to that.
        if (offsetX > 1.0 - ratioX)
            TML_CHECK_OWNER(setAttrReal(CString("offset-x"), 1.0 - ratioX, true), fullName());
        if (offsetY > 1.0 - ratioY)
            TML_CHECK_OWNER(setAttrReal(CString("offset-y"), 1.0 - ratioY, true), fullName());
    }
    TML_CHECK_OWNER(notifyScrollerUpdate(), fullName());
    return nullptr;
}

CErrorList* CView::notifyScrollerUpdate() {
    TML_CHECK_OWNER(notifyEvent(CString("update-scroller"), false), fullName());
    return nullptr;
}

CErrorList* CView::onRequestViewAreaUpdates() {
    wantsViewAreaUpdates = true;
    return nullptr;
}

} // namespace tml
