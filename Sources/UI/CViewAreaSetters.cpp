// The setters of CViewArea through which placement attributes reach the layout.
#include "UI/CViewArea.h"

#include "Core/Log.h"

namespace tml {

namespace {

// NaN fails the comparison, so it becomes 0 just as a negative number does.
double atLeastZero(double v) {
    return v > 0.0 ? v : 0.0;
}
// Ratios are used within [0, 1]; a value that is not a number counts as 0.
double clampRatio(double r) {
    return r > 1.0 ? 1.0 : r > 0.0 ? r : 0.0;
}

} // namespace

// Index 0 is horizontal and 1 is vertical, and both rows list matching variables in the same
// order, so one formula builder serves both axes and 1 - axis gives the cross axis. A variable
// added to one row needs its counterpart at the same place in the other.
const CViewArea::Axis CViewArea::kAxes[2] = {
    {varWidth, varOuterLeft, varOuterRight, varInnerLeft, varInnerRight, varAvailWidth, varCompactWidth,
     varScrollerWidth, varMinWidth, varMaxWidth, varX, varCellX, varCellWidth, varOffsetX, varRatioX},
    {varHeight, varOuterTop, varOuterBottom, varInnerTop, varInnerBottom, varAvailHeight, varCompactHeight,
     varScrollerHeight, varMinHeight, varMaxHeight, varY, varCellY, varCellHeight, varOffsetY, varRatioY},
};

// Placement settings.

void CViewArea::setAlignmentH(int32_t alignment) {
    // An unchanged value returns early and saves a layout pass. The parent is marked, not this
    // area, because the parent's pass turns this alignment into position formulas: negative for
    // start, 0 for centre, positive for end.
    if (alignment == m_alignmentH) return;
    m_alignmentH = alignment;
    addParentToLayoutDirtyList();
}

void CViewArea::setAlignmentV(int32_t alignment) {
    if (alignment == m_alignmentV) return;
    m_alignmentV = alignment;
    addParentToLayoutDirtyList();
}

void CViewArea::setInlineAlignmentH(int32_t alignment) {
    // This aligns the area's own rows of children, so the area itself is laid out again, not its
    // parent.
    m_inlineAlignmentH = alignment;
    m_store->addToLayoutDirtyList(this);
}

void CViewArea::setInlineAlignmentV(int32_t alignment) {
    m_inlineAlignmentV = alignment;
    m_store->addToLayoutDirtyList(this);
}

void CViewArea::setInlineVertical(bool vertical) {
    // Switching the flow swaps the axes of row length and thickness, so the rows must be rebuilt,
    // which rebuildLayout does.
    m_isInlineVertical = vertical;
    m_store->addToLayoutDirtyList(this);
}

void CViewArea::setNewInlineRow(bool newRow) {
    // breakInlineRows honours the flag even on a hidden inline child: with A, hidden B (flag set)
    // and C, the new row starts at C.
    m_isNewInlineRow = newRow;
    addParentToLayoutDirtyList();
}

void CViewArea::setPlacement(int32_t placement) {
    // An area without a parent ignores the call altogether; the value is not kept for later.
    if (!m_parent) return;
    m_placement = placement;
    if (placement >= placementScrollerH && placement <= placementScrollerP) {
        m_isInScroller = true;
        if (!m_parent->m_isScrollable) {
            // The log shows the rejected value; the child then joins the parent's inline flow
            // instead.
            logLine("Invalid placement %i, parent view does not support scrolling", int(placement));
            m_placement = placementInline;
        }
    }
    m_store->addToLayoutDirtyList(m_parent);
}

void CViewArea::setMatchArea(CViewArea* area) {
    // Variable indices mean something only within one store, and placeOverlayChildren builds
    // formulas from the match area's indices. An area of another store therefore counts as none.
    if (area && area->m_store != m_store) area = nullptr;
    // The old area is released before the new one is counted, so setting the same area again
    // leaves its count unchanged.
    if (m_matchArea) --m_matchArea->m_matchFollowerCount;
    m_matchArea = area;
    if (area) ++area->m_matchFollowerCount;
}

// How the area's own rectangles are made.

void CViewArea::setSpread(float& spread, double value) {
    // A spread is a plain member and not a store variable, so no formula propagates from it and
    // the area has to be queued by hand.
    spread = float(value);
    m_store->addToApplyList(this);
}

void CViewArea::setSpreadBottom(double spread) {
    setSpread(m_spreadBottom, spread);
}
void CViewArea::setSpreadLeft(double spread) {
    setSpread(m_spreadLeft, spread);
}
void CViewArea::setSpreadRight(double spread) {
    setSpread(m_spreadRight, spread);
}
void CViewArea::setSpreadTop(double spread) {
    setSpread(m_spreadTop, spread);
}

void CViewArea::setUnclipLevel(int32_t level) {
    m_unclipLevel = level;
    m_isChanged = true;
    m_store->addToApplyList(this);
}

void CViewArea::setMinRatioX(double ratio) {
    // The ratio is a divisor in initContentFormulas, so the minimum itself is kept at 1e-4 or
    // above. After setMinRatioX(0), setRatioX(0) stores 1e-4 and not 0.
    const double r = clampRatio(ratio);
    m_minRatioX = r > 1e-4 ? r : 1e-4;
}

void CViewArea::setMinRatioY(double ratio) {
    const double r = clampRatio(ratio);
    m_minRatioY = r > 1e-4 ? r : 1e-4;
}

// Constants.

void CViewArea::setVar(int var, double value) {
    m_store->setConstant(m_vars[var], value);
}

void CViewArea::setScrollableVar(int var, double value) {
    // On an area that does not scroll the value is dropped silently; its content formulas and size
    // rules leave these variables out under the same flag.
    if (m_isScrollable) setVar(var, value);
}

void CViewArea::setCompactWidth(double width) {
    // With the flag still set, the next rebuildLayout would call buildCompactSize and replace this
    // number with one derived from the children.
    m_isAutoCompactWidth = false;
    setVar(varCompactWidth, atLeastZero(width));
}

void CViewArea::setCompactHeight(double height) {
    m_isAutoCompactHeight = false;
    setVar(varCompactHeight, atLeastZero(height));
}

void CViewArea::setInnerBorderBottom(double border) {
    setVar(varInnerBottom, border);
}
void CViewArea::setInnerBorderLeft(double border) {
    setVar(varInnerLeft, border);
}
void CViewArea::setInnerBorderRight(double border) {
    setVar(varInnerRight, border);
}
void CViewArea::setInnerBorderTop(double border) {
    setVar(varInnerTop, border);
}
void CViewArea::setOuterBorderBottom(double border) {
    setVar(varOuterBottom, border);
}
void CViewArea::setOuterBorderLeft(double border) {
    setVar(varOuterLeft, border);
}
void CViewArea::setOuterBorderRight(double border) {
    setVar(varOuterRight, border);
}
void CViewArea::setOuterBorderTop(double border) {
    setVar(varOuterTop, border);
}
void CViewArea::setMinWidth(double width) {
    setVar(varMinWidth, atLeastZero(width));
}
void CViewArea::setMinHeight(double height) {
    setVar(varMinHeight, atLeastZero(height));
}
void CViewArea::setMaxWidth(double width) {
    setVar(varMaxWidth, atLeastZero(width));
}
void CViewArea::setMaxHeight(double height) {
    setVar(varMaxHeight, atLeastZero(height));
}
void CViewArea::setScrollerWidth(double width) {
    setScrollableVar(varScrollerWidth, width);
}
void CViewArea::setScrollerHeight(double height) {
    setScrollableVar(varScrollerHeight, height);
}
void CViewArea::setOffsetX(double offset) {
    setScrollableVar(varOffsetX, offset);
}
void CViewArea::setOffsetY(double offset) {
    setScrollableVar(varOffsetY, offset);
}

void CViewArea::setRatioX(double ratio) {
    // The value is limited to 0 to 1 first and then raised to the minimum: with a minimum of 0.1,
    // 0.05 becomes 0.1 and 3 becomes 1.
    const double r = clampRatio(ratio);
    setScrollableVar(varRatioX, r > m_minRatioX ? r : m_minRatioX);
}

void CViewArea::setRatioY(double ratio) {
    const double r = clampRatio(ratio);
    setScrollableVar(varRatioY, r > m_minRatioY ? r : m_minRatioY);
}

// Size rules. Each builds its formula afresh; the store unlinks the old one and evaluates the new.

void CViewArea::pushRatio(CLayoutFormula& formula, const Axis& axis, double ratio) {
    // The share includes the outer borders: 400 available, ratio 0.5 and borders of 10 on both
    // sides give 400 * 0.5 - 10 - 10 = 180.
    formula.pushVariable(m_vars[axis.avail]);
    formula.pushConstant(*m_store, clampRatio(ratio));
    formula.append(opMultiply);
    formula.pushVariable(m_vars[axis.outerBefore]);
    formula.append(opSubtract);
    formula.pushVariable(m_vars[axis.outerAfter]);
    formula.append(opSubtract);
}

bool CViewArea::pushBalanced(CLayoutFormula& formula, const Axis& axis) {
    // False means nothing was pushed, so the caller has to supply a value before appending
    // operators that need one.
    if (!m_parent) return false;
    // The available size shared among the parent's placed children, or whole while it has none.
    formula.pushVariable(m_vars[axis.avail]);
    // The count comes from rebuildLayout and covers visible inline, full and docked children
    // alike. With 300 available, 3 children and borders of 5, each gets 300 / 3 - 5 - 5 = 90. The
    // second push of the available size is the fallback for a count of 0.
    formula.pushVariable(m_parent->m_vars[varChildCount]);
    formula.pushVariable(m_vars[axis.avail]);
    formula.append(opDivideGuarded);
    formula.pushVariable(m_vars[axis.outerBefore]);
    formula.append(opSubtract);
    formula.pushVariable(m_vars[axis.outerAfter]);
    formula.append(opSubtract);
    return true;
}

void CViewArea::pushCompact(CLayoutFormula& formula, const Axis& axis) {
    formula.pushVariable(m_vars[axis.compact]);
    formula.pushVariable(m_vars[axis.innerBefore]);
    formula.append(opAdd);
    formula.pushVariable(m_vars[axis.innerAfter]);
    formula.append(opAdd);
    // initContentFormulas takes the scroller and inner borders off again. Content of 100, borders
    // of 5 and a scroller of 12 make a size of 122, which at ratio 1 leaves 100 for the content.
    if (m_isScrollable) {
        formula.pushVariable(m_vars[axis.scroller]);
        formula.append(opAdd);
    }
}

// Expects the value to be limited on top of the formula. The limits go in as variables, not
// numbers, so changing one later re-evaluates the size without installing it again.
void CViewArea::pushClamp(CLayoutFormula& formula, const Axis& axis) {
    formula.pushVariable(m_vars[axis.min]);
    formula.pushVariable(m_vars[axis.max]);
    formula.append(opClamp);
}

// The variable must belong to the given axis, since the available size and outer borders are taken
// from that axis.
void CViewArea::setLimitRatio(int var, int axis, double ratio) {
    CLayoutFormula formula;
    pushRatio(formula, kAxes[axis], ratio);
    m_store->setFormula(m_vars[var], formula);
}

void CViewArea::setMinBalanced(int axis) {
    CLayoutFormula formula;
    pushBalanced(formula, kAxes[axis]);
    m_store->setFormula(m_vars[kAxes[axis].min], formula);
}

void CViewArea::setMinCompact(int axis) {
    CLayoutFormula formula;
    pushCompact(formula, kAxes[axis]);
    m_store->setFormula(m_vars[kAxes[axis].min], formula);
}

// The kind is recorded beside the formula because the layout pass reads it: placeDockedChildren
// groups siblings of equal kinds, and buildCompactSize leaves balanced and ratio sizes out of its
// maximum across the axis.
void CViewArea::installSize(int axis, const CLayoutFormula& formula, SizeKind kind) {
    m_store->setFormula(m_vars[kAxes[axis].size], formula);
    (axis == 0 ? m_widthKind : m_heightKind) = kind;
}

void CViewArea::setSizeBalanced(int axis) {
    CLayoutFormula formula;
    // Without a parent there is no child count to divide by; the 0 leaves the minimum to decide
    // the size.
    if (!pushBalanced(formula, kAxes[axis])) formula.pushConstant(*m_store, 0.0);
    pushClamp(formula, kAxes[axis]);
    // Rounding comes after the limits, so a fractional limit also ends up as whole pixels.
    formula.append(opRound);
    installSize(axis, formula, sizeBalanced);
}

void CViewArea::setSizeCompact(int axis) {
    CLayoutFormula formula;
    pushCompact(formula, kAxes[axis]);
    pushClamp(formula, kAxes[axis]);
    formula.append(opRound);
    installSize(axis, formula, sizeCompact);
}

// Takes the larger of the parent's content size and this area's own room. With parent content of
// 500 and borders of 10, 300 available gives 500, while 800 gives 780. The parent's compact
// formula must not read this size in turn, or the two would depend on each other; buildCompactSize
// uses the child's own content size instead.
void CViewArea::setSizeFullCompact(int axis) {
    const Axis& a = kAxes[axis];
    CLayoutFormula formula;
    // The parent's content size; the root has no parent and takes 0.
    if (m_parent)
        formula.pushVariable(m_parent->m_vars[a.compact]);
    else
        formula.pushConstant(*m_store, 0.0);
    // The parent's content size stays beneath on the stack while the borders come off the
    // available size; opMax then compares the two.
    formula.pushVariable(m_vars[a.avail]);
    formula.pushVariable(m_vars[a.outerBefore]);
    formula.append(opSubtract);
    formula.pushVariable(m_vars[a.outerAfter]);
    formula.append(opSubtract);
    formula.append(opMax);
    if (m_isScrollable) {
        formula.pushVariable(m_vars[a.scroller]);
        formula.append(opAdd);
    }
    pushClamp(formula, a);
    formula.append(opRound);
    installSize(axis, formula, sizeFullCompact);
}

void CViewArea::setSizePixels(int axis, double pixels) {
    CLayoutFormula formula;
    // The number is still subject to the limits: 50 pixels with a minimum of 80 gives 80.
    formula.pushConstant(*m_store, atLeastZero(pixels));
    pushClamp(formula, kAxes[axis]);
    formula.append(opRound);
    installSize(axis, formula, sizePixels);
}

// The result is not rounded, unlike the other size rules: half of 333 without borders stays 166.5.
void CViewArea::setSizeRatio(int axis, double ratio) {
    CLayoutFormula formula;
    pushRatio(formula, kAxes[axis], ratio);
    pushClamp(formula, kAxes[axis]);
    installSize(axis, formula, sizeRatio);
}

// The limit follows the available width: at 0.25 of 800 without borders it is 200, so a
// setWidth(300) yields 200.
void CViewArea::setMaxWidthRatio(double ratio) {
    setLimitRatio(varMaxWidth, 0, ratio);
}
void CViewArea::setMaxHeightRatio(double ratio) {
    setLimitRatio(varMaxHeight, 1, ratio);
}
void CViewArea::setMinWidthRatio(double ratio) {
    setLimitRatio(varMinWidth, 0, ratio);
}
void CViewArea::setMinHeightRatio(double ratio) {
    setLimitRatio(varMinHeight, 1, ratio);
}
void CViewArea::setMinWidthBalanced() {
    setMinBalanced(0);
}
void CViewArea::setMinHeightBalanced() {
    setMinBalanced(1);
}
void CViewArea::setMinWidthCompact() {
    setMinCompact(0);
}
void CViewArea::setMinHeightCompact() {
    setMinCompact(1);
}
void CViewArea::setWidthBalanced() {
    setSizeBalanced(0);
}
void CViewArea::setHeightBalanced() {
    setSizeBalanced(1);
}
// The content width is either the formula buildCompactSize derives from the children or the number
// given to setCompactWidth.
void CViewArea::setWidthCompact() {
    setSizeCompact(0);
}
void CViewArea::setHeightCompact() {
    setSizeCompact(1);
}
void CViewArea::setWidthFullCompact() {
    setSizeFullCompact(0);
}
void CViewArea::setHeightFullCompact() {
    setSizeFullCompact(1);
}
void CViewArea::setWidth(double pixels) {
    setSizePixels(0, pixels);
}
void CViewArea::setHeight(double pixels) {
    setSizePixels(1, pixels);
}
// Ratios above 1 count as 1, which fills the available width less the outer borders.
void CViewArea::setWidthRatio(double ratio) {
    setSizeRatio(0, ratio);
}
void CViewArea::setHeightRatio(double ratio) {
    setSizeRatio(1, ratio);
}

} // namespace tml
