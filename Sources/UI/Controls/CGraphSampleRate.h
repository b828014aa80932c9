#pragma once
// The half-sample-rate marks of a frequency graph (class tag "ui:graph-sample-rate"): a vertical
// one-pixel line at half the processing rate and one at half the host rate of the sample-rate
// monitor "sample-rate-monitor", placed on the frequency range "min-max-freq" and filled with
// colour entry 0 ("sample-rate-color"). A rate not known yet, or a marker outside the range, draws
// nothing. User-interface thread only.
#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "UI/CMinMax.h"
#include "UI/CSampleRateMonitor.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CGraphSampleRate : public CView {
    TML_OBJECT_CLASS(CGraphSampleRate)

public:
    static void describe(CClassBinder<CGraphSampleRate>& binder);

    CGraphSampleRate() = default;
    ~CGraphSampleRate() override;

    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* initChilds() override;
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;
    void paint() override;
    // Places the markers when dirty; always true.
    bool isPaintable(int32_t pass) override;
    // "min-max-freq-update" and "sample-rate-update".
    [[nodiscard]] virtual CErrorList* onMarkerUpdate();

    CTarget<CMinMax*> frequencyRange;
    bool markersDirty = false;
    // The processing-rate marker's cell, then the host-rate marker's.
    CArray<int32_t, 8> markerCells;
    CTarget<CSampleRateMonitor*> sampleRateMonitor;

private:
    // One marker at half the rate, or an empty cell.
    void placeMarker(int32_t cell, double rate, CMinMax* range);
};

} // namespace tml
