/*
 * Marks half the effective sample rate and half the sample rate on a frequency axis, each with a
 * vertical line one pixel wide. Rate, range and layout changes set one dirty flag, and the next
 * paint query moves both markers. Their two cells are made in init and then only moved; a marker
 * without a position gets an empty rectangle, so paint fills both without checking.
 */
#include "UI/Controls/CGraphSampleRate.h"

#include "Core/ObjectClass.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"
#include "UI/Controls/CGraphLogLines.h"

#include <cmath>

namespace tml {

void CGraphSampleRate::describe(CClassBinder<CGraphSampleRate>& binder) {
    // Both events share a handler because a new range or a new rate can move either marker.
    TML_BIND_EVENT(binder, "min-max-freq-update", onMarkerUpdate);
    TML_BIND_EVENT(binder, "sample-rate-update", onMarkerUpdate);
}

CGraphSampleRate::~CGraphSampleRate() {
    frequencyRange.reset();
    sampleRateMonitor.reset();
}

CErrorList* CGraphSampleRate::init() {
    TML_CHECK_OWNER(CView::init(), fullName());
    markersDirty = true;
    sampleRateMonitor.init(this, CString(), CString(), nullptr, CString("sample-rate-monitor"));
    sampleRateMonitor.setReportMissing(true);
    sampleRateMonitor.listen(CString("update"), CString("sample-rate-update"));
    colorSlots->setColorName(0, getAttrString(CString("sample-rate-color")));
    // isPaintable addresses the cells by position and needs exactly two, so the list is emptied
    // before they are added.
    markerCells.clear();
    markerCells.add(addCell());
    markerCells.add(addCell());
    return nullptr;
}

CErrorList* CGraphSampleRate::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    frequencyRange.init(this, CString(), CString(), nullptr, CString("min-max-freq"));
    frequencyRange.setReportMissing(true);
    frequencyRange.listen(CString("min-max-update"), CString("min-max-freq-update"));
    return nullptr;
}

CErrorList* CGraphSampleRate::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CView::handleViewAreaUpdate(total, clip), fullName());
    markersDirty = true;
    return nullptr;
}

CErrorList* CGraphSampleRate::onMarkerUpdate() {
    markersDirty = true;
    requestRedraw();
    return nullptr;
}

void CGraphSampleRate::placeMarker(int32_t cell, double rate, CMinMax* range) {
    const CRect total = viewArea ? viewArea->totalRect() : CRect();
    // Equal limits would make fractionOf divide by zero, and the rate test catches the -1.0 that
    // isPaintable passes for a missing monitor or range.
    if (range && rate > 0.0 && std::fabs(range->min - range->max) > 0x1p-52) {
        // The marker stands at half the rate: 48000 on a linear axis from 0 to 40000 gives 24000 /
        // 40000 = 0.6, so x = 300 at width 500.
        const double fraction = CGraphLogLines::fractionOf(*range, rate / 2.0);
        if (std::isfinite(fraction)) {
            setCellRect(cell, CRect{fraction * total.width, 0.0, 1.0, total.height});
            return;
        }
    }
    // Overwrites the earlier rectangle, so a marker that has lost its position does not stay on
    // screen.
    setCellRect(cell, CRect());
}

bool CGraphSampleRate::isPaintable(int32_t) {
    // The flag stays set until both cells exist.
    if (markersDirty && markerCells.count() == 2) {
        markersDirty = false;
        CSampleRateMonitor* monitor = sampleRateMonitor.resolve();
        CMinMax* range = frequencyRange.resolve();
        // Without the monitor or the range no marker is placed.
        placeMarker(markerCells[0], monitor && range ? monitor->effectiveSampleRate : -1.0, range);
        placeMarker(markerCells[1], monitor && range ? monitor->sampleRate : -1.0, range);
    }
    return true;
}

void CGraphSampleRate::paint() {
    const CColor* color = colorSlots->getColor(0);
    for (int i = 0; i < markerCells.count(); ++i) fillCell(markerCells[i], color, 255);
}

} // namespace tml
