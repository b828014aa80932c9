#pragma once
// The grid under a frequency graph (class tag "ui:graph-log-lines"): vertical lines at the
// frequencies 1 to 9 x 10^k of the range "min-max-freq" (and at both edges), horizontal lines every
// "gain-step" of the range "min-max-gain", from the top; or, for a kind whose ruler "ruler-freq" /
// "ruler-gain" names a ruler, that ruler's hairlines. Each line is a one-pixel cell filled with
// colour entry 0 ("line-color").
//
// Line positions are recomputed after a range, ruler or hairline change ("lines-update"), the cells
// after that or a layout change; cells are reused, never deleted. User-interface thread only.
#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "UI/CMinMax.h"
#include "UI/CRuler.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CGraphLogLines : public CView {
    TML_OBJECT_CLASS(CGraphLogLines)

public:
    static void describe(CClassBinder<CGraphLogLines>& binder);

    CGraphLogLines() = default;
    ~CGraphLogLines() override;

    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* initChilds() override;
    // The view's hand-over; then the cells are placed again at the next paint query.
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;
    void paint() override;
    // Recomputes what is dirty; true when a line is to be drawn.
    bool isPaintable(int32_t pass) override;
    [[nodiscard]] virtual CErrorList* onLinesUpdate();

    // Position 0..1 of a frequency of the range (shared with the sample-rate marker).
    static double fractionOf(const CMinMax& range, double value);

    // Indices of the cells made for lines.
    CArray<int32_t, 8> lineCells;
    double gainStep = 0.0;
    // The cells paint fills, in order: frequency lines, then gain lines.
    CArray<int32_t, 8> paintedCells;
    // Fractions of the width (frequency) and of the height from the top (gain).
    CArray<double> frequencyLines;
    CArray<double> gainLines;
    CTarget<CMinMax*> frequencyRange;
    CTarget<CMinMax*> gainRange;
    CTarget<CRuler*> frequencyRuler;
    CTarget<CRuler*> gainRuler;
    bool cellsDirty = false;
    bool linesDirty = false;

private:
    void computeLines();
    void placeCells();
};

} // namespace tml
