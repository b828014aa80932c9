#pragma once
// The model of a control surface: a view on which control points (the bands of an equaliser, the
// single point of a slider) are shown and edited, held in layers. Each layer is a child object
// ("ui:control-surface-layer", CControlSurfaceLayer) that registers here during its init and gets a
// CControlSurfaceLayerInfo record, binds its points to UI parameters and hands the surface its
// point templates. The UI parameters are the truth: the model mirrors them, reading the changed
// elements back into the points whenever a layer reports a change, and edits are written to the
// parameters, gathered by the change combiner into one undo entry per action.
//
// The class chain: CControlSurface (the class of "ui:control-surface") : CControlSurfaceVisual
// (painting) : CControlSurfaceEvents (attribute and event handlers) : CControlSurfaceBase (this
// model and the initialisation).
//
// Configuration read once by init: "is-dblclick-add-point", "is-draw-segments", "is-export-x",
// "is-export-y", "is-export-bw", "is-freehand-mode-allowed" (forced on by
// "is-simple-xy-param-mode"), "is-gain-shown", "is-selection-area-enabled", "is-show-hairlines",
// "is-simple-xy-ignore-minmax", "is-simple-xy-param-mode" (a layer's points all share a single
// two-component "ui-param-xy" parameter), "is-zooming-enabled", "freehand-right-button-delta",
// "max-point-number-shown", "max-point-number-shown-groups" and "add-band-auto-types" (triples
// "from,to,type", parts trimmed, numbers by the integer rule, a part that is no number reads 0,
// a triple left incomplete is dropped). References: "ui.global-settings", "interface-client"
// (required: init fails when it does not resolve), "color-swatch", "ruler" (blank-separated
// paths), "scroller-base-view-x", "scroller-base-view-y", "scroller-base-view-y-alt",
// "spectrum-container" and, with zooming, "zoom-in-label". Init publishes the read-out defaults
// ("curpos-active-color" "Default", "curpos-alignment" "bottom", "curpos-band-sel" -1 and the four
// "curpos-hide-..." 1), makes the auto-scroll timer child from the run-time template "timer-tag"
// at 60 ticks per second and subscribes to "on-csv-load" and "on-csv-save" of its own.
// "control-surface-ready" is sent once the children are initialised.
//
// Coordinates: points hold plot coordinates, x and y from 0 to 1 (y upwards) over the plot
// rectangle, which is 0.001 wide and high until the first layout; mapAxisValue converts between a
// plot coordinate and the normalised value of the bound parameter through the layer's CMinMax
// range of that axis.
//
// A layer's point count is never negative, nor above kMaxPoints: a count parameter below 0 counts
// as 0 points.
//
// Edits reach the parameters through applyPointChanges: the pending moves and the points and
// layers queued for rewriting are turned into normalised values and written in runs of consecutive
// elements into the change combiner's open entry; in simple x-y mode a layer's points are kept in
// x order in its xy parameter, every point reference following its point.
//
// User-interface thread only; no lock.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CDragInfo.h"
#include "UI/CPoint.h"
#include "UI/CRect.h"
#include "UI/CUIParamChangeCombiner.h"
#include "UI/CView.h"
#include "UI/Controls/CAddBandAutoType.h"
#include "UI/Controls/CControlSurfaceLayerInfo.h"
#include "UI/Controls/CControlSurfacePoint.h"
#include "UI/Controls/CControlSurfacePointMarker.h"
#include "UI/Controls/CControlSurfacePointMove.h"
#include "UI/Controls/CControlSurfacePointRef.h"
#include "UI/Controls/CControlSurfaceSegment.h"
#include "UI/Controls/CControlSurfaceSlider.h"
#include "UI/Controls/CControlSurfaceStructs.h"
#include "UI/Controls/CControlSurfaceSweep.h"

#include <cstdint>

namespace tml {

class CAudioInterfaceClient;
class CColorSwatch;
class CGlobalSettings;
class CTextView;
class CUIParam;
struct CUIParamValue;

// Stores lo when value is below it, hi when above it; returns the value held before.
double clampExchange(double& value, double lo, double hi);

class CControlSurfaceBase : public CView, public CControlSurfaceStructs {
    TML_OBJECT_CLASS(CControlSurfaceBase)

public:
    // The largest number of points a layer holds.
    static constexpr int32_t kMaxPoints = 65536;
    // The largest number of points a simple x-y layer without count parameter may have.
    static constexpr int32_t kSimpleXyMaxPoints = 999;
    // Doubles closer than this count as equal.
    static constexpr double kTolerance = 2.220446049250313e-16;

    // The colour slots init names.
    enum ColorSlot : int32_t {
        kColorSelectBg = 0,
        kColorSelectLine = 1,
        kColorSegment = 2,
        kColorSegmentUnderlay = 3,
        kColorCrosshairLine = 4,
        kColorGraphCurrentLines = 5,
    };

    CControlSurfaceBase();
    // Ends a drag still running (the pointer put back and shown); the references withdraw their
    // subscriptions, so no timer tick or range update reaches the surface afterwards.
    ~CControlSurfaceBase() override;

    // Reads the configuration, binds the references, opens the change combiner's first entry,
    // publishes the read-out defaults, adds the four cells, names the colour slots and makes the
    // auto-scroll timer. Fails when "interface-client" does not resolve and when "timer-tag" names
    // no run-time template.
    [[nodiscard]] CErrorList* init() override;
    // The view's initChilds, the sweep's set-up, the read-outs, the zoom-in label; then
    // "control-surface-ready".
    [[nodiscard]] CErrorList* initChilds() override;
    // Ends the drags and removes the change combiner's open entry (which holds no change: every
    // action commits its own) while the UI parameters still exist.
    [[nodiscard]] CErrorList* deinit() override;

    // Take the scroller base views' offsets (the pointer handlers' class does); draw-side refresh
    // of the point labels. Nothing here.
    virtual void updateScrollOffsets();
    virtual void updatePointLabels();

    // ---- Layers ---------------------------------------------------------------------------------

    // A new layer record named name; returns its index (names need not be unique).
    int32_t addLayer(const CString& name);
    // The first layer of that name, -1 when none.
    int32_t findLayerByName(const CString& name) const;
    // The record of a layer, null for an index outside the layers.
    CControlSurfaceLayerInfo* layerAt(int32_t layer) const;
    // A layer's parameter became usable: the layer is active when every bound per-point parameter
    // is; a layout pass follows.
    void onLayerParamActivated(int32_t layer, CUIParam* param);
    // A layer's parameter became unusable: the layer is inactive; a layout pass follows.
    void onLayerParamDeactivated(int32_t layer, CUIParam* param);
    // Elements first to first + count - 1 of a layer's parameter changed (count below 1: all of
    // them): the model follows.
    [[nodiscard]] CErrorList* onLayerParamChanged(int32_t layer, CUIParam* param, int32_t first,
                                                  int32_t count);
    // Reads every bound parameter of the layer into it again; errors are logged.
    void reloadLayer(int32_t layer);
    // The layer's point count and its largest allowed value in a group (-1: the current one).
    // "UIParamCount not defined." for a layer without count parameter outside simple x-y mode.
    [[nodiscard]] CErrorList* getPointCount(int32_t layer, int32_t& count, int32_t& maximum, int32_t group);
    // Takes over a layer's rebuilt point templates; points that existed keep their position along
    // the axes their template does not fix.
    virtual void replaceLayerPoints(int32_t layer, const CArray<CControlSurfacePoint, 1>& points);
    // A new point count (below 0 counts as 0): new points are read from the parameters, the
    // order rebuilt, a layout pass queued.
    [[nodiscard]] virtual CErrorList* setLayerPointCount(int32_t layer, int32_t count);
    // The layer's display order: ascending along its axis (y for a vertical layer) when sorted,
    // equal positions in index order; otherwise index order.
    void rebuildPointOrder(int32_t layer);

    // The layer setters of the layer object's attributes; each changes the record only when the
    // value differs (the swatch: when the reference does not name it now).
    virtual void setLayerColorSwatch(int32_t layer, CColorSwatch* swatch);
    virtual void setLayerDragSegments(int32_t layer, bool on);
    virtual void setLayerEditable(int32_t layer, bool on);
    virtual void setLayerSorted(int32_t layer, bool on);
    virtual void setLayerVertical(int32_t layer, bool on);
    virtual void setLayerVisible(int32_t layer, bool visible);
    virtual void setFreeformDrawingDistanceThreshold(int32_t layer, double value);
    virtual void setFreeformDrawingPointCount(int32_t layer, int32_t value);

    // ---- Selection ------------------------------------------------------------------------------

    // True while nothing is selected; otherwise whether a layer whose xy or y parameter is param
    // has that point selected.
    virtual bool isPointSelected(CUIParam* param, int32_t point);
    // Empties the selection; with publish the layers' selection parameters follow.
    void clearSelection(bool publish);
    // Shows the point in its layer's "ui-param-sel" (point + 1), clearing that of the current
    // band's layer when it is bound to another bridge.
    void publishSelectedPoint(const CControlSurfacePointRef& ref);
    // Adds an existing point of an active layer with shown points to the selection (once); flagged
    // adds it to flaggedSelection too, otherwise takes it out of that.
    void addToSelection(const CControlSurfacePointRef& ref, bool flagged);

    // ---- Editing --------------------------------------------------------------------------------

    // Removes a point from its layer: the last point takes its place (simple x-y mode: the points
    // after it move down), the count drops by one; unless quiet, one undo entry "Control point
    // remove". A quiet removal with the sweep's filter mode set only removes a point of that mode.
    [[nodiscard]] virtual CErrorList* removePoint(const CControlSurfacePointRef& ref, bool quiet,
                                                  int32_t group);
    // Simple x-y mode: the point's y back to its parameter's default.
    [[nodiscard]] CErrorList* resetPointY(const CControlSurfacePointRef& ref);

    // ---- Coordinates ----------------------------------------------------------------------------

    // Converts a plot coordinate of a layer's axis to the normalised value of its parameter
    // (toParam) or back, through the axis range; the value itself without range or parameter, or
    // in simple x-y mode with "is-simple-xy-ignore-minmax". Never a non-finite number: what would
    // be one gives 0. Not clamped.
    double mapAxisValue(bool isY, int32_t layer, double value, bool toParam);
    // The view-pixel position of the pressed point or of the pressed place on the pressed segment;
    // false (and the plot's bottom-left corner) when there is none.
    bool getPressAnchor(CPoint& out);
    // The pointer is outside the surface, or the right button is down.
    bool isCursorOutside();

    // ---- Writing points back (CControlSurfaceWriteBack.cpp) -------------------------------------

    // Queues a changed point for the next applyPointChanges (its whole layer in simple x-y mode
    // while the points are the parameter's defaults).
    void markPointForRewrite(const CControlSurfacePointRef& ref);
    // Writes the pending moves and the queued points and layers to the parameters, one call per
    // run of consecutive elements, into the change combiner's open entry (the caller commits);
    // in simple x-y mode the written layers are sorted again.
    [[nodiscard]] CErrorList* applyPointChanges();
    // The channel group the layer's x, y or xy parameter addresses; -1 for none.
    int32_t getLayerGroup(int32_t layer) const;
    // Simple x-y mode with enable and an xy parameter: the layer's elements in x order (equal x in
    // index order; an extra point, normalised, inserted after equal x), the model and every point
    // reference following; the parameter is rewritten only when the order changed.
    [[nodiscard]] CErrorList* sortLayerPoints(int32_t layer, bool enable, int32_t group,
                                              const CUIParamValue* extra);
    // Puts the selection aside under the old context key and brings back the one of the new key,
    // without the references to points that no longer exist.
    void switchSelectionContext();

    // ---- Hit testing, hover and current band (CControlSurfaceHitTest.cpp) ----------------------

    // The marker under (x, y) (view pixels), the latest of equal distance; xOnly: the nearest in
    // x wherever the pointer is. -1 for none.
    int32_t nearestMarker(double x, double y, bool editableOnly, bool xOnly) const;
    // The segment within 6 pixels of (x, y) whose foot lies at least 12 pixels from both ends.
    int32_t nearestSegment(double x, double y, bool editableOnly);
    // The fraction of the way along the segment of (x, y)'s foot; out takes the foot (view pixels)
    // when it lies strictly inside.
    double getSegmentFraction(double x, double y, int32_t segment, CPoint& out);
    bool isOverSelectedPoint(double x, double y) const;
    bool isInSelectionArea(double x, double y) const;
    // The point, else the segment, and the slider under the pointer become the hover state.
    void updateHover(double x, double y);
    // Holds the update reports of the editable layers' per-point parameters.
    void holdLayerParamUpdates();
    // Slider mode: invalidates the sliders whose point, hover or selection changed, or rebuilds
    // them when the marker count changed; otherwise a layout pass.
    void refreshSliders();
    // Slider mode: the hit point's parameters back to their defaults (and the linked layer's with
    // alsoLinked); the hover state is cleared in any case.
    void resetSliderPoint(double x, double y, bool alsoLinked);
    // The point shown by the read-outs; "curpos-band-sel" follows (-1 for an invalid ref).
    [[nodiscard]] CErrorList* setCurrentBand(const CControlSurfacePointRef& ref);
    // Selects the next (+1) or previous (-1) marker in screen order, wrapping around.
    [[nodiscard]] CErrorList* stepSelection(int32_t delta);
    // The label of a point: one character, labelBase + index, within the shown numbers.
    CString getPointLabelText(const CControlSurfacePointRef& ref) const;
    // The point's record, null for a point that does not exist.
    CControlSurfacePoint* getPoint(const CControlSurfacePointRef& ref) const;
    // The layer takes part in hits: editable, active, with its points shown.
    bool isEditableLayer(int32_t layer) const;

    // ---- Adding points (CControlSurfaceAddPoint.cpp) --------------------------------------------

    // Adds a point to a layer at a view position in a group (-1: current): element n of every
    // bound parameter and the count n + 1 in one undo entry "Control point add" (a sweep records
    // none); in simple x-y mode inserted in x order between the first and last point.
    [[nodiscard]] CErrorList* addPoint(int32_t layer, double x, double y, bool isSweep, int32_t group);

    // ---- Freeform drawing (CControlSurfaceFreeform.cpp) -----------------------------------------

    // Switches a layer between its control points and freeform drawing, one undo entry "Freeform
    // drawing mode toggle" restoring points and mode: on resamples the curve through the points
    // into freeformDrawingPointCount points spread evenly over x (clamped to 2 .. 999); off drops
    // every point closer than freeformDrawingDistanceThreshold to the line through its neighbours.
    // Nothing for the mode the layer has, nor for a layer without xy or freeform-drawing parameter.
    [[nodiscard]] CErrorList* setFreeformDrawing(int32_t layer, bool on);

    // ---- Picking, the point popup and filter types (CControlSurfacePicking.cpp) ----------------

    // After a click: the point under (x, y) joins the selection flagged (with toggle, a selected
    // one leaves it), else the segment under it is picked with both ends. Never fails.
    [[nodiscard]] CErrorList* pickAt(double x, double y, bool toggle, bool editableOnly);
    // Opens the filter-type popup of the editable point under (x, y) whose layer names a filter-mode
    // value list; the point becomes the only selection and, with the press position, the place
    // where a point picked from the popup is added. Nothing in slider or simple x-y mode.
    [[nodiscard]] CErrorList* openPointPopup(double x, double y);
    // Switches a point's filter off (remembering its type) or on again (the remembered type, else
    // one chosen from "add-band-auto-types" by the point's frequency); onlySwitchOn leaves a filter
    // that is on alone. With commit, one undo entry "Filter type change".
    void toggleFilterType(const CControlSurfacePointRef& ref, bool onlySwitchOn, bool commit);

    // ---- Read-outs and the unhold timer (CControlSurfaceReadouts.cpp) ---------------------------

    // Publishes the pointer's or the shown point's x, note, y and bandwidth texts and places the
    // crosshair cells.
    [[nodiscard]] CErrorList* updateCursorReadouts();
    // The note (letter, sharp, octave: "A4") and the detune in cents of a frequency; both empty
    // for one that is no positive finite number.
    static void noteOfFrequency(double frequency, CString& note, CString& detune);
    // "current-graph-point": the hovered point, else the current band, while its filter is on
    // (with force whatever its filter); -1 otherwise.
    [[nodiscard]] CErrorList* updateCurrentGraphPoint(bool force);
    // (Re)starts the 0.2-second timer that releases the held updates; a running one is stopped
    // first, releasing what it held.
    [[nodiscard]] CErrorList* startUnholdTimer();
    [[nodiscard]] CErrorList* stopUnholdTimer();
    // "curpos-db-delta": the level difference between two spectra at the pointer's column.
    [[nodiscard]] CErrorList* updateDbDeltaReadout();

    // ---- Helpers --------------------------------------------------------------------------------

    // Marks the surface's layout area changed and queues it for the next layout pass.
    void requestLayout();
    // Whether the point exists: its layer is one of the layers and its index below the count.
    bool pointExists(const CControlSurfacePointRef& ref) const;
    // The context key of the active layer: "Group=" group ",Bridge=" bridge name of its xy (simple
    // x-y mode) or x parameter; unchanged when that has no bridge.
    void updateContextKey(int32_t layer);

    // ---- Configuration --------------------------------------------------------------------------

    bool isDblclickAddPoint = false;
    bool isDrawSegments = false;
    bool isExportX = false;
    bool isExportY = false;
    bool isExportBw = false;
    bool isFreehandModeAllowed = false;
    bool isGainShown = false;
    bool isSelectionAreaEnabled = false;
    bool isShowHairlines = false;
    bool isSimpleXyIgnoreMinmax = false;
    bool isSimpleXyParamMode = false;
    bool isZoomingEnabled = false;
    double freehandRightButtonDelta = 0.0;
    int32_t maxPointNumberShown = 0;
    int32_t maxPointNumberShownGroups = 0;
    COwnedArray<CAddBandAutoType> addBandAutoTypes;

    // ---- References -----------------------------------------------------------------------------

    CTarget<CGlobalSettings*> globalSettings;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    CTarget<CColorSwatch*> colorSwatch;
    COwnedArray<CTarget<CView*>> rulers;
    CTarget<CView*> scrollerBaseViewX;
    CTarget<CView*> scrollerBaseViewY;
    CTarget<CView*> scrollerBaseViewYAlt;
    CTarget<CView*> spectrumContainer;
    CTarget<CObject*> autoScrollTimer;
    CTarget<CObject*> unholdTimer;
    CTarget<CObject*> updateTimer;
    CTarget<CTextView*> zoomInLabel;

    // ---- Members --------------------------------------------------------------------------------

    CUIParamChangeCombiner changeCombiner;
    CDragInfo dragInfo;
    CControlSurfaceSweep sweep;

    double plotX = 0.0;
    double plotY = 0.0;
    double plotWidth = 0.0;
    double plotHeight = 0.0;
    double scrollOffsetX = 0.0;
    double scrollOffsetY = 0.0;
    bool scrollOffsetsChanged = false;
    CRect selectionArea;

    int32_t selectionAreaCell = -1;
    int32_t cursorCellA = -1;
    int32_t cursorCellB = -1;
    int32_t pointLineCell = -1;

    int32_t activeLayer = 0;
    CControlSurfacePointRef pressPoint;
    CControlSurfacePointRef currentBand;
    CControlSurfacePointRef pendingCurrentBand;
    // Published by the selection operations; nothing assigns it yet, so it stays (-1, -1).
    CControlSurfacePointRef selectedPoint;
    CControlSurfacePointRef hoverPoint;
    CControlSurfacePointRef hoverSlider;
    CControlSurfacePointRef lastAddedPoint;
    // What the left press grabbed: a point (pressSegment, its name kept from when it held a
    // segment's first point), else a segment (its index in segments) and the fraction of the way
    // along it where the pointer took hold.
    CControlSurfacePointRef pressSegment;
    int32_t pressSegmentIndex = -1;
    double pressSegmentFraction = 0.0;
    int32_t hoverSegment = -1;
    // The segment the last pickAt hit, -1 for none.
    int32_t pickedSegment = -1;
    // Where the point popup was opened: the layer of its point and the press position (view
    // pixels); a point picked from the popup while nothing is selected is added there.
    int32_t popupLayer = 0;
    CPoint popupPosition;

    bool isCrosshairShown = false;
    bool isSliderMode = false;
    // A freeform stroke (left button in simple x-y mode, or right button) is being drawn.
    bool isDragging = false;
    // Set by the right press, cleared first by the right release.
    bool isRightButtonDown = false;
    bool skipGraphPointRefresh = false;
    bool pointLabelsDirty = false;
    bool graphPointDirty = false;
    bool isShadowHidden = true;
    bool isMouseOutside = true;

    // ---- Point model ----------------------------------------------------------------------------

    COwnedArray<CControlSurfaceLayerInfo> layers;
    CArray<CControlSurfacePointRef, 4> selectedPoints;
    CArray<CControlSurfacePointRef, 4> flaggedSelection;
    CArray<CControlSurfacePointRef, 4> hoveredPoints;
    CArray<CControlSurfacePointRef, 4> segmentPoints;
    COwnedArray<CControlSurfaceSegment> segments;
    CString contextKey;
    CString selectionContext;
    CMap<CString, CArray<CControlSurfacePointRef, 4>> savedSelections;
    CMap<CString, CArray<CControlSurfacePointRef, 4>> savedFlaggedSelections;
    CArray<CControlSurfacePointMove, 4> pendingMoves;
    CMap<int32_t, uint8_t> layersToRewrite;
    CMap<int32_t, CMap<int32_t, uint8_t>> pointsToRewrite;
    COwnedArray<CControlSurfacePointMarker> pointMarkers;
    CArray<CControlSurfaceSliderRect, 4> sliderRects;
    CArray<CControlSurfaceSlider, 4> sliders;
    uint8_t pointsFromDefaults = 0;
    uint8_t segmentMismatch = 0;

private:
    // The parts of init: the configuration and the auto-scroll timer.
    void readConfiguration();
    void parseAddBandAutoTypes();
    [[nodiscard]] CErrorList* createAutoScrollTimer();
    // A value of a parameter: component 0 of element 0 in a group (-1: current).
    static double firstValue(CUIParam* param, int32_t group);
    // applyPointChanges' staging of one point's values.
    struct PendingValues;
    void stagePointValues(int32_t layer, int32_t point, PendingValues& pending);
    // removePoint's part that writes the parameters.
    void removeFromParams(CControlSurfaceLayerInfo& info, int32_t layer, int32_t point, int32_t count,
                          bool quiet, int32_t group);
};

} // namespace tml
