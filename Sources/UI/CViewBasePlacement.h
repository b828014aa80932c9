#pragma once
// The placement layer of every view (the first of the layers CView is built from: CView :
// CViewBase : CViewBaseCtlEvents : CViewBaseState : CViewBasePlacement). It ties the view into its
// window's layout tree and repaint machinery: at init it finds the parent view and the root view,
// makes the view's layout area (CViewArea, with the view's CViewAreaUpdateHandler face as its
// handler) and, for the root view of a window, the window's sector map; it settles the paint order
// (z-index), whether the view counts as dynamic or static content, and the reach of its clipping.
// While the editor runs it holds the view's opacity, draw-opacity and disabled state, and files
// each redraw request on the window's redraw list.
//
// The object is the primary base (its virtual table the main one); the update-handler face is the
// second. The 32 placement attribute handlers are its virtual operations, bound by its describe
// function in that order (CViewPlacementAttributes.cpp; the border texts they read in
// CViewPlacementBorder.cpp). Each reads its value as a text, a boolean or a real and hands the
// area one setter call, or acts on the view itself (draw-opacity, hint, is-disabled, is-hidden,
// is-visible, opacity):
// - number texts: [-]digits, then optionally '.' or ',' with more digits, and nothing more; a
//   percent text is such a number with '%' after it (N / 100). A malformed number takes the
//   handler's fallback: 0 for sizes, offsets, scrollers and "opacity", 1 for ratios and
//   "draw-opacity", 0.0001 for the minimum ratios. Sizes, scrollers and borders are layout pixels,
//   multiplied by the user-interface scale; percentages, ratios, offsets and opacities are not.
// - keywords match whole and case-sensitively; an unknown one fails ("Invalid alignment-h '%1'.",
//   "Invalid placement '%1'." ...) and changes nothing. "placement" on a root view is ignored;
//   "match" follows the view that "placement-match" names ("Invalid match '%1'." without one).
// - "width" / "height": "full", "balanced", "compact", "full-compact" (which first turns an
//   "inline" placement into "top" / "left"), a percent text or pixels; nothing on a match child.
// - "opacity" and "draw-opacity" are clamped to [0, 1]; an unchanged value repaints nothing.
// - "is-hidden" changes the area's visibility and runs the layout pass at once (a static view
//   first invalidates the sectors it covered); "is-visible" sets "is-hidden" to its negation.
// - "inner-border" sets left before right unless the right side shrinks, then top before bottom
//   unless the bottom side shrinks; "outer-border" sets right, bottom, left, top; "spread" sets
//   left, right, top, bottom and is not rounded.
//
// Z-index of a child view, from the text T of its own "z-index":
// - "N PATH" (a blank, then an object path from the view): the z-index of the view at PATH plus N
//   (0 when N does not parse); a path that names no view logs "Z-index target not found: PATH"
//   and falls back to the rule below, as does a result of exactly -1;
// - otherwise: the parent's "z-index-dynamic-childs" (a dynamic view) or "z-index-static-childs"
//   (a static one), or without it the parent's z-index, plus n + 1500 (dynamic) or n + 1000
//   (static), where n is the view's 1-based place among its parent's children; plus n x 100000
//   under the root view, so that each top-level subtree has a band of its own; plus T when T
//   parses as a whole number.
//
// User-interface thread only; nothing is locked.
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "UI/CRect.h"
#include "UI/CViewAreaUpdateHandler.h"

#include <cstdint>

namespace tml {

class CSectorMap;
class CView;
class CViewArea;

class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler {
    TML_OBJECT_CLASS(CViewBasePlacement)

public:
    CViewBasePlacement() = default;
    // Deletes the area and, for a root view, the sector map.
    ~CViewBasePlacement() override;

    // Runs CObject::init, then sets the view up as described above. Fails with "Unable to locate
    // parent view." when the object parent of a view that is not a root view is not a view, and
    // with "Unable to locate root view." when that parent has no root view (it is not initialised);
    // the area is not made then.
    [[nodiscard]] CErrorList* init() override;

    // The placement attribute handlers.
    [[nodiscard]] virtual CErrorList* attrAlignmentH(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrAlignmentV(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrCompactWidth(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrCompactHeight(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrDrawOpacity(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrHint(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrInlineAlignmentH(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrInlineAlignmentV(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrInnerBorder(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsDisabled(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsHidden(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsInlineVertical(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsNewInlineRow(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsVisible(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMaxWidth(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMaxHeight(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMinRatioX(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMinRatioY(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMinWidth(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMinHeight(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrOffsetX(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrOffsetY(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrOpacity(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrOuterBorder(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrPlacement(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrRatioX(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrRatioY(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrScrollerWidth(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrScrollerHeight(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrSpread(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrWidth(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrHeight(CAttrValue* value);

    // Binds the 32 placement attributes ("release-child-bridged" comes with CObject's).
    static void describe(CClassBinder<CViewBasePlacement>& binder);

    // Reads a four-sided value (borders, spreads, crops): blank-separated items, each made of side
    // letters (l, t, r, b in either case; none: all four), an optional '*' (add to the sides
    // instead of setting them) and a number (an optional '+' or '-', digits, optionally '.' and
    // fraction digits), e.g. "8", "t4 b2", "lr3 *l2". The four values start at 0. With scale the
    // numbers are multiplied by the user-interface scale, then with round rounded half away from
    // zero. A number of other characters logs "Invalid border syntax: 'TEXT' (2)" (with " // " and
    // the view's full name when it has one) and ends the reading, keeping what came before; a
    // number of the allowed characters in another arrangement counts as 0. Never fails.
    static void parseBorder(const CObject* view, const CString& text, double& left, double& top,
                            double& right, double& bottom, bool round, bool scale);

    // ---- Repainting ---------------------------------------------------------------------------

    // The whole view is repainted in the next render pass: the view is marked and its area put
    // once on the window's redraw list.
    void requestRedraw();
    // What the view shows may have changed (new levels or data): the next render pass asks
    // isContentChanged and repaints the view only when it answers true, or when a repaint was also
    // asked for otherwise (requestRedraw, invalidateRect) since the last pass.
    void requestContentCheck();
    // Asked by the render pass for a view whose only requests were content checks: whether what it
    // would paint now differs from what it painted last. The default answers true.
    virtual bool isContentChanged() { return true; }
    // Asked after isContentChanged answered true: the part of the view (relative to the top-left
    // corner of the area's total rectangle) outside which it paints the same pixels as before, when
    // the view knows one; false repaints the whole view. The default answers false.
    virtual bool contentChangeRect(CRect& rect) { return false; }
    // The part rect (relative to the top-left corner of the area's total rectangle) is repainted
    // in the next render pass. Nothing for an empty rectangle, nor while the whole view is dirty
    // and a rectangle is queued already.
    void invalidateRect(const CRect& rect);
    // requestRedraw on every descendant view, passing over the subtrees of children that are not
    // views.
    void requestRedrawChildren();

    // ---- Disabling and opacity ----------------------------------------------------------------

    // Sets is-disabled; a change runs "mouse-exit" on the view and repaints it and its
    // descendants. The event's error is returned and the repaint skipped.
    [[nodiscard]] CErrorList* setDisabled(bool disabled);
    // Whether the view or a view on its parent chain is disabled.
    bool isDisabledInChain() const;
    // Sets the own opacity (not clamped) and repaints; nothing within DBL_EPSILON of the current.
    void setOpacity(double opacity);
    // Recomputes the cumulative opacity (the product of the own opacities up the parent chain)
    // and, when it changed by more than DBL_EPSILON, that of every child view.
    void updateOpacity();
    // The same for the draw-opacity.
    void updateDrawOpacity();

    // ---- Fields -------------------------------------------------------------------------------

    // The render pass that last asked whether the view paints anything. A redraw request resets it
    // to 0, which makes the next pass ask afresh.
    int32_t lastPaintPass = 0;
    // Root view only: the window's sectors (owned).
    CSectorMap* sectorMap = nullptr;
    // Partial repaint rectangles in window pixels, queued since the last render pass.
    COwnedArray<CRect> dirtyRects;
    double drawOpacity = 1.0;
    // The product of the draw-opacities up the parent chain; drawing multiplies by it.
    double cumulativeDrawOpacity = 1.0;
    CString hint;
    // The hit test passes over a decorative view, unless it looks for hints and the view has one.
    bool isDecorative = false;
    bool isDisabled = false;
    // Painted over the cached picture of the static views of each sector.
    bool isDynamic = false;
    // The view has shown new data through a content check (requestContentCheck): it is redrawn
    // far more often than the views under it, so the cached picture of each of its sectors stops
    // below it as it does below a dynamic view.
    bool hasLiveContent = false;
    // The whole view is repainted in the next render pass; no partial rectangle is queued then.
    bool isWholeViewDirty = false;
    // Every request since the last render pass was a content check (requestContentCheck).
    bool isContentCheckOnly = false;
    bool isScrollable = false;
    double viewOpacity = 1.0;
    // The product of the opacities up the parent chain; rendering skips a view below 0.001.
    double cumulativeOpacity = 1.0;
    // The parent view, null for a root view; and the window's root view, the view itself for one.
    CView* placementParent = nullptr;
    CView* placementRoot = nullptr;
    // The view's layout node (owned).
    CViewArea* viewArea = nullptr;
    // Paint and hit order within the window.
    int32_t zIndex = 0;

private:
    // This object as the view it is (every object of the layers is a CView).
    CView* selfView();
    // The z-index of a child view under parent by the rule above.
    int32_t childZIndex(CView* parent);
};

} // namespace tml
