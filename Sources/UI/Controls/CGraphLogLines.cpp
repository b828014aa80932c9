/*
 * Works out where the lines of a frequency and gain grid lie and keeps a cell for each one. There
 * are two stages with a dirty flag each: computeLines gets positions as fractions, from a ruler if
 * it resolves and else from the range, and placeCells turns them into one-pixel rectangles. A
 * layout change repeats only the second stage, because the fractions computed from a range do not
 * depend on the view's size. isPaintable brings both up to date, and paint then fills the cells in
 * paintedCells.
 */
#include "UI/Controls/CGraphLogLines.h"

#include "Core/ObjectClass.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"

#include <cmath>

namespace tml {

namespace {

constexpr double kLinesTolerance = 0x1p-52;

} // namespace

void CGraphLogLines::describe(CClassBinder<CGraphLogLines>& binder) {
    TML_BIND_EVENT(binder, "lines-update", onLinesUpdate);
}

CGraphLogLines::~CGraphLogLines() {
    frequencyRange.reset();
    gainRange.reset();
    frequencyRuler.reset();
    gainRuler.reset();
}

CErrorList* CGraphLogLines::init() {
    TML_CHECK_OWNER(CView::init(), fullName());
    gainStep = getAttrReal(CString("gain-step"));
    cellsDirty = true;
    linesDirty = true;
    colorSlots->setColorName(0, getAttrString(CString("line-color")));
    return nullptr;
}

CErrorList* CGraphLogLines::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    // One event serves ranges and rulers alike, since computeLines redoes both axes whichever of
    // them changed.
    const CString update("lines-update");
    frequencyRange.init(this, CString(), CString(), nullptr, CString("min-max-freq"));
    frequencyRange.listen(CString("min-max-update"), update);
    gainRange.init(this, CString(), CString(), nullptr, CString("min-max-gain"));
    gainRange.listen(CString("min-max-update"), update);
    frequencyRuler.init(this, CString(), CString(), nullptr, CString("ruler-freq"));
    frequencyRuler.listen(CString("hairlines-update"), update);
    gainRuler.init(this, CString(), CString(), nullptr, CString("ruler-gain"));
    gainRuler.listen(CString("hairlines-update"), update);
    return nullptr;
}

CErrorList* CGraphLogLines::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CView::handleViewAreaUpdate(total, clip), fullName());
    cellsDirty = true;
    return nullptr;
}

CErrorList* CGraphLogLines::onLinesUpdate() {
    linesDirty = true;
    requestRedraw();
    return nullptr;
}

double CGraphLogLines::fractionOf(const CMinMax& range, double value) {
    double fraction;
    // On a log axis from 20 to 20000, 200 gives ln 10 / ln 1000 = 1/3. A minimum of 0 has no
    // logarithm, so there every value goes to the left edge. The result is not limited to 0..1: 10
    // on the same axis gives about -0.1.
    if (range.isLog)
        fraction = std::fabs(range.min) <= kLinesTolerance
                       ? 0.0
                       : (std::log(value) - std::log(range.min)) / std::log(range.max / range.min);
    else
        fraction = (value - range.min) / (range.max - range.min);
    // A negative base with a fractional exponent would give NaN, so values below the range land on
    // the left edge here.
    if (std::fabs(range.scalePower - 1.0) > kLinesTolerance)
        fraction = fraction < 0.0 ? 0.0 : std::pow(fraction, range.scalePower);
    return fraction;
}

void CGraphLogLines::computeLines() {
    frequencyLines.clear();
    gainLines.clear();
    if (CRuler* ruler = frequencyRuler.resolve()) {
        ruler->getHairlinePositions(frequencyLines);
    } else if (CMinMax* range = frequencyRange.resolve()) {
        frequencyLines.add(0.0);
        frequencyLines.add(1.0);
        // Tries 1 to 9 times each decade from 1 to 10000, that is 1 to 90000, whatever the range
        // is. Positions outside 0..1 stay in the list.
        for (double decade = 1.0; decade <= 10000.0; decade *= 10.0)
            for (int j = 1; j <= 9; ++j) {
                const double fraction = fractionOf(*range, j * decade);
                // The edges are there already; a position that is no number lies nowhere.
                if (!std::isfinite(fraction) || std::fabs(fraction) <= kLinesTolerance ||
                    std::fabs(fraction - 1.0) <= kLinesTolerance)
                    continue;
                frequencyLines.add(fraction);
            }
    }
    if (CRuler* ruler = gainRuler.resolve()) {
        ruler->getHairlinePositions(gainLines);
    } else if (CMinMax* range = gainRange.resolve(); range && std::fabs(gainStep) > kLinesTolerance) {
        // The count is rounded and the range then divided evenly: 50 dB with a step of 12 gives 4
        // steps, so 5 lines that are 12.5 dB apart.
        const double steps = roundHalfAway((range->max - range->min) / gainStep);
        // A range narrower than half a step gives the top line alone.
        if (steps == 0.0) {
            gainLines.add(0.0);
        } else if (steps > 0.0 && steps <= 4096.0) {
            // Here steps is a whole number from 1 to 4096, so the cast is exact and n is not 0. A
            // negative, larger or NaN count leaves the gain axis without lines.
            const int32_t n = int32_t(steps);
            for (int32_t i = 0; i <= n; ++i) gainLines.add(double(i) / n);
        }
    }
    // The cells still sit at the old fractions; isPaintable tests this flag next and places them
    // in the same query.
    cellsDirty = true;
}

void CGraphLogLines::placeCells() {
    // lineCells only grows, while this list is made anew. With 30 cells from before and 25 lines
    // now, the last 5 cells are kept but not painted.
    paintedCells.clear();
    const int32_t F = frequencyLines.count();
    const int32_t G = gainLines.count();
    while (lineCells.count() < F + G) lineCells.add(addCell());
    const CRect total = viewArea ? viewArea->totalRect() : CRect();
    const double W = total.width;
    const double H = total.height;
    for (int32_t k = 0; k < F; ++k) {
        const double f = frequencyLines[k];
        // Scaling by W - 1 keeps a line one pixel wide inside the view: at width 400 the fraction
        // 1 gives x = 399.
        const double x = std::fabs(f - 1.0) <= kLinesTolerance ? W - 1.0 : (W - 1.0) * f;
        setCellRect(lineCells[k], CRect{x, 0.0, 1.0, H});
        paintedCells.add(lineCells[k]);
    }
    for (int32_t k = 0; k < G; ++k) {
        const double g = gainLines[k];
        const double y = std::fabs(g) <= kLinesTolerance ? 0.0 : (H - 1.0) * g;
        // Gain lines use the cells after the F frequency lines, so a change in F shifts which cell
        // a gain line gets; both groups are therefore placed together.
        setCellRect(lineCells[F + k], CRect{0.0, y, W, 1.0});
        paintedCells.add(lineCells[F + k]);
    }
}

bool CGraphLogLines::isPaintable(int32_t) {
    if (linesDirty) {
        linesDirty = false;
        computeLines();
    }
    if (cellsDirty) {
        cellsDirty = false;
        placeCells();
    }
    return paintedCells.count() > 0;
}

void CGraphLogLines::paint() {
    const CColor* color = colorSlots->getColor(0);
    for (int i = 0; i < paintedCells.count(); ++i) fillCell(paintedCells[i], color, 255);
}

} // namespace tml
