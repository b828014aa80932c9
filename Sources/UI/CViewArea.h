#pragma once
// A view's node in the layout. Areas make a tree that mirrors how views are placed in one another.
// A window's root view has the root area, which owns the window's CLayoutExprStore; every other
// area has a parent and uses its store. An area keeps the view's placement settings and its layout
// variables, 25 of them or 31 when it scrolls, which together give the view's geometry.
//
// The setters turn placement attributes into constants and size formulas over these variables and
// record the work they cause on the store's lists: the parent (or the area itself) on the layout
// dirty list when children must be placed anew, the owner of every changed variable on the apply
// list. The layout pass (updateLayout) consumes the lists: it gives the children of every dirty
// area formulas for their cells and positions, turns the variables of every changed area into a
// total and a clip rectangle and hands them to its view through its CViewAreaUpdateHandler, and
// lets views measure their content.
//
// Sizes are floats in window pixels, every position absolute. Setters never fail: values are
// clamped where stated and stored unchanged otherwise. User-interface thread only.
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CLayoutFormula.h"
#include "UI/CRect.h"
#include "UI/CViewAreaInlineRow.h"

#include <cstdint>

namespace tml {

class CErrorList;
class CViewAreaUpdateHandler;

class CViewArea : public CCheckedObject {
public:
    // Indices into the area's variable table: 0-24 are in every area, 25-30 in scrollable ones
    // only.
    enum Var : int {
        // The area's rectangle; the width and height rules are named by widthKind and heightKind.
        varX,
        varY,
        varWidth,
        varHeight,
        // Inner borders (between the area's edge and its content), then outer borders (margins).
        varInnerBottom,
        varInnerLeft,
        varInnerRight,
        varInnerTop,
        varOuterBottom,
        varOuterLeft,
        varOuterRight,
        varOuterTop,
        // Visible children placed inline, full, top, bottom, left or right.
        varChildCount,
        // The natural size of the content.
        varCompactWidth,
        varCompactHeight,
        // Limits; the maxima start at 999999.
        varMinWidth,
        varMinHeight,
        varMaxWidth,
        varMaxHeight,
        // The cell the parent gives the area, and the base of percentage, balanced and
        // full-compact sizes.
        varCellX,
        varCellY,
        varCellWidth,
        varCellHeight,
        varAvailWidth,
        varAvailHeight,
        // Scrollable areas only: scroll offsets, visible fractions (1 at construction) and the
        // room reserved inside the area for its scrollers.
        varOffsetX,
        varOffsetY,
        varRatioX,
        varRatioY,
        varScrollerWidth,
        varScrollerHeight
    };
    static constexpr int kVarCount = 25;
    static constexpr int kScrollableVarCount = 31;
    // The most rounds one updateLayout call runs.
    static constexpr int kMaxLayoutRounds = 64;

    enum Placement : int32_t {
        placementNone = 0,
        placementInline = 1,
        placementFull = 2,
        placementTop = 3,
        placementBottom = 4,
        placementLeft = 5,
        placementRight = 6,
        placementOverlay = 7,
        placementWindowOverlay = 8,
        placementMatch = 9,
        placementScrollerH = 10,
        placementScrollerV = 11,
        placementScrollerP = 12
    };
    // Which rule last set varWidth / varHeight.
    enum SizeKind : int32_t {
        sizeNone = 0,
        sizeBalanced = 1,
        sizeCompact = 2,
        sizeFullCompact = 3,
        sizePixels = 4,
        sizeRatio = 5
    };

    // An area of handler's view. With a parent it joins the parent's tree and store (the parent
    // goes onto the layout dirty list); without one it is a root, placed full, with a store of its
    // own. The new variables put the area on the apply list.
    CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool isScrollable);
    CViewArea(const CViewArea&) = delete;
    CViewArea& operator=(const CViewArea&) = delete;
    // Leaves the store's lists and the parent's children (the parent goes onto the layout dirty
    // list) and frees the area's variables; a root destroys the store, so it goes last.
    ~CViewArea() override;

    // The area's own visibility; ignored on the root. Descendants follow through their effective
    // visibility, keeping their own.
    void setVisible(bool visible);
    // Recomputes the effective visibility from the own one and the parent's; a change reaches
    // every child and puts the parent onto the layout dirty list.
    void updateEffectiveVisibility();

    // How children are placed. Alignments are -1 (left, top), 0 (center), 1 (right, bottom).
    void setAlignmentH(int32_t alignment);
    void setAlignmentV(int32_t alignment);
    void setInlineAlignmentH(int32_t alignment);
    void setInlineAlignmentV(int32_t alignment);
    void setInlineVertical(bool vertical);
    void setNewInlineRow(bool newRow);
    // Placement kinds 1-12 (Placement); ignored on the root. A scroller placement (10-12) under a
    // parent that does not scroll is logged and becomes inline, still marked as in a scroller.
    void setPlacement(int32_t placement);
    // The area whose rectangle a child placed "match" follows; an area of another tree counts as
    // none. An area that goes away is forgotten by its followers.
    void setMatchArea(CViewArea* area);

    // How the area's own rectangles are made.
    void setSpreadBottom(double spread);
    void setSpreadLeft(double spread);
    void setSpreadRight(double spread);
    void setSpreadTop(double spread);
    void setUnclipLevel(int32_t level);
    // Lower bounds of the visible fractions: at least 1e-4, at most 1.
    void setMinRatioX(double ratio);
    void setMinRatioY(double ratio);

    // Constants. Sizes and limits below 0 become 0; borders are stored as given.
    void setCompactWidth(double width);
    void setCompactHeight(double height);
    void setInnerBorderBottom(double border);
    void setInnerBorderLeft(double border);
    void setInnerBorderRight(double border);
    void setInnerBorderTop(double border);
    void setOuterBorderBottom(double border);
    void setOuterBorderLeft(double border);
    void setOuterBorderRight(double border);
    void setOuterBorderTop(double border);
    void setMinWidth(double width);
    void setMinHeight(double height);
    void setMaxWidth(double width);
    void setMaxHeight(double height);
    // Scrollable areas only; ignored otherwise. Ratios are clamped to [minRatio, 1].
    void setScrollerWidth(double width);
    void setScrollerHeight(double height);
    void setOffsetX(double offset);
    void setOffsetY(double offset);
    void setRatioX(double ratio);
    void setRatioY(double ratio);

    // Size rules: formulas over the area's (and its parent's) variables. Ratios are clamped to
    // [0, 1]; sizes are limited by the minimum and then the maximum, so the maximum wins when they
    // cross, and rounded half away from zero except for ratio sizes.
    void setMaxWidthRatio(double ratio);
    void setMaxHeightRatio(double ratio);
    void setMinWidthRatio(double ratio);
    void setMinHeightRatio(double ratio);
    void setMinWidthBalanced();
    void setMinHeightBalanced();
    void setMinWidthCompact();
    void setMinHeightCompact();
    void setWidthBalanced();
    void setHeightBalanced();
    void setWidthCompact();
    void setHeightCompact();
    void setWidthFullCompact();
    void setHeightFullCompact();
    void setWidth(double pixels);
    void setHeight(double pixels);
    void setWidthRatio(double ratio);
    void setHeightRatio(double ratio);

    // The layout pass over the whole tree that shares this area's store, in rounds: each round
    // places the children of the areas on the layout dirty list anew, applies the areas on the
    // apply list and, unless that queued further areas, lets the views on the measure list measure
    // their content; a round that measured or queued work is followed by another. After at most
    // kMaxLayoutRounds rounds the pass logs "Layout did not settle" (when work is left) and
    // succeeds, leaving the work for the next call. An error of a view stops the pass; what it
    // left undone stays queued. rounds, when given, receives the number of rounds run.
    [[nodiscard]] CErrorList* updateLayout(int* rounds = nullptr);
    // Computes the area's total and clip rectangles from its variables, first applying every
    // pending ancestor whose rectangles the clip depends on, and hands them to the view when they
    // changed (or isChanged is set); the area then goes onto the redraw list. A hidden area hands
    // over two empty rectangles.
    [[nodiscard]] CErrorList* apply();

    // The variables: their count (25 or 31), store indices and current values (0 for a variable
    // the area does not have).
    int varCount() const { return m_isScrollable ? kScrollableVarCount : kVarCount; }
    int varIndex(int var) const {
        return var >= 0 && var < varCount() ? m_vars[var] : CLayoutExprStore::kNoVar;
    }
    float value(int var) const { return var >= 0 && var < varCount() ? *m_values[var] : 0.0f; }

    CLayoutExprStore* store() const { return m_store; }
    CViewArea* parent() const { return m_parent; }
    CViewArea* root() const { return m_root; }
    const CArray<CViewArea*>& children() const { return m_children; }
    CViewAreaUpdateHandler* updateHandler() const { return m_updateHandler; }
    CViewArea* matchArea() const { return m_matchArea; }
    int32_t placement() const { return m_placement; }
    int32_t alignmentH() const { return m_alignmentH; }
    int32_t alignmentV() const { return m_alignmentV; }
    int32_t inlineAlignmentH() const { return m_inlineAlignmentH; }
    int32_t inlineAlignmentV() const { return m_inlineAlignmentV; }
    int32_t widthKind() const { return m_widthKind; }
    int32_t heightKind() const { return m_heightKind; }
    int32_t unclipLevel() const { return m_unclipLevel; }
    float spreadBottom() const { return m_spreadBottom; }
    float spreadLeft() const { return m_spreadLeft; }
    float spreadRight() const { return m_spreadRight; }
    float spreadTop() const { return m_spreadTop; }
    double minRatioX() const { return m_minRatioX; }
    double minRatioY() const { return m_minRatioY; }
    bool isScrollable() const { return m_isScrollable; }
    bool isVisible() const { return m_isVisible; }
    bool isEffectivelyVisible() const { return m_isEffectivelyVisible; }
    bool isInScroller() const { return m_isInScroller; }
    bool isInlineVertical() const { return m_isInlineVertical; }
    bool isNewInlineRow() const { return m_isNewInlineRow; }
    bool isAutoCompactWidth() const { return m_isAutoCompactWidth; }
    bool isAutoCompactHeight() const { return m_isAutoCompactHeight; }
    bool isChanged() const { return m_isChanged; }
    // The next apply hands the view its rectangles even when they are unchanged; callers then put
    // the area on the apply list.
    void markChanged() { m_isChanged = true; }
    bool isLayoutPending() const { return m_isLayoutPending; }
    int inlineRowCount() const { return m_inlineRows.count(); }
    const CViewAreaInlineRow& inlineRow(int i) const { return m_inlineRows[i]; }
    // The rectangles last handed to the view (zero before; the total is zero while hidden).
    const CRect& clipRect() const { return m_clipRect; }
    const CRect& totalRect() const { return m_totalRect; }

private:
    // The variables of one axis of the size rules: the width rules use the first, the height
    // rules the second (Top before Bottom where the width rules have Left before Right).
    struct Axis {
        Var size, outerBefore, outerAfter, innerBefore, innerAfter, avail, compact, scroller, min, max;
        Var position, cell, cellSize, offset, ratio;
    };
    static const Axis kAxes[2];

    void setVar(int var, double value);
    void setSpread(float& spread, double value);
    void setScrollableVar(int var, double value);
    // The parts of the size rules.
    void pushRatio(CLayoutFormula& formula, const Axis& axis, double ratio);
    // Pushes the balanced share; false (nothing pushed) on the root.
    bool pushBalanced(CLayoutFormula& formula, const Axis& axis);
    void pushCompact(CLayoutFormula& formula, const Axis& axis);
    void pushClamp(CLayoutFormula& formula, const Axis& axis);
    void setLimitRatio(int var, int axis, double ratio);
    void setMinBalanced(int axis);
    void setMinCompact(int axis);
    void setSizeBalanced(int axis);
    void setSizeCompact(int axis);
    void setSizeFullCompact(int axis);
    void setSizePixels(int axis, double pixels);
    void setSizeRatio(int axis, double ratio);
    void installSize(int axis, const CLayoutFormula& formula, SizeKind kind);
    void addParentToLayoutDirtyList();

    // The layout pass (CViewArea.cpp): one round over the store's lists; again is set when the
    // round queued work for another.
    [[nodiscard]] static CErrorList* runLayoutRound(CLayoutExprStore& store, bool& again);
    // The parts of apply: the rectangles from the variables, and the walks that cut the clip: by
    // the root alone (clipToRoot), by every ancestor past the first levels ones (clipToAncestors),
    // or by the scroll viewports only (clipToScrollAncestors). applied is set when a pending
    // ancestor was applied on the way.
    void computeRects(CRect& total, CRect& clip) const;
    [[nodiscard]] CErrorList* clipToRoot(CRect& clip, bool& applied);
    [[nodiscard]] CErrorList* clipToAncestors(CRect& clip, int levels, bool& applied);
    [[nodiscard]] CErrorList* clipToScrollAncestors(CRect& clip, bool& applied);
    // Cuts the clip of child (this area's child, or a descendant whose walk reached it) by this
    // area's content box and clip rectangle.
    void cutChildClip(const CViewArea* child, CRect& clip) const;
    // Clears the match area of every area of this subtree that follows area.
    void forgetMatchArea(const CViewArea* area);

    // Placing the children (CViewAreaPlacement.cpp), run by the pass for every dirty area.
    void rebuildLayout();
    void releaseInlineRows();
    // Breaks the inline children into rows: a row starts at the first visible inline child and at
    // the first one at or after an inline child (visible or not) marked as starting a new row.
    void breakInlineRows();
    void buildInlineRow(int first, int last);
    // The natural content size of one axis from the children, while it is automatic.
    void buildCompactSize(int axis);
    bool pushLongestInlineRow(CLayoutFormula& formula) const;
    bool pushInlineRowsThickness(CLayoutFormula& formula) const;
    // The content box, the whole area (or its scrolled content) less the inner borders when asked.
    void initContentFormulas(bool withInnerBorders);
    // Drops the position, cell and available-size formulas of every child (their values stay) and
    // queues each child on the apply list.
    void resetChildPlacement();
    void placeDockedChildren();
    void alignInlineRows();
    void placeInlineChildren();
    void placeOverlayChildren();
    // This area's cell and available size.
    void installCell(const CLayoutFormula& x, const CLayoutFormula& y, const CLayoutFormula& width,
                     const CLayoutFormula& height, const CLayoutFormula& availWidth,
                     const CLayoutFormula& availHeight);
    // Positions of a docked or full child along one axis: at the cell's start, centred, at its end,
    // or at its end with the outer size rounded first (bottom and right children).
    enum DockPosition { dockStart, dockCenter, dockEnd, dockEndRounded };
    // Alignments are -1 (start), 0 (center) and 1 (end); other values count by their sign.
    static DockPosition dockPositionOf(int32_t alignment);
    void installDockedPosition(int axis, DockPosition position);
    // Pushes (size + outer border before + outer border after) of one axis.
    void pushOuterSize(CLayoutFormula& formula, int axis) const;

    int32_t m_alignmentH = 0;
    int32_t m_alignmentV = 0;
    CArray<CViewArea*> m_children;
    // The content box as the layout pass made it; its children's formulas start from copies of it.
    CLayoutFormula m_contentLeftFormula;
    CLayoutFormula m_contentTopFormula;
    CLayoutFormula m_contentWidthFormula;
    CLayoutFormula m_contentHeightFormula;
    CLayoutExprStore* m_store = nullptr;
    CRect m_clipRect;
    bool m_isScrollable = false;
    int32_t m_inlineAlignmentH = 0;
    int32_t m_inlineAlignmentV = 0;
    CArray<CViewAreaInlineRow, 1> m_inlineRows;
    bool m_isAutoCompactWidth = true;
    bool m_isAutoCompactHeight = true;
    bool m_isInlineVertical = false;
    bool m_isNewInlineRow = false;
    bool m_isInScroller = false;
    // Forces the next apply to pass the rectangles on, changed or not.
    bool m_isChanged = false;
    // On the apply list of the running pass and not applied yet.
    bool m_isLayoutPending = false;
    // The store's lists that hold the area now, one bit each (the store keeps it).
    uint8_t m_queuedLists = 0;
    friend class CLayoutExprStore;
    bool m_isVisible = true;
    bool m_isEffectivelyVisible = true;
    CViewArea* m_matchArea = nullptr;
    // How many areas follow this one as their match area.
    int32_t m_matchFollowerCount = 0;
    double m_minRatioX = 1e-4;
    double m_minRatioY = 1e-4;
    CViewAreaUpdateHandler* m_updateHandler = nullptr;
    CViewArea* m_parent = nullptr;
    int32_t m_placement = placementNone;
    CViewArea* m_root = nullptr;
    int32_t m_widthKind = sizeNone;
    int32_t m_heightKind = sizeNone;
    float m_spreadBottom = 0.0f;
    float m_spreadLeft = 0.0f;
    float m_spreadRight = 0.0f;
    float m_spreadTop = 0.0f;
    CRect m_totalRect;
    int32_t m_unclipLevel = 0;
    int32_t m_vars[kScrollableVarCount];
    float* m_values[kScrollableVarCount];
};

} // namespace tml
