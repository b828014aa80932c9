/*
 * Ties a view to its parent, its root view and its layout area, and keeps its paint order, opacity
 * and repaint requests. Initialisation copies the root view and the dynamic mark from the parent,
 * so parents must be initialised before their children. Later changes of appearance end in a
 * repaint request, which marks the view and puts its area on the redraw list of the area's store.
 * Opacity and disabling both depend on the chain of parent views: the opacity products are stored
 * and pushed down, while disabling is looked up on demand.
 */
#include "UI/CViewBasePlacement.h"

#include "Core/Log.h"
#include "Core/ObjectClass.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"

#include <cfloat>
#include <cmath>

namespace tml {

CViewBasePlacement::~CViewBasePlacement() {
    // Deleting null does nothing, so a view whose init failed before making an area, or one
    // without a sector map, is destroyed the same way.
    delete viewArea;
    viewArea = nullptr;
    delete sectorMap;
    sectorMap = nullptr;
}

void CViewBasePlacement::describe(CClassBinder<CViewBasePlacement>& binder) {
    TML_BIND_ATTR(binder, "alignment-h", attrAlignmentH);
    TML_BIND_ATTR(binder, "alignment-v", attrAlignmentV);
    TML_BIND_ATTR(binder, "compact-width", attrCompactWidth);
    TML_BIND_ATTR(binder, "compact-height", attrCompactHeight);
    TML_BIND_ATTR(binder, "draw-opacity", attrDrawOpacity);
    TML_BIND_ATTR(binder, "hint", attrHint);
    TML_BIND_ATTR(binder, "inline-alignment-h", attrInlineAlignmentH);
    TML_BIND_ATTR(binder, "inline-alignment-v", attrInlineAlignmentV);
    TML_BIND_ATTR(binder, "inner-border", attrInnerBorder);
    TML_BIND_ATTR(binder, "is-disabled", attrIsDisabled);
    TML_BIND_ATTR(binder, "is-hidden", attrIsHidden);
    TML_BIND_ATTR(binder, "is-inline-vertical", attrIsInlineVertical);
    TML_BIND_ATTR(binder, "is-new-inline-row", attrIsNewInlineRow);
    TML_BIND_ATTR(binder, "is-visible", attrIsVisible);
    TML_BIND_ATTR(binder, "max-width", attrMaxWidth);
    TML_BIND_ATTR(binder, "max-height", attrMaxHeight);
    TML_BIND_ATTR(binder, "min-ratio-x", attrMinRatioX);
    TML_BIND_ATTR(binder, "min-ratio-y", attrMinRatioY);
    TML_BIND_ATTR(binder, "min-width", attrMinWidth);
    TML_BIND_ATTR(binder, "min-height", attrMinHeight);
    TML_BIND_ATTR(binder, "offset-x", attrOffsetX);
    TML_BIND_ATTR(binder, "offset-y", attrOffsetY);
    TML_BIND_ATTR(binder, "opacity", attrOpacity);
    TML_BIND_ATTR(binder, "outer-border", attrOuterBorder);
    TML_BIND_ATTR(binder, "placement", attrPlacement);
    TML_BIND_ATTR(binder, "ratio-x", attrRatioX);
    TML_BIND_ATTR(binder, "ratio-y", attrRatioY);
    TML_BIND_ATTR(binder, "scroller-width", attrScrollerWidth);
    TML_BIND_ATTR(binder, "scroller-height", attrScrollerHeight);
    TML_BIND_ATTR(binder, "spread", attrSpread);
    TML_BIND_ATTR(binder, "width", attrWidth);
    TML_BIND_ATTR(binder, "height", attrHeight);
}

CView* CViewBasePlacement::selfView() {
    // The cast gives a view only while the complete CView exists. In this class's constructor or
    // destructor it would give null, so the root view is set in init.
    return dynamic_cast<CView*>(this);
}

// ---- Initialisation ----------------------------------------------------------------------------

CErrorList* CViewBasePlacement::init() {
    TML_CHECK(CObject::init());
    viewOpacity = 1.0;
    cumulativeOpacity = 1.0;
    drawOpacity = 1.0;
    cumulativeDrawOpacity = 1.0;
    isDebug = getAttrBool(CString("debug"));
    debugName = fullName();

    if (getAttrBool(CString("is-root-view"))) {
        // Releasing the old area first lets init run again without leaking it. The sector map
        // below is treated the same way.
        delete viewArea;
        viewArea = new CViewArea(this, nullptr, false);
        placementRoot = selfView();
        placementParent = nullptr;
        isDecorative = getAttrBool(CString("is-decorative"));
        isDynamic = false;
        zIndex = 0;
        delete sectorMap;
        sectorMap = new CSectorMap();
    } else {
        CView* parentView = dynamic_cast<CView*>(parent());
        placementParent = parentView;
        if (!parentView)
            return TML_ERROR(fullName(),
                             "@tmlstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
        // Copied from the parent rather than searched for. A parent that has not been initialised
        // still holds null here, which is reported as an error.
        placementRoot = parentView->placementRoot;
        if (!placementRoot)
            return TML_ERROR(fullName(),
                             "@tmlstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
        isScrollable = getAttrBool(CString("is-scrollable"));
        delete viewArea;
        viewArea = new CViewArea(this, parentView->viewArea, isScrollable);

        // A child without a level of its own reaches as far up as its parent: one level more to
        // count from itself.
        const int32_t unclipLevel = getAttrInt(CString("unclip-level"));
        if (unclipLevel != 0) {
            viewArea->setUnclipLevel(unclipLevel);
        } else if (parentView->viewArea) {
            // A parent level of 2 becomes 3 here. A negative level passes on unchanged, and 0
            // leaves the new area's level alone.
            const int32_t parentLevel = parentView->viewArea->unclipLevel();
            if (parentLevel > 0)
                viewArea->setUnclipLevel(parentLevel + 1);
            else if (parentLevel < 0)
                viewArea->setUnclipLevel(parentLevel);
        }

        isDecorative = getAttrBool(CString("is-decorative"));
        // Being dynamic is inherited, but "is-force-non-dynamic" overrides both the parent and the
        // view's own attribute. This must be settled before childZIndex, which reads isDynamic.
        isDynamic = parentView->isDynamic || getAttrBool(CString("is-dynamic"));
        if (getAttrBool(CString("is-force-non-dynamic"))) isDynamic = false;
        zIndex = childZIndex(parentView);
    }
    // Both products walk up placementParent, so they can be computed only after it has been set.
    updateOpacity();
    updateDrawOpacity();
    return nullptr;
}

// Tries the form that refers to another view first and otherwise builds the value from the parent.
// The other view's zIndex is read as it stands now, so a later change of it does not carry over.
int32_t CViewBasePlacement::childZIndex(CView* parentView) {
    // Sums wrap around in 32 bits, whatever the texts hold.
    const CString& text = getAttrString(CString("z-index"));
    int32_t z = -1;
    // The first blank separates offset and path: "5 a.b" takes the z-index of the view at a.b and
    // adds 5.
    const int blank = text.find(' ');
    if (blank >= 0) {
        const CString path = text.mid(blank + 1, text.length() - blank - 1);
        if (const CView* target = dynamic_cast<CView*>(findObject(path))) {
            const int32_t offset = text.mid(0, blank).toInt(0);
            z = int32_t(int64_t(target->zIndex) + offset);
        } else if (fullName().isEmpty()) {
            logLine("Z-index target not found: %s", path.narrowed().chars8());
        } else {
            logLine("Z-index target not found: %s // %s", path.narrowed().chars8(),
                    fullName().narrowed().chars8());
        }
    }
    // -1 doubles as the mark for "no target found", which is why a computed result of exactly -1
    // also falls through to the parent rule.
    if (z != -1) return z;

    int64_t base =
        parentView->getAttrInt(CString(isDynamic ? "z-index-dynamic-childs" : "z-index-static-childs"));
    if (base == 0) base = parentView->zIndex;
    // The number of children at the time of the call stands for the view's place, so the order
    // depends on views being initialised as they are added.
    const int64_t n = parentView->childCount();
    base += n + (isDynamic ? 1500 : 1000);
    // For a static third child of a root view with z-index 0 and no base attribute, the sum is 0 +
    // 3 + 1000 + 300000 = 301003. A text of "2" makes it 301005.
    if (parentView == placementRoot) base += n * 100000;
    bool parsed = false;
    const int32_t own = text.toInt(0, &parsed);
    return int32_t(parsed ? base + own : base);
}

// ---- Repainting --------------------------------------------------------------------------------

void CViewBasePlacement::requestRedraw() {
    lastPaintPass = 0;
    isWholeViewDirty = true;
    // Turns a pending content check into a definite repaint, so isContentChanged can no longer
    // cancel it.
    isContentCheckOnly = false;
    if (viewArea) viewArea->store()->addToRedrawList(viewArea);
}

void CViewBasePlacement::requestContentCheck() {
    hasLiveContent = true;
    // A repaint already asked for since the last pass stays one.
    if (!isWholeViewDirty && dirtyRects.count() == 0) isContentCheckOnly = true;
    lastPaintPass = 0;
    isWholeViewDirty = true;
    if (viewArea) viewArea->store()->addToRedrawList(viewArea);
}

void CViewBasePlacement::invalidateRect(const CRect& rect) {
    if (rect.isEmpty()) return;
    // Cleared ahead of the early return below, so that a real change is not lost when only a
    // content check was pending.
    isContentCheckOnly = false;
    if (dirtyRects.count() > 0 && isWholeViewDirty) return;
    lastPaintPass = 0;
    if (!viewArea) return;
    const CRect& total = viewArea->totalRect();
    // Converts from view to window coordinates: with the total rectangle at (100, 50), a part at
    // (4, 6) is queued at (104, 56) with its size unchanged.
    dirtyRects.add(CRect{total.x + rect.x, total.y + rect.y, rect.width, rect.height});
    viewArea->store()->addToRedrawList(viewArea);
}

void CViewBasePlacement::requestRedrawChildren() {
    for (int i = 0; i < childCount(); ++i) {
        if (CView* view = dynamic_cast<CView*>(child(i))) {
            view->requestRedraw();
            // Called on each child view in turn, which carries the request down through the whole
            // chain of views.
            view->requestRedrawChildren();
        }
    }
}

// ---- Disabling and opacity ---------------------------------------------------------------------

CErrorList* CViewBasePlacement::setDisabled(bool disabled) {
    if (disabled == isDisabled) return nullptr;
    isDisabled = disabled;
    lastPaintPass = 0;
    // The flag is already set when the event runs, so its handlers see the new state. The default
    // "mouse-exit" handler removes "hover", which keeps a view under the pointer from staying
    // highlighted.
    TML_CHECK(runEvent(CString("mouse-exit")));
    requestRedraw();
    requestRedrawChildren();
    return nullptr;
}

// The chain is walked on each call, so disabling a parent takes effect for its descendants without
// writing to them.
bool CViewBasePlacement::isDisabledInChain() const {
    for (const CViewBasePlacement* view = this; view; view = view->placementParent)
        if (view->isDisabled) return true;
    return false;
}

void CViewBasePlacement::setOpacity(double opacity) {
    if (std::fabs(opacity - viewOpacity) <= DBL_EPSILON) return;
    viewOpacity = opacity;
    // The products of the view and its descendants are renewed before the repaints are requested.
    updateOpacity();
    // The children fade with the view, also where they draw beyond it (unclipped labels).
    requestRedraw();
    requestRedrawChildren();
}

void CViewBasePlacement::updateOpacity() {
    // Built from the own opacities up the chain, not from the parent's stored product: 0.5 under a
    // parent of 0.8 gives 0.4. Nothing here requests a repaint, so that is left to the caller.
    double product = viewOpacity;
    for (const CViewBasePlacement* view = placementParent; view; view = view->placementParent)
        product *= view->viewOpacity;
    const double previous = cumulativeOpacity;
    cumulativeOpacity = product;
    // An unchanged product ends the descent, since the children's products depend on the same
    // factors. The negated test makes a NaN product stop here too.
    if (!(std::fabs(product - previous) > DBL_EPSILON)) return;
    for (int i = 0; i < childCount(); ++i)
        if (CView* view = dynamic_cast<CView*>(child(i))) view->updateOpacity();
}

// Follows the same scheme with drawOpacity, kept as a separate product so that either opacity can
// change without touching the other.
void CViewBasePlacement::updateDrawOpacity() {
    double product = drawOpacity;
    for (const CViewBasePlacement* view = placementParent; view; view = view->placementParent)
        product *= view->drawOpacity;
    const double previous = cumulativeDrawOpacity;
    cumulativeDrawOpacity = product;
    if (!(std::fabs(product - previous) > DBL_EPSILON)) return;
    for (int i = 0; i < childCount(); ++i)
        if (CView* view = dynamic_cast<CView*>(child(i))) view->updateDrawOpacity();
}

} // namespace tml
