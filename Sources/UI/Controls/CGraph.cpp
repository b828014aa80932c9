/*
 * Turns frequency-response data into lists of points and draws them as curves, cross-fading when
 * another curve becomes current. The attribute and event handlers store state and mark what is
 * stale; the heavy work waits for isPaintable, which first hands the visible frequency span to the
 * responses and then rebuilds the items. paint only reads the finished items and works out each
 * opacity afresh, so a fade tick can redraw without a rebuild. rebuildItems deletes and remakes
 * all items, so a pointer to one must not be kept across a paint query.
 */
#include "UI/Controls/CGraph.h"

#include "Core/CAttrMap.h"
#include "Core/ObjectClass.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"
#include "UI/RenderClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tml {

namespace {

// The spacing of doubles just above 1.0, used as an absolute bound whatever the size of the values
// compared.
constexpr double kGraphTolerance = 0x1p-52;

// A position 0..1 of the frequency axis as a frequency.
double graphFrequencyAt(const CMinMax& range, double t) {
    // Undoes the power that CGraphLogLines::fractionOf applies, so curves and grid agree on one
    // axis: with scalePower 2, t = 0.25 becomes 0.5.
    if (std::fabs(range.scalePower - 1.0) > kGraphTolerance) t = std::pow(t, 1.0 / range.scalePower);
    // Equal steps of t multiply the frequency by equal factors. For 20 to 20000 and t = 1/3 the
    // result is 20 x 1000^(1/3) = 200. Both ends must be above 0 for the logarithms to be finite.
    if (range.isLog) return std::exp(t * std::log(range.max / range.min) + std::log(range.min));
    return range.min + (range.max - range.min) * t;
}

} // namespace

void CGraph::describe(CClassBinder<CGraph>& binder) {
    TML_BIND_ATTR(binder, "current-alt-filter", attrCurrentAltFilter);
    TML_BIND_ATTR(binder, "current-alt-group", attrCurrentAltGroup);
    TML_BIND_ATTR(binder, "current-graph", attrCurrentGraph);
    TML_BIND_ATTR(binder, "is-show-all-graphs", attrIsShowAllGraphs);
    TML_BIND_ATTR(binder, "summary-alt-group", attrSummaryAltGroup);
    TML_BIND_EVENT_ARGS(binder, "band-mode-changed", onBandModeChanged);
    TML_BIND_EVENT(binder, "fade-timer", onFadeTimer);
    TML_BIND_EVENT(binder, "filter-response-change", onFilterResponseChange);
    TML_BIND_EVENT(binder, "group-change", onGroupChange);
    TML_BIND_EVENT(binder, "min-max-freq-update", onMinMaxFreqUpdate);
    TML_BIND_EVENT(binder, "min-max-gain-update", onMinMaxGainUpdate);
}

CGraph::~CGraph() {
    filterResponse.reset();
    altCurrentResponse.reset();
    altSummaryResponse.reset();
    frequencyRange.reset();
    gainRange.reset();
    deleteItems();
    controlSurface.reset();
}

CErrorList* CGraph::init() {
    TML_CHECK_OWNER(CView::init(), fullName());
    const double now = renderClock();
    controlSurface.init(this, CString(), CString(), nullptr, CString("control-surface"));
    controlSurface.listen(CString("band-mode-changed"), CString("band-mode-changed"));
    currentAltFilter = -1;
    currentAltGroup = -1;
    currentGraph = -1;
    fade = 0.0;
    fadeStart = now;
    fadeTime = getAttrReal(CString("fade-time"));
    lastGroupChange = now;
    fading = false;
    showAll = false;
    useWeights = getAttrBool(CString("is-use-weights"));
    frequencyRangeDirty = true;
    itemsDirty = true;
    previousGraph = -1;
    summaryAltGroup = -1;
    // The next statement dereferences groupSelector, so the search has to fill it first.
    TML_CHECK_OWNER(findObjectByAttr(groupSelector, CString("group-selector"), true), fullName());
    listenObject(groupSelector->fullName(), CString("group-change"), CString("group-change"));
    filterResponse.init(this, CString(), CString(), nullptr, CString("filter-response"));
    filterResponse.setReportMissing(true);
    altCurrentResponse.init(this, CString(), CString(), nullptr, CString("filter-response-alt-current"));
    altSummaryResponse.init(this, CString(), CString(), nullptr, CString("filter-response-alt-summary"));
    showEmpty = getAttrBool(CString("is-empty-filter-response-shown"));

    // The frame rate reaches the timer as an attribute, so it must be in the map before the child
    // is made.
    CAttrMap timerAttributes;
    timerAttributes.setInt("fps", getAttrInt(CString("fade-fps")));
    TML_CHECK_OWNER(createChild(fadeTimer, getAttrString(CString("timer-tag")), CString("fade-timer"), true,
                                nullptr, &timerAttributes),
                    fullName());
    listenObject(fadeTimer->fullName(), CString("tick"), CString("fade-timer"));

    // A name's position here is the colour slot that addCurve writes into colorIndex, so
    // reordering the list means changing addCurve too. Slot 5, the line colour, is one addCurve
    // never assigns.
    static const char* const kColorAttributes[] = {"current-color",     "current-alt-color", "summary-color",
                                                   "summary-alt-color", "weighted-color",    "line-color"};
    for (int32_t i = 0; i < 6; ++i) colorSlots->setColorName(i, getAttrString(CString(kColorAttributes[i])));
    return nullptr;
}

CErrorList* CGraph::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    frequencyRange.init(this, CString(), CString(), nullptr, CString("min-max-freq"));
    frequencyRange.setReportMissing(true);
    frequencyRange.listen(CString("min-max-update"), CString("min-max-freq-update"));
    gainRange.init(this, CString(), CString(), nullptr, CString("min-max-gain"));
    gainRange.setReportMissing(true);
    gainRange.listen(CString("min-max-update"), CString("min-max-gain-update"));
    // The three responses were set up in init and only start to listen here. They share one event
    // because an update of any of them rebuilds all items.
    for (CTarget<CFilterResponse*>* response : {&filterResponse, &altCurrentResponse, &altSummaryResponse})
        response->listen(CString("update"), CString("filter-response-change"));
    return nullptr;
}

CErrorList* CGraph::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CView::handleViewAreaUpdate(total, clip), fullName());
    // Marking the range is enough: updateFrequencyRange marks the items itself once it finds an
    // area that is not empty.
    frequencyRangeDirty = true;
    return nullptr;
}

// ---- Attributes and events --------------------------------------------------------------------

CErrorList* CGraph::attrCurrentAltFilter(CAttrValue* value) {
    const int32_t v = value->getInt();
    if (v != currentAltFilter) {
        // Stored without a range check; a negative index makes rebuildItems leave the alternative
        // curve out.
        currentAltFilter = v;
        markItems();
    }
    return nullptr;
}

CErrorList* CGraph::attrCurrentAltGroup(CAttrValue* value) {
    const int32_t v = value->getInt();
    if (v != currentAltGroup) {
        // rebuildItems tests only whether the group is negative, but any change marks the items.
        currentAltGroup = v;
        markItems();
    }
    return nullptr;
}

CErrorList* CGraph::attrSummaryAltGroup(CAttrValue* value) {
    const int32_t v = value->getInt();
    if (v != summaryAltGroup) {
        summaryAltGroup = v;
        markItems();
    }
    return nullptr;
}

CErrorList* CGraph::attrCurrentGraph(CAttrValue* value) {
    setCurrentGraph(value->getInt());
    return nullptr;
}

CErrorList* CGraph::attrIsShowAllGraphs(CAttrValue* value) {
    const bool shown = value->getBool();
    if (shown == showAll) return nullptr;
    showAll = shown;
    // The mode decides which curves get items at all, not just their opacity, so a redraw alone
    // would not do.
    markItems();
    // The next tick brings the fade to its end from the stored start.
    if (!shown) fading = true;
    return nullptr;
}

void CGraph::setCurrentGraph(int32_t v) {
    // Setting the same index again must not restart a fade that is under way.
    if (v == currentGraph) return;
    // Only one outgoing curve is remembered. Going from 1 to 2 and, in mid-fade, on to 3 leaves
    // previous 2 and current 3; curve 1 disappears at once.
    previousGraph = currentGraph;
    currentGraph = v;
    markItems();
    if (showAll) return;
    const double now = renderClock();
    fadeStart = now;
    // Right after init or a group change the switch is immediate; so is a fade of no length.
    if (now - lastGroupChange < kInstantSwitchTime || !(fadeTime > 0.0)) {
        fade = 1.0;
        fading = false;
    } else {
        fade = 0.0;
        fading = true;
    }
}

CErrorList* CGraph::onFadeTimer() {
    if (showAll || !fading) return nullptr;
    const double elapsed = renderClock() - fadeStart;
    // With a fade time of 0.2 and 0.05 elapsed, fade is 0.25: the current curve is drawn at 0.25
    // and the previous one at 0.75.
    fade = fadeTime > 0.0 ? std::clamp(elapsed / fadeTime, 0.0, 1.0) : 1.0;
    requestRedraw();
    // The test is strict, but the clamp has already brought fade to 1.0 by the time it holds, so
    // the fade cannot stop short of full opacity.
    if (elapsed > fadeTime || !(fadeTime > 0.0)) {
        fading = false;
        // The previous curve's weighted item is drawn only while the fade runs.
        if (useWeights) itemsDirty = true;
    }
    return nullptr;
}

CErrorList* CGraph::onGroupChange() {
    // Puts each curve's last weight time 1.1 timeouts before zero: with a timeout of 2 it becomes
    // -2.2, which at time 0 already lies more than one timeout back.
    if (CFilterResponse* response = filterResponse.resolve())
        for (int32_t i = 0; i < response->getCurveCount(); ++i)
            response->curve(i)->lastWeightTime = -1.1 * response->inactiveTimeout;
    // Must precede setCurrentGraph, which compares the clock with this time and then switches
    // without a fade.
    lastGroupChange = renderClock();
    // Clearing both indices makes setCurrentGraph see a change even when the new group uses the
    // same index, and keeps a curve of the old group from fading out. If the attribute is itself
    // -1, setCurrentGraph returns at once, which is why the items are marked separately here.
    currentGraph = -1;
    previousGraph = -1;
    markItems();
    setCurrentGraph(getAttrInt(CString("current-graph")));
    return nullptr;
}

CErrorList* CGraph::onBandModeChanged(CAttrMap* arguments) {
    const int32_t index = arguments ? arguments->getInt(CString("index")) : -1;
    CFilterResponse* response = filterResponse.resolve();
    if (!response) return nullptr;
    if (CFilterResponseCurve* c = response->curve(index)) {
        // Shifts the stored time instead of setting it: straight after a group change, -1.1
        // timeouts becomes 0.
        c->lastWeightTime += 1.1 * response->inactiveTimeout;
        c->weight = 1.0;
    }
    return nullptr;
}

CErrorList* CGraph::onFilterResponseChange() {
    markItems();
    return nullptr;
}

CErrorList* CGraph::onMinMaxFreqUpdate() {
    frequencyRangeDirty = true;
    // The flag is only looked at in a paint query, so a redraw has to be asked for as well.
    requestRedraw();
    return nullptr;
}

CErrorList* CGraph::onMinMaxGainUpdate() {
    // The gain range affects only how values map to heights, so the items are rebuilt without
    // handing the responses a new frequency span.
    markItems();
    return nullptr;
}

void CGraph::markItems() {
    itemsDirty = true;
    requestRedraw();
}

// ---- Drawing data -----------------------------------------------------------------------------

bool CGraph::isPaintable(int32_t) {
    if (frequencyRangeDirty) {
        // Both flags are cleared before their work starts, so a handler that runs during it can
        // set them again without the mark being lost. The range comes first because its update
        // marks the items, which are then rebuilt in the same query.
        frequencyRangeDirty = false;
        updateFrequencyRange();
    }
    if (itemsDirty) {
        itemsDirty = false;
        rebuildItems();
    }
    for (int i = 0; i < items.count(); ++i)
        if (items[i]->points.count() > 0) return true;
    return false;
}

void CGraph::updateFrequencyRange() {
    if (!viewArea) return;
    const CRect& total = viewArea->totalRect();
    const CRect& clip = viewArea->clipRect();
    // Also protects the divisions by the total size below. The previous origin and span stay in
    // force until a layout or range event sets the flag again.
    if (total.width < CRect::kEmptySize || total.height < CRect::kEmptySize) return;
    clipOriginX = clip.x;
    clipOriginY = clip.y;
    // The clip's left and right edges as fractions of the whole view. A total of x 100, width 400
    // with a clip of x 200, width 100 gives e = 0.25 and f = 0.5.
    const double e = std::clamp((clip.x - total.x) / total.width, 0.0, 1.0);
    const double f = std::clamp(e + clip.width / total.width, 0.0, 1.0);
    const double width = roundHalfAway(clip.width);
    // Capped before the cast, since converting a double beyond the int32_t range is undefined; a
    // width that is not positive gives 0 points.
    const int32_t points =
        width > 0.0 ? int32_t(std::min(width, double(std::numeric_limits<int32_t>::max()))) : 0;
    // Set before the range is looked up: the clip origin may have moved, and the items' points
    // depend on it even if no range resolves.
    itemsDirty = true;
    CMinMax* range = frequencyRange.resolve();
    if (!range) return;
    const double low = graphFrequencyAt(*range, e);
    const double high = graphFrequencyAt(*range, f);
    // Whatever comes out (a reversed or degenerate axis included) is the responses' to judge.
    for (CTarget<CFilterResponse*>* target : {&filterResponse, &altCurrentResponse, &altSummaryResponse})
        if (CFilterResponse* response = target->resolve()) response->setFrequencyRange(low, high, points);
}

void CGraph::rebuildItems() {
    controlSurface.resolve();
    // Comes before the early returns, so a missing response or axis leaves an empty graph and not
    // the old curves.
    deleteItems();
    if (!viewArea) return;
    CFilterResponse* main = filterResponse.resolve();
    // Without its response or either axis the graph has nothing to draw.
    if (!main || !frequencyRange.resolve() || !gainRange.resolve()) return;
    // Items are painted in the order they are added, so the alternative curves come first to lie
    // under the main ones. addCurve reserves j = 0 for the summary, hence filter + 1, and the
    // upper limit keeps that sum from overflowing.
    CFilterResponse* altCurrent = altCurrentResponse.resolve();
    if (altCurrent && currentAltGroup >= 0 && currentAltFilter >= 0 &&
        currentAltFilter < std::numeric_limits<int32_t>::max())
        addCurve(altCurrent, currentAltFilter + 1, kFilterCurve, false);
    CFilterResponse* altSummary = altSummaryResponse.resolve();
    if (altSummary && summaryAltGroup >= 0) addCurve(altSummary, 0, kFilterCurve, false);
    const int32_t count = main->getCurveCount();
    // Runs to count inclusive because of the summary: 3 curves give j = 0 for the summary and 1 to
    // 3 for curves 0 to 2. A weighted curve follows its own filter curve and so lies on top of it.
    for (int32_t j = 0; j <= count; ++j) {
        addCurve(main, j, kFilterCurve, true);
        if (useWeights && j > 0) addCurve(main, j, kWeightedCurve, true);
    }
}

void CGraph::addCurve(CFilterResponse* response, int32_t j, int32_t kind, bool isMain) {
    CMinMax* gain = gainRange.resolve();
    if (!gain) return;
    const double gmin = gain->min;
    const double gmax = gain->max;
    // Equal limits would make the division by span below meaningless; the negated form also turns
    // away a difference that is NaN.
    if (!(std::fabs(gmax - gmin) > kGraphTolerance)) return;
    const int32_t i = j - 1;
    const double* data = nullptr;
    int32_t length = 0;
    // The summary has to be handled first: its i is -1, which would match a currentGraph of -1
    // further down.
    if (j == 0) {
        data = response->getSummaryCurve();
        length = response->getSummaryLength();
    } else if (showAll || !isMain) {
        // An alternative curve skips the current and previous test, as rebuildItems has already
        // picked it.
        data = kind == kWeightedCurve ? response->getWeightedCurve(i) : response->getFilterCurve(i);
        length = response->getCurveLength(i);
    } else {
        if (i != currentGraph && i != previousGraph) return;
        // Once the fade is over, the previous curve's weighted item is dropped, while its filter
        // item remains with opacity 0.
        if (kind == kWeightedCurve && i != currentGraph && !fading) return;
        data = kind == kWeightedCurve ? response->getWeightedCurve(i) : response->getFilterCurve(i);
        length = response->getCurveLength(i);
    }
    auto* item = new CGraphItem();
    items.add(item);
    if (kind == kWeightedCurve)
        item->colorIndex = 4;
    else if (j > 0)
        item->colorIndex = isMain ? 0 : 1;
    else
        item->colorIndex = isMain ? 2 : 3;
    item->isFaded = isMain && j > 0;
    // This can also hold for an alternative curve, without effect: itemOpacity reads isCurrent
    // only for items with isFaded set.
    item->isCurrent = j > 0 && i == currentGraph;
    const CRect& total = viewArea->totalRect();
    if (data && length >= 2) {
        item->points.setCount(length);
        bool flat = true;
        const double span = gmax - gmin;
        for (int32_t k = 0; k < length; ++k) {
            // Point k belongs to column k of the clip, and larger gains lie higher. With limits
            // -12 and 12 and a height of 240, a value of 6 gives 1 - 18/24 = 0.25, which is 60
            // below the top. Values outside the limits are not clamped.
            item->points[k] =
                CPoint{clipOriginX + k, total.y + total.height * (1.0 - (data[k] - gmin) / span)};
            if (std::fabs(data[k]) > kGraphTolerance) flat = false;
        }
        item->isPerColumn = true;
        item->isFlat = flat;
    } else if (showEmpty) {
        const double middle = total.y + total.height / 2.0;
        item->points.add(CPoint{clipOriginX, middle});
        item->points.add(CPoint{clipOriginX + total.width, middle});
        item->isPerColumn = false;
        // Not flat, so that show-all mode draws this line at half opacity and does not leave it
        // out.
        item->isFlat = false;
    } else {
        item->isFlat = true;
    }
}

void CGraph::deleteItems() {
    // The array holds plain pointers that the graph owns, so each item is deleted before the list
    // is emptied.
    for (int i = items.count() - 1; i >= 0; --i) delete items[i];
    items.clear();
}

double CGraph::itemOpacity(const CGraphItem& item) const {
    if (showAll) {
        // The -1 tells paint to skip the item, which 0 would not do.
        if (item.isFaded && !item.isCurrent) return item.isFlat ? -1.0 : 0.5;
        return 1.0;
    }
    // The two opacities add up to 1: at fade 0.3 the current curve gets 0.3 and the previous one
    // 0.7.
    if (item.isFaded) return item.isCurrent ? fade : 1.0 - fade;
    return 1.0;
}

void CGraph::paint() {
    for (int i = 0; i < items.count(); ++i) {
        const CGraphItem& item = *items[i];
        const double opacity = itemOpacity(item);
        // The count has to be checked before the address of the first point is taken.
        if (opacity < 0.0 || item.points.count() == 0) continue;
        drawBrushCurve(&item.points[0], item.points.count(), opacity, colorSlots->getColor(item.colorIndex),
                       255, item.isPerColumn);
    }
}

} // namespace tml
