/*
 * Turns the attributes, child items and UI parameters of one layer element into a layer record
 * held by the parent control surface. init() obtains the surface and the layer index, and info()
 * is null until then. Attribute handlers either change the template in defaultPoint, which leads
 * to a rebuild once the children are done, or pass the value straight to the surface or its
 * record. rebuildPoints() makes the point list from a requested count or from the children and
 * hands it over. Parameter events are forwarded with the layer index, and the count parameter
 * causes a rebuild first.
 */
#include "UI/Controls/CControlSurfaceLayer.h"

#include "Core/ObjectClass.h"
#include "UI/CColorSwatch.h"
#include "UI/CMinMax.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/Controls/CControlSurfaceVisual.h"

#include <cmath>

namespace tml {

namespace controlsurfacelayer {

// The UI parameters a layer files, by name.
enum ParamSlot {
    kXy,
    kX,
    kY,
    kBw,
    kDyn,
    kFilterMode,
    kPrevFilterMode,
    kCount,
    kSel,
    kReset,
    kFreeform,
    kHide
};

// One row of the table that performRegisterUIParam searches by name.
struct ParamName {
    const char* name;
    ParamSlot slot;
};

// A further parameter needs a value in ParamSlot, a row here and a case in slotOf; without its own
// case it would land in hidePointsParam.
constexpr ParamName kParamNames[] = {
    {"ui-param-xy", kXy},
    {"ui-param-x", kX},
    {"ui-param-y", kY},
    {"ui-param-bw", kBw},
    {"ui-param-dyn", kDyn},
    {"ui-param-filter-mode", kFilterMode},
    {"ui-param-prev-filter-mode", kPrevFilterMode},
    {"ui-param-count", kCount},
    {"ui-param-sel", kSel},
    {"ui-param-reset", kReset},
    {"ui-param-freeform-drawing", kFreeform},
    {"ui-param-hide-points", kHide},
};

// Returns a reference to the pointer itself, so that the caller can store a parameter through it.
CUIParam*& slotOf(CControlSurfaceLayerInfo& info, ParamSlot slot) {
    switch (slot) {
    case kXy:
        return info.xyParam;
    case kX:
        return info.xParam;
    case kY:
        return info.yParam;
    case kBw:
        return info.bwParam;
    case kDyn:
        return info.dynParam;
    case kFilterMode:
        return info.filterModeParam;
    case kPrevFilterMode:
        return info.prevFilterModeParam;
    case kCount:
        return info.countParam;
    case kSel:
        return info.selParam;
    case kReset:
        return info.resetParam;
    case kFreeform:
        return info.freeformDrawingParam;
    case kHide:
        // Leaves the switch for the final return, which gives the function a result on each path.
        break;
    }
    return info.hidePointsParam;
}

// "anchor" 3, "point" 0, any other text -1 (no kind).
int32_t kindOf(const CString& text) {
    if (text == "anchor") return CControlSurfacePoint::kKindAnchor;
    if (text == "point") return CControlSurfacePoint::kKindPoint;
    return -1;
}

// The number of counted points "point-count" asks for, rounded half away from zero (a count
// parameter stores its real value there); 0 when it is no number.
int32_t requestedCount(const CObject& layer) {
    // The limits are applied before the cast, because converting a double outside the range of
    // int32_t is undefined. 3.5 becomes 4, and -7 becomes -1, which stands for any negative count.
    const double count = roundHalfAway(layer.getAttrReal(CString("point-count")));
    // Only a NaN differs from itself.
    if (!(count == count)) return 0;
    if (count > double(CControlSurfaceBase::kMaxPoints)) return CControlSurfaceBase::kMaxPoints;
    if (count < -1.0) return -1;
    return int32_t(count);
}

} // namespace controlsurfacelayer

using namespace controlsurfacelayer;

// "point-count", "name" and "filter-mode-value-list" have no handler here; the first is read on
// each rebuild, the other two in init().
void CControlSurfaceLayer::describe(CClassBinder<CControlSurfaceLayer>& binder) {
    TML_BIND_ATTR(binder, "base-point-num", attrBasePointNum);
    TML_BIND_ATTR(binder, "color", attrColor);
    TML_BIND_ATTR(binder, "color-swatch", attrColorSwatch);
    TML_BIND_ATTR(binder, "freeform-drawing-distance-threshold", attrFreeformDrawingDistanceThreshold);
    TML_BIND_ATTR(binder, "freeform-drawing-point-count", attrFreeformDrawingPointCount);
    TML_BIND_ATTR(binder, "is-balanced", attrIsBalanced);
    TML_BIND_ATTR(binder, "is-drag-segments", attrIsDragSegments);
    TML_BIND_ATTR(binder, "is-editable", attrIsEditable);
    TML_BIND_ATTR(binder, "is-fixed-x", attrIsFixedX);
    TML_BIND_ATTR(binder, "is-fixed-y", attrIsFixedY);
    TML_BIND_ATTR(binder, "is-sorted", attrIsSorted);
    TML_BIND_ATTR(binder, "is-vertical", attrIsVertical);
    TML_BIND_ATTR(binder, "is-hidden", attrIsHidden);
    TML_BIND_ATTR(binder, "linked-layer", attrLinkedLayer);
    TML_BIND_ATTR(binder, "kind", attrKind);
    TML_BIND_ATTR(binder, "min-distance", attrMinDistance);
    TML_BIND_ATTR(binder, "min-max-x", attrMinMaxX);
    TML_BIND_ATTR(binder, "min-max-y", attrMinMaxY);
    TML_BIND_ATTR(binder, "min-max-y-alt", attrMinMaxYAlt);
}

// Before the surface is set, the handlers that test surface or info() drop their value without an
// error.
CErrorList* CControlSurfaceLayer::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    CControlSurface* parentSurface = nullptr;
    TML_CHECK_OWNER(findObjectChecked(parentSurface, CString("^")), fullName());
    surface = parentSurface;
    // This index identifies the layer in each later call to the surface.
    layerIndex = surface->addLayer(getAttrString(CString("name")));
    const CString& list = getAttrString(CString("filter-mode-value-list"));
    // Stored as a full name, since the record belongs to the surface and a name relative to this
    // layer would not resolve from there.
    if (!list.isEmpty()) info()->filterModeValueListName = getFullName(list);
    return nullptr;
}

// The base call comes first because rebuildPoints reads the children.
CErrorList* CControlSurfaceLayer::initChilds() {
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    TML_CHECK_OWNER(rebuildPoints(), fullName());
    return nullptr;
}

// Looked up afresh on each call instead of being kept as a member, so callers have to check for
// null each time.
CControlSurfaceLayerInfo* CControlSurfaceLayer::info() const {
    return surface ? surface->layerAt(layerIndex) : nullptr;
}

// A count other than 0 produces that many copies of the template and ignores the children; 0 takes
// one point per "ui:cs-point" child. A negative count therefore gives an empty layer even when
// such children exist.
CErrorList* CControlSurfaceLayer::rebuildPoints() {
    CControlSurfaceLayerInfo* record = info();
    if (!record) return nullptr;
    const int32_t requested = requestedCount(*this);
    int32_t n = requested;
    if (requested == 0) {
        n = 0;
        for (int i = 0; i < childCount(); ++i)
            if (child(i)->tag() == "ui:cs-point") ++n;
    }
    // A negative count asks for no point.
    if (n < 0) n = 0;
    // Spreads n points evenly from 0 to 1, both ends included: five points get 0, 0.25, 0.5, 0.75
    // and 1. A single point sits in the middle at 0.5, which also avoids dividing by n - 1 = 0.
    const double start = n < 2 ? 0.5 : 0.0;
    const double step = n < 2 ? 0.0 : 1.0 / double(n - 1);
    // At most one axis is spread: x for a vertical layer, y for the others. Without isBalanced,
    // unset coordinates are 0.
    const bool spreadX = isBalanced && isVertical;
    const bool spreadY = isBalanced && !isVertical;

    CArray<CControlSurfacePoint, 1> points;
    double s = start;
    if (requested != 0) {
        for (int32_t i = 0; i < n; ++i, s += step) {
            CControlSurfacePoint point = defaultPoint;
            point.bandwidth = 0.0;
            point.isSet = 1;
            point.x = spreadX ? s : 0.0;
            point.y = spreadY ? s : 0.0;
            points.add(point);
        }
    } else {
        for (int i = 0; i < childCount(); ++i) {
            const CObject* item = child(i);
            if (item->tag() != "ui:cs-point") continue;
            CControlSurfacePoint point;
            point.colorIndex = item->getAttrInt(CString("color"));
            // -1 on the child stands for the colour of the layer.
            if (point.colorIndex == -1) point.colorIndex = defaultPoint.colorIndex;
            // The text is tested for emptiness first, because the boolean alone could not tell an
            // unset attribute from an explicit false, which has to override the layer.
            point.isFixedX = item->getAttrString(CString("is-fixed-x")).isEmpty()
                                 ? defaultPoint.isFixedX
                                 : item->getAttrBool(CString("is-fixed-x"));
            point.isFixedY = item->getAttrString(CString("is-fixed-y")).isEmpty()
                                 ? defaultPoint.isFixedY
                                 : item->getAttrBool(CString("is-fixed-y"));
            const int32_t kind = kindOf(item->getAttrString(CString("kind")));
            point.kind = kind >= 0 ? kind : defaultPoint.kind;
            point.x = item->getAttrString(CString("x")).isEmpty() ? (spreadX ? s : 0.0)
                                                                  : item->getAttrReal(CString("x"));
            point.y = item->getAttrString(CString("y")).isEmpty() ? (spreadY ? s : 0.0)
                                                                  : item->getAttrReal(CString("y"));
            points.add(point);
            // Advances for children with explicit coordinates too, so a position follows from the
            // child's place in the list. Of three children with an explicit y on the second, the
            // first still gets 0 and the third 1.
            s += step;
        }
    }
    // The record holds a copy that the handlers do not touch, so it is renewed here. Label lookup
    // falls back on it for a point beyond the stored list.
    record->defaultPoint = defaultPoint;
    TML_CHECK_OWNER(surface->setLayerPointCount(layerIndex, points.count()), fullName());
    surface->replaceLayerPoints(layerIndex, points);
    return nullptr;
}

// ---- UI parameters ------------------------------------------------------------------------------

void CControlSurfaceLayer::performRegisterUIParam(CUIParam* param) {
    // A parameter with a name not in the table is ignored, and a later one of the same name
    // replaces the earlier.
    CControlSurfaceLayerInfo* record = info();
    if (!record || !param) return;
    const CString& name = param->getAttrString(CString("name"));
    for (const ParamName& entry : kParamNames) {
        if (name != entry.name) continue;
        slotOf(*record, entry.slot) = param;
        // Kept here as well, so that updateParamState can recognise it by its pointer.
        if (entry.slot == kCount) countParam = param;
        return;
    }
}

void CControlSurfaceLayer::onUIParamActivated(CUIParam* param) {
    if (surface) surface->onLayerParamActivated(layerIndex, param);
}

void CControlSurfaceLayer::onUIParamDeactivated(CUIParam* param) {
    if (surface) surface->onLayerParamDeactivated(layerIndex, param);
}

// For the count parameter the order matters: the value goes into "point-count", rebuildPoints
// reads it back from there, and only then is the surface told of the change. A value of 4.6 gives
// five points; 0 falls back to the children.
CErrorList* CControlSurfaceLayer::updateParamState(CUIParam* param, int32_t first, int32_t count) {
    if (!surface) return nullptr;
    if (param && param == countParam) {
        CUIParamValue value;
        param->getValue(value, 0, -1);
        TML_CHECK_OWNER(setAttrReal(CString("point-count"), value[0], true), fullName());
        TML_CHECK_OWNER(rebuildPoints(), fullName());
    }
    TML_CHECK_OWNER(surface->onLayerParamChanged(layerIndex, param, first, count), fullName());
    return nullptr;
}

// ---- Attributes ---------------------------------------------------------------------------------

CErrorList* CControlSurfaceLayer::rebuildAfterChange() {
    // The description's values are all stored before initChilds builds the templates once: a
    // rebuild in between would keep the positions of the templates of a partial set of values
    // (the queued handlers run in no fixed order).
    if (initState() < kChildsDone) return nullptr;
    TML_CHECK_OWNER(rebuildPoints(), fullName());
    return nullptr;
}

// field belongs to defaultPoint. An unchanged value returns early, because a rebuild would hand
// the surface a fresh set of template points for nothing.
CErrorList* CControlSurfaceLayer::setTemplateField(int32_t& field, int32_t value) {
    if (field == value) return nullptr;
    field = value;
    return rebuildAfterChange();
}

// The stored byte is compared as a boolean, so any nonzero value equals true.
CErrorList* CControlSurfaceLayer::setTemplateFlag(uint8_t& field, bool value) {
    if (bool(field) == value) return nullptr;
    field = value;
    return rebuildAfterChange();
}

// Only the first code unit counts: "1" stores 49, the code from which the labels count up. An
// empty text leaves the previous base in place.
CErrorList* CControlSurfaceLayer::attrBasePointNum(CAttrValue* value) {
    const CString text = value ? value->getString() : CString();
    if (text.isEmpty()) return nullptr;
    return setTemplateField(defaultPoint.labelBase, int32_t(text.unitAt(0)));
}

CErrorList* CControlSurfaceLayer::attrColor(CAttrValue* value) {
    return setTemplateField(defaultPoint.colorIndex, value ? value->getInt() : 0);
}

// The value itself is not used; the object is looked up through the attribute. If none is found,
// null goes to the surface as the swatch.
CErrorList* CControlSurfaceLayer::attrColorSwatch(CAttrValue*) {
    CColorSwatch* swatch = nullptr;
    TML_CHECK_OWNER(findObjectByAttr(swatch, CString("color-swatch"), false), fullName());
    if (surface) surface->setLayerColorSwatch(layerIndex, swatch);
    return nullptr;
}

// At a threshold of 0, setFreeformDrawing thins out nothing, because it removes a point only if
// the threshold exceeds its distance, which is not negative.
CErrorList* CControlSurfaceLayer::attrFreeformDrawingDistanceThreshold(CAttrValue* value) {
    if (surface) surface->setFreeformDrawingDistanceThreshold(layerIndex, value ? value->getReal() : 0.0);
    return nullptr;
}

// A missing value passes 0; setFreeformDrawing clamps the layer's count to at least 2 before it
// uses it.
CErrorList* CControlSurfaceLayer::attrFreeformDrawingPointCount(CAttrValue* value) {
    if (surface) surface->setFreeformDrawingPointCount(layerIndex, value ? value->getInt() : 0);
    return nullptr;
}

// Acts like the template setters, but isBalanced is a member of this class and not part of
// defaultPoint.
CErrorList* CControlSurfaceLayer::attrIsBalanced(CAttrValue* value) {
    const bool on = value && value->getBool();
    if (on == isBalanced) return nullptr;
    isBalanced = on;
    return rebuildAfterChange();
}

CErrorList* CControlSurfaceLayer::attrIsDragSegments(CAttrValue* value) {
    if (surface) surface->setLayerDragSegments(layerIndex, value && value->getBool());
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrIsEditable(CAttrValue* value) {
    if (surface) surface->setLayerEditable(layerIndex, value && value->getBool());
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrIsFixedX(CAttrValue* value) {
    return setTemplateFlag(defaultPoint.isFixedX, value && value->getBool());
}

CErrorList* CControlSurfaceLayer::attrIsFixedY(CAttrValue* value) {
    return setTemplateFlag(defaultPoint.isFixedY, value && value->getBool());
}

CErrorList* CControlSurfaceLayer::attrIsSorted(CAttrValue* value) {
    if (surface) surface->setLayerSorted(layerIndex, value && value->getBool());
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrIsVertical(CAttrValue* value) {
    // The points stay where they are; the next rebuild spreads them along the new axis.
    isVertical = value && value->getBool();
    if (surface) surface->setLayerVertical(layerIndex, isVertical);
    return nullptr;
}

// The surface stores the opposite sense, so a missing value makes the layer visible.
CErrorList* CControlSurfaceLayer::attrIsHidden(CAttrValue* value) {
    if (surface) surface->setLayerVisible(layerIndex, !(value && value->getBool()));
    return nullptr;
}

// Kept as a name and resolved on use, as in resetSliderPoint, so the linked layer need not exist
// yet.
CErrorList* CControlSurfaceLayer::attrLinkedLayer(CAttrValue* value) {
    if (CControlSurfaceLayerInfo* record = info())
        record->linkedLayer = value ? value->getString() : CString();
    return nullptr;
}

// Text that kindOf does not know leaves the present kind unchanged instead of resetting it.
CErrorList* CControlSurfaceLayer::attrKind(CAttrValue* value) {
    const int32_t kind = kindOf(value ? value->getString() : CString());
    if (kind < 0) return nullptr;
    return setTemplateField(defaultPoint.kind, kind);
}

// Goes directly into the record without a rebuild, since the template points do not depend on it.
CErrorList* CControlSurfaceLayer::attrMinDistance(CAttrValue* value) {
    if (CControlSurfaceLayerInfo* record = info()) record->minDistance = value ? value->getReal() : 0.0;
    return nullptr;
}

// Connects one axis of the record with the range object the attribute names; which is 0 for x, 1
// for y and 2 for the alternative y range. The object found serves only to detect a missing range
// and to supply its full name.
CErrorList* CControlSurfaceLayer::bindRange(const char* attribute, int which) {
    CMinMax* range = nullptr;
    TML_CHECK_OWNER(findObjectByAttr(range, CString(attribute), false), fullName());
    CControlSurfaceLayerInfo* record = info();
    if (!record) return nullptr;
    CTarget<CMinMax*>& reference = which == 0   ? record->minMaxX
                                   : which == 1 ? record->minMaxY
                                                : record->minMaxYAlt;
    if (!range) {
        // An emptied attribute leaves the axis without a range.
        reference.reset();
        return nullptr;
    }
    reference.init(surface, range->fullName(), CString(), nullptr, CString());
    // Only the x and y ranges are listened to for "min-max-update"; for the alternative range no
    // listener is set here.
    if (which == 2)
        reference.setReportMissing(true);
    else
        reference.listen(CString("min-max-update"), CString("min-max-update"));
    return nullptr;
}

CErrorList* CControlSurfaceLayer::attrMinMaxX(CAttrValue*) {
    return bindRange("min-max-x", 0);
}

CErrorList* CControlSurfaceLayer::attrMinMaxY(CAttrValue*) {
    return bindRange("min-max-y", 1);
}

CErrorList* CControlSurfaceLayer::attrMinMaxYAlt(CAttrValue*) {
    return bindRange("min-max-y-alt", 2);
}

} // namespace tml
