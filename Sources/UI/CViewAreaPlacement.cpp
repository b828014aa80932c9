// How the layout pass places the children of an area: the content box, the docked and full
// children, the rows of inline children, the children placed on top of the content, and the
// natural content size. Every formula is installed with CLayoutExprStore::setFormula, which
// evaluates it at once; the values then follow their sources by the store's propagation.
//
// The content box is held as four formulas, not variables: each child's cell gets a copy of their
// codes, and after each docked child (or row of inline children) they are expressed anew in terms
// of that child's cell variables, so a size change of one child re-evaluates only what lies after
// it.
#include "Core/Application.h"
#include "UI/CViewArea.h"

namespace tml {

namespace {

bool isFlowPlacement(int32_t placement) {
    return placement >= CViewArea::placementInline && placement <= CViewArea::placementRight;
}
bool isDockedOrFull(int32_t placement) {
    return placement >= CViewArea::placementFull && placement <= CViewArea::placementRight;
}
bool isOnTop(int32_t placement) {
    return placement >= CViewArea::placementOverlay && placement <= CViewArea::placementScrollerP;
}

// A formula of one variable.
CLayoutFormula variable(int index) {
    CLayoutFormula formula;
    formula.pushVariable(index);
    return formula;
}

} // namespace

CViewArea::DockPosition CViewArea::dockPositionOf(int32_t alignment) {
    return alignment < 0 ? dockStart : alignment == 0 ? dockCenter : dockEnd;
}

void CViewArea::rebuildLayout() {
    releaseInlineRows();
    breakInlineRows();
    if (m_isAutoCompactWidth) buildCompactSize(0);
    if (m_isAutoCompactHeight) buildCompactSize(1);
    int flowChildren = 0;
    for (const CViewArea* child : m_children)
        if (child->m_isEffectivelyVisible && isFlowPlacement(child->m_placement)) ++flowChildren;
    m_store->setConstant(m_vars[varChildCount], flowChildren);
    initContentFormulas(true);
    resetChildPlacement();
    placeDockedChildren();
    placeInlineChildren();
    initContentFormulas(false);
    placeOverlayChildren();
}

void CViewArea::releaseInlineRows() {
    for (const CViewAreaInlineRow& row : m_inlineRows) {
        m_store->freeVar(row.lengthVar);
        m_store->freeVar(row.thicknessVar);
    }
    m_inlineRows.clear();
}

void CViewArea::breakInlineRows() {
    bool newRow = true;
    int first = -1;
    int last = -1;
    for (int i = 0; i < m_children.count(); ++i) {
        const CViewArea* child = m_children[i];
        if (child->m_placement != placementInline) continue;
        if (child->m_isNewInlineRow) newRow = true;
        if (!child->m_isEffectivelyVisible) continue;
        if (newRow) {
            newRow = false;
            if (first >= 0) buildInlineRow(first, last);
            first = i;
        }
        last = i;
    }
    if (first >= 0) buildInlineRow(first, last);
}

void CViewArea::pushOuterSize(CLayoutFormula& formula, int axis) const {
    const Axis& a = kAxes[axis];
    formula.pushVariable(m_vars[a.size]);
    formula.pushVariable(m_vars[a.outerBefore]);
    formula.append(opAdd);
    formula.pushVariable(m_vars[a.outerAfter]);
    formula.append(opAdd);
}

void CViewArea::buildInlineRow(int first, int last) {
    const int along = m_isInlineVertical ? 1 : 0;
    const Axis& a = kAxes[along];
    CLayoutFormula length;
    CLayoutFormula thickness;
    int count = 0;
    for (int i = first; i <= last; ++i) {
        const CViewArea* child = m_children[i];
        if (!child->m_isEffectivelyVisible || child->m_placement != placementInline) continue;
        // One running sum of every size and outer border along the row.
        length.pushVariable(child->m_vars[a.size]);
        if (count > 0) length.append(opAdd);
        length.pushVariable(child->m_vars[a.outerBefore]);
        length.append(opAdd);
        length.pushVariable(child->m_vars[a.outerAfter]);
        length.append(opAdd);
        child->pushOuterSize(thickness, 1 - along);
        ++count;
    }
    thickness.pushConstant(*m_store, count);
    thickness.append(opMaxOfN);

    CViewAreaInlineRow row;
    row.first = first;
    row.last = last;
    float* lengthValue;
    float* thicknessValue;
    row.lengthVar = m_store->allocVar(this, lengthValue);
    row.thicknessVar = m_store->allocVar(this, thicknessValue);
    row.lengthValue = lengthValue;
    row.thicknessValue = thicknessValue;
    m_inlineRows.add(row);
    m_store->setFormula(row.lengthVar, length);
    m_store->setFormula(row.thicknessVar, thickness);
}

bool CViewArea::pushLongestInlineRow(CLayoutFormula& formula) const {
    formula.clear();
    if (m_inlineRows.isEmpty()) return false;
    for (const CViewAreaInlineRow& row : m_inlineRows) formula.pushVariable(row.lengthVar);
    formula.pushConstant(*m_store, m_inlineRows.count());
    formula.append(opMaxOfN);
    return true;
}

bool CViewArea::pushInlineRowsThickness(CLayoutFormula& formula) const {
    formula.clear();
    for (int i = 0; i < m_inlineRows.count(); ++i) {
        formula.pushVariable(m_inlineRows[i].thicknessVar);
        if (i > 0) formula.append(opAdd);
    }
    return !m_inlineRows.isEmpty();
}

void CViewArea::buildCompactSize(int axis) {
    const Axis& a = kAxes[axis];
    if (m_children.isEmpty()) {
        m_store->setConstant(m_vars[a.compact], 0.0);
        return;
    }
    // Side by side along this axis things add up; stacked across it they compete for the maximum.
    // The inline extent: the longest row along the flow, or all rows' thicknesses across it.
    CLayoutFormula formula;
    const bool alongFlow = (axis == 1) == m_isInlineVertical;
    const bool hasRows = alongFlow ? pushLongestInlineRow(formula) : pushInlineRowsThickness(formula);
    if (!hasRows) formula.pushConstant(*m_store, 0.0);
    // Without rows the last docked child also counts side by side, whichever side it docks to.
    const CViewArea* lastDocked = nullptr;
    if (!hasRows)
        for (const CViewArea* child : m_children)
            if (child->m_isEffectivelyVisible && isDockedOrFull(child->m_placement)) lastDocked = child;

    const int32_t beforeSide = axis == 0 ? placementLeft : placementTop;
    const int32_t afterSide = axis == 0 ? placementRight : placementBottom;
    const int32_t beforeAcross = axis == 0 ? placementTop : placementLeft;
    const int32_t afterAcross = axis == 0 ? placementBottom : placementRight;
    // A full-compact child contributes its own content size, since its size follows this one.
    auto pushOuterNaturalSize = [&](const CViewArea* child) {
        if ((axis == 0 ? child->m_widthKind : child->m_heightKind) == sizeFullCompact) {
            formula.pushVariable(child->m_vars[a.compact]);
            formula.pushVariable(child->m_vars[a.innerBefore]);
            formula.append(opAdd);
            formula.pushVariable(child->m_vars[a.innerAfter]);
            formula.append(opAdd);
        } else {
            formula.pushVariable(child->m_vars[a.size]);
        }
    };
    for (const CViewArea* child : m_children) {
        if (!child->m_isEffectivelyVisible) continue;
        const int32_t p = child->m_placement;
        if (p != placementFull && p != beforeSide && p != afterSide && child != lastDocked) continue;
        pushOuterNaturalSize(child);
        formula.append(opAdd);
        formula.pushVariable(child->m_vars[a.outerBefore]);
        formula.append(opAdd);
        formula.pushVariable(child->m_vars[a.outerAfter]);
        formula.append(opAdd);
    }
    int values = 1;
    for (const CViewArea* child : m_children) {
        if (!child->m_isEffectivelyVisible) continue;
        if (child->m_placement != beforeAcross && child->m_placement != afterAcross) continue;
        // A share of the available size says nothing about the content.
        const int32_t kind = axis == 0 ? child->m_widthKind : child->m_heightKind;
        if (kind == sizeBalanced || kind == sizeRatio) continue;
        pushOuterNaturalSize(child);
        formula.pushVariable(child->m_vars[a.outerBefore]);
        formula.append(opAdd);
        formula.pushVariable(child->m_vars[a.outerAfter]);
        formula.append(opAdd);
        ++values;
    }
    formula.pushConstant(*m_store, values);
    formula.append(opMaxOfN);
    m_store->setFormula(m_vars[a.compact], formula);
}

void CViewArea::initContentFormulas(bool withInnerBorders) {
    // UI scales away from 1 make fractional positions visible as blur: the content box then starts
    // on whole pixels.
    const bool roundStart = uiScale < 0.9 || uiScale > 1.1;
    for (int axis = 0; axis < 2; ++axis) {
        const Axis& a = kAxes[axis];
        CLayoutFormula& start = axis == 0 ? m_contentLeftFormula : m_contentTopFormula;
        CLayoutFormula& size = axis == 0 ? m_contentWidthFormula : m_contentHeightFormula;
        start.clear();
        size.clear();
        start.pushVariable(m_vars[a.position]);
        size.pushVariable(m_vars[a.size]);
        if (m_isScrollable) {
            // The whole scrolled content: the area less its scroller is the visible fraction
            // (ratio) of it, and the offset the fraction scrolled away.
            size.pushVariable(m_vars[a.scroller]);
            size.append(opSubtract);
            start.pushVariable(m_vars[a.offset]);
            start.appendFormula(size);
            start.append(opMultiply);
            start.pushVariable(m_vars[a.ratio]);
            start.append(opDivide);
            start.append(opSubtract);
            size.pushVariable(m_vars[a.ratio]);
            size.append(opDivide);
        }
        if (withInnerBorders) {
            start.pushVariable(m_vars[a.innerBefore]);
            start.append(opAdd);
            size.pushVariable(m_vars[a.innerBefore]);
            size.append(opSubtract);
            size.pushVariable(m_vars[a.innerAfter]);
            size.append(opSubtract);
        }
        if (roundStart) start.append(opRound);
    }
}

void CViewArea::resetChildPlacement() {
    static constexpr Var kPlacementVars[] = {varX,         varY,          varCellX,      varCellY,
                                             varCellWidth, varCellHeight, varAvailWidth, varAvailHeight};
    for (CViewArea* child : m_children) {
        for (Var var : kPlacementVars) m_store->clearFormula(child->m_vars[var]);
        m_store->addToApplyList(child);
    }
}

void CViewArea::installCell(const CLayoutFormula& x, const CLayoutFormula& y, const CLayoutFormula& width,
                            const CLayoutFormula& height, const CLayoutFormula& availWidth,
                            const CLayoutFormula& availHeight) {
    m_store->setFormula(m_vars[varCellX], x);
    m_store->setFormula(m_vars[varCellY], y);
    m_store->setFormula(m_vars[varCellWidth], width);
    m_store->setFormula(m_vars[varCellHeight], height);
    m_store->setFormula(m_vars[varAvailWidth], availWidth);
    m_store->setFormula(m_vars[varAvailHeight], availHeight);
}

void CViewArea::installDockedPosition(int axis, DockPosition position) {
    const Axis& a = kAxes[axis];
    CLayoutFormula formula;
    formula.pushVariable(m_vars[a.cell]);
    formula.pushVariable(m_vars[a.outerBefore]);
    formula.append(opAdd);
    if (position != dockStart) {
        // The free room of the cell; the outer size is taken as a whole.
        formula.pushVariable(m_vars[a.cellSize]);
        pushOuterSize(formula, axis);
        if (position == dockEndRounded) formula.append(opRound);
        formula.append(opSubtract);
        if (position == dockCenter) formula.append(opHalve);
        formula.append(opAdd);
    }
    formula.append(opRound);
    m_store->setFormula(m_vars[a.position], formula);
}

void CViewArea::placeDockedChildren() {
    // The available size handed to docked children. Consecutive docked children of the same
    // orientation and size kinds all use what the first of them was given; that way three
    // balanced children, say, divide one width between them.
    CLayoutFormula refWidth(m_contentWidthFormula);
    CLayoutFormula refHeight(m_contentHeightFormula);
    int lastOrientation = -1;
    int32_t lastWidthKind = -1;
    int32_t lastHeightKind = -1;
    for (CViewArea* child : m_children) {
        const int32_t p = child->m_placement;
        if (!child->m_isEffectivelyVisible || !isDockedOrFull(p)) continue;
        if (p == placementFull) {
            refWidth = m_contentWidthFormula;
            refHeight = m_contentHeightFormula;
        } else {
            const int orientation = p == placementTop || p == placementBottom ? 0 : 1;
            if (orientation != lastOrientation || child->m_widthKind != lastWidthKind ||
                child->m_heightKind != lastHeightKind) {
                refWidth = m_contentWidthFormula;
                refHeight = m_contentHeightFormula;
                lastOrientation = orientation;
                lastWidthKind = child->m_widthKind;
                lastHeightKind = child->m_heightKind;
            }
        }
        child->installCell(m_contentLeftFormula, m_contentTopFormula, m_contentWidthFormula,
                           m_contentHeightFormula, refWidth, refHeight);

        // The content box moves on: a docked child takes its outer size off one side, a full
        // child leaves it as it was, so that later siblings share its cell.
        const int* cv = child->m_vars;
        m_contentLeftFormula = variable(cv[varCellX]);
        if (p == placementLeft) {
            child->pushOuterSize(m_contentLeftFormula, 0);
            m_contentLeftFormula.append(opAdd);
        }
        m_contentTopFormula = variable(cv[varCellY]);
        if (p == placementTop) {
            child->pushOuterSize(m_contentTopFormula, 1);
            m_contentTopFormula.append(opAdd);
        }
        m_contentWidthFormula = variable(cv[varCellWidth]);
        if (p == placementLeft || p == placementRight) {
            child->pushOuterSize(m_contentWidthFormula, 0);
            m_contentWidthFormula.append(opSubtract);
        }
        m_contentHeightFormula = variable(cv[varCellHeight]);
        if (p == placementTop || p == placementBottom) {
            child->pushOuterSize(m_contentHeightFormula, 1);
            m_contentHeightFormula.append(opSubtract);
        }

        // A child docked to a side keeps to it whatever its alignment in that axis.
        DockPosition x = dockPositionOf(child->m_alignmentH);
        DockPosition y = dockPositionOf(child->m_alignmentV);
        if (p == placementTop) y = dockStart;
        if (p == placementBottom) y = dockEndRounded;
        if (p == placementLeft) x = dockStart;
        if (p == placementRight) x = dockEndRounded;
        child->installDockedPosition(0, x);
        child->installDockedPosition(1, y);
    }
}

void CViewArea::alignInlineRows() {
    // The block of rows keeps to one end of the content box across the flow.
    const int32_t alignment = m_isInlineVertical ? m_inlineAlignmentH : m_inlineAlignmentV;
    if (alignment < 0) return;
    CLayoutFormula space(m_isInlineVertical ? m_contentWidthFormula : m_contentHeightFormula);
    for (const CViewAreaInlineRow& row : m_inlineRows) {
        space.pushVariable(row.thicknessVar);
        space.append(opSubtract);
    }
    CLayoutFormula& origin = m_isInlineVertical ? m_contentLeftFormula : m_contentTopFormula;
    origin.appendFormula(space);
    if (alignment == 0) {
        origin.append(opHalve);
        origin.append(opRound);
    }
    origin.append(opAdd);
}

void CViewArea::placeInlineChildren() {
    // Without rows nothing is placed, and the content box is built anew for the overlays anyway.
    if (m_inlineRows.isEmpty()) return;
    alignInlineRows();
    const int along = m_isInlineVertical ? 1 : 0;
    const int across = 1 - along;
    const Axis& al = kAxes[along];
    const Axis& ac = kAxes[across];
    const int32_t alignAlong = m_isInlineVertical ? m_inlineAlignmentV : m_inlineAlignmentH;
    CLayoutFormula& contentStart = m_isInlineVertical ? m_contentTopFormula : m_contentLeftFormula;
    const CLayoutFormula& contentSize = m_isInlineVertical ? m_contentHeightFormula : m_contentWidthFormula;
    CLayoutFormula& origin = m_isInlineVertical ? m_contentLeftFormula : m_contentTopFormula;
    CLayoutFormula& originSize = m_isInlineVertical ? m_contentWidthFormula : m_contentHeightFormula;
    const CLayoutFormula refWidth(m_contentWidthFormula);
    const CLayoutFormula refHeight(m_contentHeightFormula);

    for (const CViewAreaInlineRow& row : m_inlineRows) {
        // A short row keeps to one end of the content box along the flow.
        CLayoutFormula start(contentStart);
        if (alignAlong >= 0) {
            start.appendFormula(contentSize);
            start.pushVariable(row.lengthVar);
            start.append(opSubtract);
            if (alignAlong == 0) start.append(opHalve);
            start.append(opAdd);
        }
        const CViewArea* lastPlaced = nullptr;
        for (int i = row.first; i <= row.last; ++i) {
            CViewArea* child = m_children[i];
            if (!child->m_isEffectivelyVisible || child->m_placement != placementInline) continue;
            child->installCell(m_contentLeftFormula, m_contentTopFormula, m_contentWidthFormula,
                               m_contentHeightFormula, refWidth, refHeight);
            CLayoutFormula position(start);
            position.pushVariable(child->m_vars[al.outerBefore]);
            position.append(opAdd);
            position.append(opRound);
            m_store->setFormula(child->m_vars[al.position], position);

            // Across the flow a child thinner than its row keeps to its own alignment within it.
            CLayoutFormula cross(origin);
            cross.pushVariable(child->m_vars[ac.outerBefore]);
            cross.append(opAdd);
            const int32_t own = m_isInlineVertical ? child->m_alignmentH : child->m_alignmentV;
            if (own >= 0) {
                cross.pushVariable(row.thicknessVar);
                child->pushOuterSize(cross, across);
                cross.append(opSubtract);
                if (own == 0) cross.append(opHalve);
                cross.append(opAdd);
            }
            cross.append(opRound);
            m_store->setFormula(child->m_vars[ac.position], cross);

            // The next child starts after this one's outer border.
            start.clear();
            start.pushVariable(child->m_vars[al.position]);
            start.pushVariable(child->m_vars[al.size]);
            start.append(opAdd);
            start.pushVariable(child->m_vars[al.outerAfter]);
            start.append(opAdd);
            lastPlaced = child;
        }
        if (!lastPlaced) continue;
        // The content box moves past the row.
        origin = variable(lastPlaced->m_vars[ac.cell]);
        origin.pushVariable(row.thicknessVar);
        origin.append(opAdd);
        originSize = variable(lastPlaced->m_vars[ac.cellSize]);
        originSize.pushVariable(row.thicknessVar);
        originSize.append(opSubtract);
    }
}

void CViewArea::placeOverlayChildren() {
    const int* pv = m_vars;
    const int* rv = m_root->m_vars;
    for (CViewArea* child : m_children) {
        const int32_t p = child->m_placement;
        if (!child->m_isEffectivelyVisible || !isOnTop(p)) continue;
        const int* cv = child->m_vars;
        CLayoutFormula x;
        CLayoutFormula y;
        switch (p) {
        case placementOverlay:
        case placementWindowOverlay:
            // On the content box without the inner borders (scrolling with the content), or on
            // the whole window; positions are neither aligned nor rounded.
            if (p == placementOverlay) {
                child->installCell(m_contentLeftFormula, m_contentTopFormula, m_contentWidthFormula,
                                   m_contentHeightFormula, m_contentWidthFormula, m_contentHeightFormula);
            } else {
                const CLayoutFormula rootWidth = variable(rv[varWidth]);
                const CLayoutFormula rootHeight = variable(rv[varHeight]);
                child->installCell(variable(rv[varX]), variable(rv[varY]), rootWidth, rootHeight, rootWidth,
                                   rootHeight);
            }
            x = variable(cv[varCellX]);
            x.pushVariable(cv[varOuterLeft]);
            x.append(opAdd);
            y = variable(cv[varCellY]);
            y.pushVariable(cv[varOuterTop]);
            y.append(opAdd);
            break;
        case placementMatch: {
            const CLayoutFormula rootWidth = variable(rv[varWidth]);
            const CLayoutFormula rootHeight = variable(rv[varHeight]);
            child->installCell(variable(rv[varX]), variable(rv[varY]), rootWidth, rootHeight, rootWidth,
                               rootHeight);
            // Without a match area the child keeps its position.
            const CViewArea* match = child->m_matchArea;
            if (!match) continue;
            const int* mv = match->m_vars;
            x = variable(mv[varX]);
            y = variable(mv[varY]);
            m_store->setFormula(cv[varWidth], variable(mv[varWidth]));
            m_store->setFormula(cv[varHeight], variable(mv[varHeight]));
            break;
        }
        default: {
            // Scroll bars sit against the area's own box, never scrolled, borders ignored:
            // horizontal along the bottom, vertical along the right, the corner piece in the
            // bottom-right corner.
            CLayoutFormula width = variable(pv[varWidth]);
            CLayoutFormula height = variable(pv[varHeight]);
            if (p == placementScrollerH) {
                width.pushVariable(pv[varScrollerWidth]);
                width.append(opSubtract);
            }
            if (p == placementScrollerV) {
                height.pushVariable(pv[varScrollerHeight]);
                height.append(opSubtract);
            }
            child->installCell(variable(pv[varX]), variable(pv[varY]), width, height, width, height);
            x = variable(cv[varCellX]);
            if (p != placementScrollerH) {
                x.pushVariable(cv[varCellWidth]);
                x.append(opAdd);
                x.pushVariable(cv[varWidth]);
                x.append(opSubtract);
            }
            y = variable(cv[varCellY]);
            if (p != placementScrollerV) {
                y.pushVariable(cv[varCellHeight]);
                y.append(opAdd);
                y.pushVariable(cv[varHeight]);
                y.append(opSubtract);
            }
            break;
        }
        }
        m_store->setFormula(cv[varX], x);
        m_store->setFormula(cv[varY], y);
    }
}

} // namespace tml
