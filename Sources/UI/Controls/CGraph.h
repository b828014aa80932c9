#pragma once
// The response graph (class tag "ui:graph"): draws the frequency-response curves of a main filter
// response ("filter-response") and, under them, one curve of an alternative response
// ("filter-response-alt-current") and the summary of another ("filter-response-alt-summary"). The
// horizontal axis is the frequency range "min-max-freq", the vertical one the gain range
// "min-max-gain", linear in dB. The responses are asked for one point per visible pixel column.
//
// Outside show-all mode only the main response's summary, its current curve ("current-graph",
// faded in over "fade-time" by the timer made from "timer-tag" at "fade-fps") and the previous
// current curve (faded out) are drawn; a change within 0.1 s of init or of "group-change" switches
// at once. In show-all mode ("is-show-all-graphs") every curve is drawn, the current one fully,
// the others at half opacity, curves flat at 0 dB left out. An item without data is the middle
// line with "is-empty-filter-response-shown", else nothing.
//
// Work is deferred to isPaintable: handlers mark the frequency range or the items dirty.
// User-interface thread only.
#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "UI/CFilterResponse.h"
#include "UI/CMinMax.h"
#include "UI/CPoint.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

// One drawn curve.
struct CGraphItem {
    TML_POOL_OBJECT

    // Entry of the graph's colour table: 0 filter curve, 1 alternative filter curve, 2 summary,
    // 3 alternative summary, 4 weighted curve.
    int32_t colorIndex = 5;
    bool isCurrent = false;
    // Every value lies within 2^-52 of 0 dB, or there are no points.
    bool isFlat = false;
    // One of the main response's filter or weighted curves, whose opacity follows the fade.
    bool isFaded = false;
    // One point per pixel column (data), or the two ends of the middle line.
    bool isPerColumn = false;
    CArray<CPoint, 2> points;
};

class CGraph : public CView {
    TML_OBJECT_CLASS(CGraph)

public:
    // The kinds of curve addCurve takes.
    static constexpr int32_t kFilterCurve = 0;
    static constexpr int32_t kWeightedCurve = 1;
    // A current-graph change this soon after init or a group change switches without fade.
    static constexpr double kInstantSwitchTime = 0.1;

    static void describe(CClassBinder<CGraph>& binder);

    CGraph() = default;
    ~CGraph() override;

    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* initChilds() override;
    // The view's hand-over; then the frequency range is recomputed at the next paint query.
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;
    void paint() override;
    // Rebuilds what is dirty; true when an item has a point.
    bool isPaintable(int32_t pass) override;

    [[nodiscard]] virtual CErrorList* attrCurrentAltFilter(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrCurrentAltGroup(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrCurrentGraph(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsShowAllGraphs(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrSummaryAltGroup(CAttrValue* value);
    // "index": that curve's weight back to 1.0, its older band values ignored.
    [[nodiscard]] virtual CErrorList* onBandModeChanged(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onFadeTimer();
    [[nodiscard]] virtual CErrorList* onFilterResponseChange();
    [[nodiscard]] virtual CErrorList* onGroupChange();
    [[nodiscard]] virtual CErrorList* onMinMaxFreqUpdate();
    [[nodiscard]] virtual CErrorList* onMinMaxGainUpdate();

    // Makes curve v the current one; a fade starts unless in show-all mode or just after init or a
    // group change.
    void setCurrentGraph(int32_t v);
    // The opacity paint gives an item; below 0 it is not drawn.
    double itemOpacity(const CGraphItem& item) const;

    // ---- Fields -------------------------------------------------------------------------------

    int32_t currentAltFilter = -1;
    int32_t currentAltGroup = -1;
    int32_t currentGraph = -1;
    CTarget<CObject*> controlSurface;
    // Opacity of the current curve's items; the previous curve's get 1 - fade.
    double fade = 0.0;
    double fadeTime = 0.0;
    CObject* fadeTimer = nullptr;
    double fadeStart = 0.0;
    CArray<CGraphItem*> items;
    double clipOriginX = 0.0;
    double clipOriginY = 0.0;
    double lastGroupChange = 0.0;
    bool showEmpty = false;
    bool fading = false;
    bool showAll = false;
    bool useWeights = false;
    CTarget<CMinMax*> frequencyRange;
    CTarget<CMinMax*> gainRange;
    bool frequencyRangeDirty = false;
    bool itemsDirty = false;
    CObject* groupSelector = nullptr;
    int32_t previousGraph = -1;
    CTarget<CFilterResponse*> filterResponse;
    CTarget<CFilterResponse*> altCurrentResponse;
    CTarget<CFilterResponse*> altSummaryResponse;
    int32_t summaryAltGroup = -1;

private:
    // Appends the item of curve j - 1 of the response (j = 0: its summary) of the kind, when there
    // is one to draw.
    void addCurve(CFilterResponse* response, int32_t j, int32_t kind, bool isMain);
    void deleteItems();
    // Hands the visible frequency span and width to every response that resolves.
    void updateFrequencyRange();
    void rebuildItems();
    void markItems();
};

} // namespace tml
