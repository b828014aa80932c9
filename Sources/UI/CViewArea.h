#pragma once
// The layout node of one view. Areas form a tree that follows the placement of the views: the root
// area belongs to a window's root view and owns the window's CLayoutExprStore; every other area
// has a parent and shares its store. An area holds the view's placement settings and 25 layout
// variables (31 for a scrollable area) whose values are the view's geometry.
//
// The setters turn placement attributes into constants and size formulas over these variables and
// record the work they cause on the store's lists: the parent (or the area itself) on the layout
// dirty list when children must be placed anew, the owner of every changed variable on the apply
// list. Nothing here computes positions; the layout pass places the children and hands each view
// its rectangles through its CViewAreaUpdateHandler.
//
// Sizes are floats in window pixels. Setters never fail: values are clamped where stated and
// stored unchanged otherwise. User-interface thread only.
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CLayoutFormula.h"
#include "UI/CViewAreaInlineRow.h"

#include <cstdint>

namespace tml {

class CViewAreaUpdateHandler;

class CViewArea : public CCheckedObject {
public:
    // The layout variables, by their place in the area's variable table. 0-24 exist for every
    // area, 25-30 only for a scrollable one.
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
    void setMatchArea(CViewArea* area) { m_matchArea = area; }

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
    int inlineRowCount() const { return m_inlineRows.count(); }

private:
    // The variables of one axis of the size rules: the width rules use the first, the height
    // rules the second (Top before Bottom where the width rules have Left before Right).
    struct Axis {
        Var size, outerBefore, outerAfter, innerBefore, innerAfter, avail, compact, scroller, min, max;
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

    int32_t m_alignmentH = 0;
    int32_t m_alignmentV = 0;
    CArray<CViewArea*> m_children;
    // The area's content box, built by the layout pass and copied into its children's formulas.
    CLayoutFormula m_contentLeftFormula;
    CLayoutFormula m_contentTopFormula;
    CLayoutFormula m_contentWidthFormula;
    CLayoutFormula m_contentHeightFormula;
    CLayoutExprStore* m_store = nullptr;
    bool m_isScrollable = false;
    int32_t m_inlineAlignmentH = 0;
    int32_t m_inlineAlignmentV = 0;
    CArray<CViewAreaInlineRow, 1> m_inlineRows;
    bool m_isAutoCompactWidth = true;
    bool m_isAutoCompactHeight = true;
    bool m_isInlineVertical = false;
    bool m_isNewInlineRow = false;
    bool m_isInScroller = false;
    // The next apply hands the rectangles to the view even when they did not change.
    bool m_isChanged = false;
    bool m_isVisible = true;
    bool m_isEffectivelyVisible = true;
    CViewArea* m_matchArea = nullptr;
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
    int32_t m_unclipLevel = 0;
    int32_t m_vars[kScrollableVarCount];
    float* m_values[kScrollableVarCount];
};

} // namespace tml
