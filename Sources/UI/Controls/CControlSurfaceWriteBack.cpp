// CControlSurfaceBase: writing edited points back to their parameters, keeping simple x-y layers in
// x order, and the selection remembered per channel group and bridge.
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include <cmath>

namespace tml {

namespace controlsurfacewriteback {

// The test is negated so that NaN, which fails any comparison, ends at 0.0 together with zero and
// the negative values.
double writeBackClamp(double value) {
    if (!(value > 0.0)) return 0.0;
    return value < 1.0 ? value : 1.0;
}

// A parameter's pending elements, by element index.
using ElementValues = CMap<int32_t, CUIParamValue>;

// Drops the references to points that no longer exist, keeping the order of the others.
void dropMissing(CArray<CControlSurfacePointRef, 4>& refs, const CControlSurfaceBase& surface) {
    // Runs from the end, since removing an entry shifts those behind it, which have been checked
    // by then.
    for (int i = refs.count() - 1; i >= 0; --i)
        if (!surface.pointExists(refs[i])) refs.removeAt(i);
}

} // namespace controlsurfacewriteback

using namespace controlsurfacewriteback;

// Collects values by parameter and element before anything is written. Staging the same element
// twice leaves the later value, so a point costs one write however many sources touched it.
// layersToSort is used as a set: its keys are layers whose staged x may break their order.
struct CControlSurfaceBase::PendingValues {
    CMap<CUIParam*, ElementValues> values;
    CMap<int32_t, uint8_t> layersToSort;

    // Creates the parameter's map and the element on first use. A caller that sets only one
    // component of a new entry leaves the others at the defaults of CUIParamValue.
    CUIParamValue& at(CUIParam* param, int32_t element) {
        return values.findOrInsert(param)->value().findOrInsert(element)->value();
    }
};

// A layer marked as a whole covers all its points, so its point marks are dropped here and later
// ones are ignored until applyPointChanges clears layersToRewrite. Marking points 2 and 5 of an
// unmarked layer outside the defaults case queues just those two.
void CControlSurfaceBase::markPointForRewrite(const CControlSurfacePointRef& ref) {
    if (isSimpleXyParamMode && pointsFromDefaults) {
        layersToRewrite.findOrInsert(ref.layer)->value() = 1;
        if (auto* node = pointsToRewrite.find(ref.layer)) pointsToRewrite.erase(node);
        return;
    }
    if (layersToRewrite.find(ref.layer)) return;
    pointsToRewrite.findOrInsert(ref.layer)->value().findOrInsert(ref.point)->value() = 1;
}

// The first parameter present decides, in the order x, y, pair; the bandwidth parameter is not
// asked. An unknown layer, or one without these three, gives -1.
int32_t CControlSurfaceBase::getLayerGroup(int32_t layer) const {
    const CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!info) return -1;
    for (const CUIParam* param : {info->xParam, info->yParam, info->xyParam})
        if (param) return param->currentGroup;
    return -1;
}

// Stages a point's stored position for each parameter its layer has. The layer must exist, as
// layerAt is used here without a test and both callers check it first; a point that does not exist
// is skipped.
void CControlSurfaceBase::stagePointValues(int32_t layer, int32_t point, PendingValues& pending) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    const CControlSurfacePoint* p = info->pointAt(point);
    if (!p) return;
    // With true the mapping runs from the point's coordinate to the parameter's value;
    // sortLayerPoints passes false for the way back.
    const double cx = mapAxisValue(false, layer, p->x, true);
    const double cy = mapAxisValue(true, layer, p->y, true);
    const double b = p->bandwidth;
    if (info->xyParam) {
        CUIParamValue& v = pending.at(info->xyParam, point);
        v[0] = cx;
        v[1] = cy;
        pending.layersToSort.findOrInsert(layer)->value() = 1;
    }
    if (info->xParam) {
        pending.at(info->xParam, point)[0] = cx;
        pending.layersToSort.findOrInsert(layer)->value() = 1;
    }
    if (info->yParam) pending.at(info->yParam, point)[0] = cy;
    if (info->bwParam) pending.at(info->bwParam, point)[0] = b;

    // The sweep's temporary point stands at the same place in every other group it is listed in.
    if (sweep.tempPoint != CControlSurfacePointRef{layer, point}) return;
    // The other groups are written at once, because pending has no group in its keys and is
    // flushed with group -1. The point's own group is left to that flush. The element comes from
    // the group's own entry, as the point may have another index there.
    const int32_t ownGroup = getLayerGroup(layer);
    for (auto it = sweep.tempPointGroups.begin(); it != sweep.tempPointGroups.end(); ++it) {
        const int32_t g = it->key();
        if (g == ownGroup) continue;
        const int32_t e = it->value().point;
        auto write = [&](CUIParam* param, double a, double c) {
            if (!param) return;
            CUIParamValue value;
            value[0] = a;
            value[1] = c;
            param->setNormValue(e, value, g);
        };
        write(info->xyParam, cx, cy);
        write(info->xParam, cx, 0.0);
        if (info->xyParam || info->xParam) pending.layersToSort.findOrInsert(layer)->value() = 1;
        write(info->yParam, cy, 0.0);
        write(info->bwParam, b, 0.0);
    }
}

// Stages moves first, then whole layers, then single points, so for an element named by several of
// them the stored position replaces the moved value. Everything is then written, and only after
// that are layers sorted, because sortLayerPoints reads the values back from the parameter.
CErrorList* CControlSurfaceBase::applyPointChanges() {
    PendingValues pending;

    for (int i = 0; i < pendingMoves.count(); ++i) {
        const CControlSurfacePointMove& move = pendingMoves[i];
        CControlSurfaceLayerInfo* info = layerAt(move.layer);
        // A queued move may name a layer or point that is gone by now; such moves are dropped, as
        // are those with neither flag set.
        if (!info || move.point < 0 || move.point >= info->pointCount || !(move.moveX || move.moveY))
            continue;
        if (info->xyParam) {
            // The pair moves by both deltas whatever the flags say.
            CUIParamValue v;
            // The delta is added to the parameter's own value, not to a staged one, and the sum is
            // held in 0 to 1: 0.95 moved by 0.1 becomes 1.0.
            info->xyParam->getNormValue(v, move.point, -1);
            v[0] = writeBackClamp(v[0] + move.dx);
            v[1] = writeBackClamp(v[1] + move.dy);
            pending.at(info->xyParam, move.point) = v;
        }
        if (move.moveX && info->xParam) {
            CUIParamValue v;
            info->xParam->getNormValue(v, move.point, -1);
            pending.at(info->xParam, move.point)[0] = writeBackClamp(v[0] + move.dx);
        }
        if (move.moveY && info->yParam) {
            CUIParamValue v;
            info->yParam->getNormValue(v, move.point, -1);
            pending.at(info->yParam, move.point)[0] = writeBackClamp(v[0] + move.dy);
        }
    }
    pendingMoves.clear();

    for (auto it = layersToRewrite.begin(); it != layersToRewrite.end(); ++it) {
        const int32_t layer = it->key();
        const CControlSurfaceLayerInfo* info = layerAt(layer);
        if (!info) continue;
        for (int32_t k = 0; k < info->pointCount; ++k) stagePointValues(layer, k, pending);
    }
    layersToRewrite.clear();

    for (auto it = pointsToRewrite.begin(); it != pointsToRewrite.end(); ++it) {
        const int32_t layer = it->key();
        if (!layerAt(layer)) continue;
        for (auto point = it->value().begin(); point != it->value().end(); ++point)
            if (point->key() >= 0) stagePointValues(layer, point->key(), pending);
    }
    pointsToRewrite.clear();

    // One write per run of consecutive elements.
    CArray<CUIParamValue, 16> run;
    // Elements 2, 3 and 5 make two writes: first 2 with a count of 2, then first 5 with a count of
    // 1. This relies on the map handing out its keys in ascending order; otherwise neighbours
    // would fall into separate runs.
    for (auto it = pending.values.begin(); it != pending.values.end(); ++it) {
        CUIParam* param = it->key();
        int32_t first = 0;
        int32_t next = 0;
        run.clear();
        auto flush = [&]() {
            if (run.isEmpty()) return;
            changeCombiner.addUIParam(param);
            param->setNormValues(first, run.count(), run.data(), false, -1);
            run.clear();
        };
        for (auto element = it->value().begin(); element != it->value().end(); ++element) {
            if (!run.isEmpty() && element->key() != next) flush();
            if (run.isEmpty()) first = element->key();
            run.add(element->value());
            next = element->key() + 1;
        }
        // No gap follows the last run, so it has to be written here.
        flush();
    }

    if (!isSimpleXyParamMode) return nullptr;
    for (auto it = pending.layersToSort.begin(); it != pending.layersToSort.end(); ++it) {
        TML_CHECK_OWNER(sortLayerPoints(it->key(), true, -1, nullptr), fullName());
    }
    return nullptr;
}

// Reads all points of the group, orders them through a map keyed by x, and gives each its rank as
// new index. Selection, hover and segment references follow their points to the new indices, and
// the parameter is rewritten only if an index changed. Layers without a pair parameter are left
// alone.
CErrorList* CControlSurfaceBase::sortLayerPoints(int32_t layer, bool enable, int32_t group,
                                                 const CUIParamValue* extra) {
    CControlSurfaceLayerInfo* info = layerAt(layer);
    if (!isSimpleXyParamMode || !info || !info->xyParam || !enable) return nullptr;
    int32_t n = 0;
    int32_t maximum = 0;
    TML_CHECK_OWNER(getPointCount(layer, n, maximum, group), fullName());

    struct Entry {
        double x;
        double y;
        int32_t old;
    };
    CMap<int32_t, Entry> ordered;
    auto enter = [&](double x, double y, int32_t old) {
        // The key is x in steps of 1/10000, raised until it is free, so no point is lost: two
        // points at 0.25 get 2500 and 2501 and keep their index order. Values that are not finite
        // or far out of range start from key 0.
        const double scaled = std::round(x * 10000.0);
        int32_t key = std::isfinite(scaled) && std::fabs(scaled) < 1e9 ? int32_t(scaled) : 0;
        while (ordered.find(key)) ++key;
        ordered.findOrInsert(key)->value() = Entry{x, y, old};
    };
    for (int32_t k = 0; k < n; ++k) {
        CUIParamValue v;
        info->xyParam->getNormValue(v, k, group);
        enter(v[0], v[1], k);
    }
    if (extra) {
        // The extra point has no old index, so -1 marks it as having no references to carry over.
        // Being entered last, it lands behind an existing point with the same x.
        enter((*extra)[0], (*extra)[1], -1);
        ++n;
    }

    // The new references are built in copies and reach the members only after the loop. The
    // pressed segment and hovered point are carried along only during a drag.
    CArray<CControlSurfacePointRef, 4> hovered = hoveredPoints;
    CArray<CControlSurfacePointRef, 4> selected = selectedPoints;
    CArray<CControlSurfacePointRef, 4> segmentEnds = segmentPoints;
    CControlSurfacePointRef pressed = pressSegment;
    CControlSurfacePointRef hovering = hoverPoint;
    const bool dragging = dragInfo.isActive;

    CArray<CUIParamValue, 16> values;
    values.setCount(n);
    bool changed = false;
    int32_t j = 0;
    for (auto it = ordered.begin(); it != ordered.end(); ++it, ++j) {
        const Entry& entry = it->value();
        values[j].clear();
        values[j][0] = entry.x;
        values[j][1] = entry.y;
        CControlSurfacePoint* point = info->pointAt(j);
        // The stored coordinates are refreshed for every entry, even when the order turns out
        // unchanged.
        point->x = mapAxisValue(false, layer, entry.x, false);
        point->y = mapAxisValue(true, layer, entry.y, false);
        if (entry.old == j) continue;
        changed = true;
        if (entry.old < 0) continue;
        const CControlSurfacePointRef from{layer, entry.old};
        const CControlSurfacePointRef to{layer, j};
        if (dragging) {
            if (pressSegment == from) pressed = to;
            if (hoverPoint == from) hovering = to;
        }
        // Found in the lists as they were, so that a reference moved already is not moved again.
        const CArray<CControlSurfacePointRef, 4>* originals[] = {&hoveredPoints, &selectedPoints,
                                                                 &segmentPoints};
        CArray<CControlSurfacePointRef, 4>* copies[] = {&hovered, &selected, &segmentEnds};
        for (int list = 0; list < 3; ++list) {
            const int at = originals[list]->indexOf(from);
            if (at >= 0) (*copies[list])[at] = to;
        }
    }
    if (!changed) return nullptr;

    hoveredPoints = hovered;
    selectedPoints = selected;
    segmentPoints = segmentEnds;
    pressSegment = pressed;
    hoverPoint = hovering;
    // The sort may have exchanged the ends of the pressed segment. The flag is 0 while both ends
    // still match the segment in the same order, else 1.
    if (pressSegmentIndex >= 0 && pressSegmentIndex < segments.count() && segmentPoints.count() == 2) {
        const CControlSurfaceSegment* segment = segments[pressSegmentIndex];
        segmentMismatch = segment->first == segmentPoints[0] && segment->second == segmentPoints[1] ? 0 : 1;
    }
    info->xyParam->setNormValues(0, n, values.data(), true, group);
    return nullptr;
}

// The current lists are saved under the old key before the key changes; the other way round they
// would overwrite the selection about to be restored. A key seen for the first time starts with
// empty lists.
void CControlSurfaceBase::switchSelectionContext() {
    if (selectionContext == contextKey) return;
    savedSelections.findOrInsert(selectionContext)->value() = selectedPoints;
    savedFlaggedSelections.findOrInsert(selectionContext)->value() = flaggedSelection;
    selectionContext = contextKey;
    selectedPoints = savedSelections.findOrInsert(selectionContext)->value();
    flaggedSelection = savedFlaggedSelections.findOrInsert(selectionContext)->value();
    // Points may have been removed while the saved lists were not in use.
    dropMissing(selectedPoints, *this);
    dropMissing(flaggedSelection, *this);
}

} // namespace tml
