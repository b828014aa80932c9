#pragma once
// One layer of a control surface (class tag "ui:control-surface-layer"), a child of the surface:
// the description's side of a layer. It has no visual of its own. At init it finds its parent
// surface and registers there by its "name" (the surface keeps the layer's state in a record
// addressed by the returned index) and notes the full name of "filter-mode-value-list"; its
// UI parameter children attach through its update-handler face and are filed in the record by
// their names; its attributes reach the record through the surface's layer setters.
//
// Point templates: "point-count" (an integer; 0 or absent: one point per "ui:cs-point" child, a
// negative count: none) points made from the layer's own template ("base-point-num": the label of
// the first point, its first character; "color"; "kind": "point" or "anchor"; "is-fixed-x",
// "is-fixed-y"), spread evenly over 0..1 along x ("is-balanced" and "is-vertical") or y
// ("is-balanced" alone), else at 0. A "ui:cs-point" child gives its own "color" (-1: the layer's,
// absent: 0), "is-fixed-x", "is-fixed-y", "kind" (the layer's when absent) and "x", "y" (the
// even spread's position when absent); its label base stays '1'. Every rebuild hands the count and
// the templates to the surface, which keeps where the points were along axes the templates do not
// fix. A rebuild runs at initChilds, when a template attribute changes its value afterwards, and
// when the count parameter ("ui-param-count") changes: its value, rounded half away from zero,
// becomes "point-count".
//
// Attributes passed on every time they are set: "color-swatch", "freeform-drawing-distance-
// threshold", "freeform-drawing-point-count", "is-drag-segments", "is-editable", "is-sorted",
// "is-vertical", "is-hidden" (the negated visible flag), "linked-layer", "min-distance", and the
// ranges "min-max-x", "min-max-y" (their "min-max-update" reaches the surface) and
// "min-max-y-alt". An emptied range or swatch leaves the layer without one; a path that names a
// missing object or one of another class fails the handler and keeps the earlier binding.
//
// User-interface thread only.
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/Controls/CControlSurfacePoint.h"

#include <cstdint>

namespace tml {

class CControlSurface;
class CControlSurfaceLayerInfo;
class CMinMax;

class CControlSurfaceLayer : public CObject, public CUIParamUpdateHandler {
    TML_OBJECT_CLASS(CControlSurfaceLayer)

public:
    CControlSurfaceLayer() = default;
    ~CControlSurfaceLayer() override = default;

    static void describe(CClassBinder<CControlSurfaceLayer>& binder);

    // Finds the parent surface ("Unable to find object '^' (...)" or "Incompatible type of object
    // '^' (...)"), registers and notes the filter-mode value list.
    [[nodiscard]] CErrorList* init() override;
    // The children's initChilds, then the final rebuild.
    [[nodiscard]] CErrorList* initChilds() override;

    // Rebuilds the point templates and hands them, with their count, to the surface.
    [[nodiscard]] CErrorList* rebuildPoints();

    [[nodiscard]] virtual CErrorList* attrBasePointNum(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrColor(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrColorSwatch(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrFreeformDrawingDistanceThreshold(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrFreeformDrawingPointCount(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsBalanced(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsDragSegments(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsEditable(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsFixedX(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsFixedY(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsSorted(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsVertical(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsHidden(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrLinkedLayer(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrKind(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMinDistance(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMinMaxX(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMinMaxY(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMinMaxYAlt(CAttrValue* value);

    void performRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    CControlSurfacePoint defaultPoint;
    // Not owned: the parent surface; null before init.
    CControlSurface* surface = nullptr;
    bool isBalanced = false;
    bool isVertical = false;
    int32_t layerIndex = -1;
    // Not owned: the child named "ui-param-count".
    CUIParam* countParam = nullptr;

private:
    // The layer's record on the surface, or null before init.
    CControlSurfaceLayerInfo* info() const;
    // Rebuilds for a changed template value once the layer's children exist.
    [[nodiscard]] CErrorList* rebuildAfterChange();
    // Stores a template field and rebuilds when it changed.
    [[nodiscard]] CErrorList* setTemplateField(int32_t& field, int32_t value);
    [[nodiscard]] CErrorList* setTemplateFlag(uint8_t& field, bool value);
    // Binds one of the record's range references to the range the attribute names.
    [[nodiscard]] CErrorList* bindRange(const char* attribute, int which);
};

} // namespace tml
