/*
 * Runs a sweep in two halves that belong together: start adds one temporary point per collected
 * group and records it in tempPointGroups, and end walks that map to remove the points. start also
 * keeps what it overwrites, the two label titles and, in simple x-y mode, the current layer, so
 * that end can put them back. init has to come first, because start and end return without doing
 * anything while no surface is set. The map doubles as the progress flag, since isActive only asks
 * whether it is empty.
 */
#include "UI/Controls/CControlSurfaceSweep.h"

#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CValueList.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace tml {

namespace controlsurfacesweep {

// The unit labels' titles while a sweep runs.
const char* const kSweepTitleX = "Hz";
const char* const kSweepTitleY = "dB";

// Groups keep the order of their first appearance. Entries whose number cannot be read all arrive
// as -1 and therefore share one element.
void addGroupOnce(CArray<int32_t, 8>& groups, int32_t group) {
    if (groups.indexOf(group) < 0) groups.add(group);
}

} // namespace controlsurfacesweep

using namespace controlsurfacesweep;

CErrorList* CControlSurfaceSweep::init(CControlSurfaceBase* owner) {
    surface = owner;
    if (!owner) return nullptr;
    tempPointFilterMode = owner->getAttrInt(CString("temp-point-filter-mode"));
    if (tempPointFilterMode != -1) {
        audioGroups.init(owner, CString(), CString(), nullptr, CString("temp-point-audio-groups"));
        audioGroups.setReportMissing(true);
    }
    const int32_t layer = owner->findLayerByName(owner->getAttrString(CString("temp-point-layer-name")));
    if (layer >= 0) tempPointLayer = layer;
    return nullptr;
}

// Without a resolved list the groups stay empty, the current layer's included, and start then adds
// no point.
void CControlSurfaceSweep::collectGroups() {
    groups.clear();
    if (!surface) return;
    const CValueList* list = audioGroups.resolve();
    if (!list) return;
    for (int i = 0; i < list->rawValues.count(); ++i) {
        const CString& entry = list->rawValue(i);
        // The text after the last ';' is the one-based number: "A;B;3" gives group 2. An entry
        // without ';' is skipped, while one whose number does not parse gives -1.
        const int separator = entry.findLast(CString(";"));
        if (separator < 0) continue;
        bool ok = false;
        const int32_t number = entry.mid(separator + 1, entry.length() - separator - 1).toInt(0, &ok);
        addGroupOnce(groups, ok ? number - 1 : -1);
    }
    // In simple x-y mode start has already switched activeLayer, so this is the count group of the
    // temporary-point layer.
    const CControlSurfaceLayerInfo* info = surface->layerAt(surface->activeLayer);
    if (info && info->countParam) addGroupOnce(groups, info->countParam->currentGroup);
}

CErrorList* CControlSurfaceSweep::start(double x, double y) {
    if (!surface) return nullptr;
    const CString& owner = surface->fullName();
    if (surface->isSimpleXyParamMode) {
        // The switch comes before collectGroups and getLayerGroup, which both depend on
        // activeLayer.
        savedLayer = surface->activeLayer;
        surface->activeLayer = tempPointLayer;
    }
    tempPointGroups.clear();
    tempPoint = CControlSurfacePointRef();
    collectGroups();
    const int32_t layer = surface->activeLayer;
    const int32_t current = surface->getLayerGroup(layer);
    // The current group is passed over here and handled after the loop, so that its point is added
    // last and becomes the selected one. Only a valid lastAddedPoint enters the map.
    for (int i = 0; i < groups.count(); ++i) {
        if (groups[i] == current) continue;
        TML_CHECK_OWNER(surface->addPoint(layer, x, y, true, groups[i]), owner);
        if (surface->lastAddedPoint.isValid())
            tempPointGroups.findOrInsert(groups[i])->value() = surface->lastAddedPoint;
    }
    if (groups.indexOf(current) >= 0) {
        TML_CHECK_OWNER(surface->addPoint(layer, x, y, true, current), owner);
        if (surface->lastAddedPoint.isValid()) {
            tempPoint = surface->lastAddedPoint;
            tempPointGroups.findOrInsert(current)->value() = tempPoint;
            surface->clearSelection(true);
            surface->addToSelection(tempPoint, true);
        }
    }
    CObject* labelX = nullptr;
    CObject* labelY = nullptr;
    TML_CHECK_OWNER(surface->findObjectByAttr(labelX, CString("label-units-x"), true), owner);
    TML_CHECK_OWNER(surface->findObjectByAttr(labelY, CString("label-units-y"), true), owner);
    // Both titles are read before either is replaced, as these copies are all that end has to
    // restore them from.
    savedXTitle = labelX->getAttrString(CString("title"));
    savedYTitle = labelY->getAttrString(CString("title"));
    TML_CHECK_OWNER(labelX->setAttribute(CString("title"), CString(kSweepTitleX), true), owner);
    TML_CHECK_OWNER(labelY->setAttribute(CString("title"), CString(kSweepTitleY), true), owner);
    return nullptr;
}

CErrorList* CControlSurfaceSweep::end() {
    if (!surface) return nullptr;
    const CString& owner = surface->fullName();
    // Lowest group first; an entry leaves the map as soon as its point is gone, so that the next
    // release, after a failure, does not remove the point that took its index.
    while (!tempPointGroups.isEmpty()) {
        auto* node = tempPointGroups.begin().node();
        const int32_t group = node->key();
        const CControlSurfacePointRef ref = node->value();
        // A reference whose layer is gone needs no removal, but its entry is still erased below,
        // so the loop comes to an end.
        if (const CControlSurfaceLayerInfo* info = surface->layerAt(ref.layer)) {
            // The bandwidth is read before removePoint, while the index still names the main
            // point.
            if (ref == tempPoint && info->bwParam) {
                CUIParamValue bandwidth;
                tempPointBandwidth = info->bwParam->getValue(bandwidth, ref.point, -1)[0];
            }
            TML_CHECK_OWNER(surface->removePoint(ref, true, group), owner);
        }
        tempPointGroups.erase(node);
    }
    tempPoint = CControlSurfacePointRef();
    CObject* labelX = nullptr;
    CObject* labelY = nullptr;
    TML_CHECK_OWNER(surface->findObjectByAttr(labelX, CString("label-units-x"), true), owner);
    TML_CHECK_OWNER(surface->findObjectByAttr(labelY, CString("label-units-y"), true), owner);
    TML_CHECK_OWNER(labelX->setAttribute(CString("title"), savedXTitle, true), owner);
    TML_CHECK_OWNER(labelY->setAttribute(CString("title"), savedYTitle, true), owner);
    // Clearing savedLayer keeps a second call of end from changing the current layer again. A
    // failure further up returns before this, so a repeated end can still restore it.
    if (surface->isSimpleXyParamMode && savedLayer >= 0) {
        surface->activeLayer = savedLayer;
        savedLayer = -1;
    }
    return nullptr;
}

} // namespace tml
