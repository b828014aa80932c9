/*
 * Sets up and tears down what the control surface shares among its parts: targets to other
 * objects, options copied from attributes, drawing cells, colours, the undo combiner and the
 * auto-scroll timer. init does most of this and stops at the first error; initChilds then builds
 * on the options, prepares the sweep and announces the surface as ready. deinit ends a running
 * drag and closes the combiner before the view itself goes down. The small functions at the end
 * are empty defaults and the request for a new layout.
 */
#include "UI/Controls/CControlSurfaceBase.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CAttrMap.h"
#include "UI/CColorSwatch.h"
#include "UI/CGlobalSettings.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"

namespace tml {

namespace controlsurfacebase {

// The rate of the auto-scroll timer, ticks per second.
constexpr int32_t kAutoScrollFps = 60;
// The plot's width and height before the first layout: no mapping divides by zero.
constexpr double kInitialPlotSize = 0.001;

} // namespace controlsurfacebase

using namespace controlsurfacebase;

CControlSurfaceBase::CControlSurfaceBase() = default;

// A surface deleted outside the tree's teardown has not run deinit: the drag member ends its drag.
CControlSurfaceBase::~CControlSurfaceBase() = default;

// The order matters in places: the client must resolve before the combiner is set up, and the
// options must be read before the simple x-y mode adjusts them.
CErrorList* CControlSurfaceBase::init() {
    TML_CHECK_OWNER(CView::init(), fullName());

    globalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    globalSettings.setReportMissing(true);
    // With an empty path, the target is found through the attribute named last; the global
    // settings above use a fixed path instead.
    interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient.setReportMissing(true);
    colorSwatch.init(this, CString(), CString(), nullptr, CString("color-swatch"));
    colorSwatch.setReportMissing(true);

    // The combiner opens an undo entry through the client at once: without one no edit of the
    // surface could become an undo step.
    CAudioInterfaceClient* client = interfaceClient.resolve();
    if (!client)
        return TML_ERROR(fullName(),
                         "@tmlstr_CControlSurfaceBase_init_NoInterfaceClient Control surface needs an "
                         "interface client ('%1').",
                         getAttrString(CString("interface-client")));
    changeCombiner.init(client);

    COwnedArray<CString> names;
    // One target per space-separated name: "a b" adds two entries to rulers.
    getAttrString(CString("ruler")).split(names, ' ', true);
    for (int i = 0; i < names.count(); ++i)
        rulers.addNew()->init(this, *names[i], CString(), nullptr, CString());

    readConfiguration();
    // Must follow readConfiguration, which would otherwise overwrite it: simple x-y mode allows
    // freehand drawing whatever the attribute says.
    if (isSimpleXyParamMode) isFreehandModeAllowed = true;
    graphPointDirty = true;

    TML_CHECK_OWNER(setAttribute(CString("curpos-active-color"), CString("Default"), true), fullName());
    TML_CHECK_OWNER(setAttribute(CString("curpos-alignment"), CString("bottom"), true), fullName());
    TML_CHECK_OWNER(setAttrInt(CString("curpos-band-sel"), -1, true), fullName());
    for (const char* name :
         {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values", "curpos-hide-td-values"})
        TML_CHECK_OWNER(setAttrInt(CString(name), 1, true), fullName());

    // Stands in until a layout stores the real size; addPoint, for one, divides by both values.
    plotWidth = kInitialPlotSize;
    plotHeight = kInitialPlotSize;

    selectionAreaCell = addCell();
    cursorCellA = addCell();
    cursorCellB = addCell();
    isCrosshairShown = false;
    pointLineCell = addCell();

    isShowHairlines = getAttrBool(CString("is-show-hairlines"));

    if (colorSlots) {
        colorSlots->setColorName(kColorSelectBg, CString("/CSSelectBG"));
        colorSlots->setColorName(kColorSelectLine, CString("/CSSelectLine"));
        colorSlots->setColorName(kColorSegment, CString("/CSSegment"));
        // The one colour name here that comes from an attribute; the others are fixed.
        colorSlots->setColorName(kColorSegmentUnderlay, getAttrString(CString("segment-underlay-color")));
        colorSlots->setColorName(kColorCrosshairLine, CString("/CrosshairLine"));
        colorSlots->setColorName(kColorGraphCurrentLines, CString("/GraphCurrentLines"));
    }

    parseAddBandAutoTypes();

    scrollerBaseViewX.init(this, CString(), CString(), nullptr, CString("scroller-base-view-x"));
    scrollerBaseViewY.init(this, CString(), CString(), nullptr, CString("scroller-base-view-y"));
    scrollerBaseViewYAlt.init(this, CString(), CString(), nullptr, CString("scroller-base-view-y-alt"));
    spectrumContainer.init(this, CString(), CString(), nullptr, CString("spectrum-container"));

    TML_CHECK_OWNER(createAutoScrollTimer(), fullName());

    // The surface listens to itself: its own "on-csv-load" and "on-csv-save" come back as the two
    // perform events.
    listenObject(fullName(), CString("on-csv-load"), CString("perform-csv-load"));
    listenObject(fullName(), CString("on-csv-save"), CString("perform-csv-save"));
    return nullptr;
}

// Takes copies of the attributes; a later change of an attribute does not reach these fields
// unless this runs again.
void CControlSurfaceBase::readConfiguration() {
    freehandRightButtonDelta = getAttrReal(CString("freehand-right-button-delta"));
    isDblclickAddPoint = getAttrBool(CString("is-dblclick-add-point"));
    isDrawSegments = getAttrBool(CString("is-draw-segments"));
    isExportX = getAttrBool(CString("is-export-x"));
    isExportY = getAttrBool(CString("is-export-y"));
    isExportBw = getAttrBool(CString("is-export-bw"));
    isFreehandModeAllowed = getAttrBool(CString("is-freehand-mode-allowed"));
    isGainShown = getAttrBool(CString("is-gain-shown"));
    isSelectionAreaEnabled = getAttrBool(CString("is-selection-area-enabled"));
    isSimpleXyIgnoreMinmax = getAttrBool(CString("is-simple-xy-ignore-minmax"));
    isSimpleXyParamMode = getAttrBool(CString("is-simple-xy-param-mode"));
    isZoomingEnabled = getAttrBool(CString("is-zooming-enabled"));
    maxPointNumberShown = getAttrInt(CString("max-point-number-shown"));
    maxPointNumberShownGroups = getAttrInt(CString("max-point-number-shown-groups"));
}

// Turns a comma-separated list into rows of from, to and filter type. "20,200,3,201,2000,5" gives
// two rows, and addPoint picks type 3 for a value of 200. Both limits are inclusive and the first
// matching row wins, so the order of overlapping ranges counts. Rows are appended without
// clearing, so a second call would double them.
void CControlSurfaceBase::parseAddBandAutoTypes() {
    COwnedArray<CString> parts;
    getAttrString(CString("add-band-auto-types")).split(parts, ',', true);
    // Whole triples only; one or two parts left over are dropped.
    for (int i = 0; i + 2 < parts.count(); i += 3) {
        int32_t numbers[3];
        for (int k = 0; k < 3; ++k) {
            bool ok = false;
            numbers[k] = parts[i + k]->trim().toInt(0, &ok);
            // A part that is not a number becomes 0 and keeps its place, so the triples after it
            // stay aligned.
            if (!ok) numbers[k] = 0;
        }
        CAddBandAutoType* row = addBandAutoTypes.addNew();
        row->rangeFrom = numbers[0];
        row->rangeTo = numbers[1];
        row->filterType = numbers[2];
    }
}

// Creates the timer as a child from the tag in "timer-tag", with its rate overridden, and receives
// each "tick" as the event "auto-scroll-timer".
CErrorList* CControlSurfaceBase::createAutoScrollTimer() {
    CAttrMap overrides;
    overrides.setInt("fps", kAutoScrollFps);
    CObject* timer = nullptr;
    if (CErrorList* error = createChild(timer, getAttrString(CString("timer-tag")),
                                        CString("auto-scroll-timer"), true, &overrides, nullptr)) {
        // createChild can fail after it has already handed out an object; that one is destroyed so
        // that no half-made timer stays in the tree.
        if (timer) destroyTree(timer);
        return TML_PASS(error, fullName());
    }
    // Held by path and not by pointer, and set up only once the creation has succeeded.
    autoScrollTimer.init(this, timer->fullName(), CString(), nullptr, CString());
    autoScrollTimer.setReportMissing(true);
    autoScrollTimer.listen(CString("tick"), CString("auto-scroll-timer"));
    return nullptr;
}

CErrorList* CControlSurfaceBase::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    TML_CHECK_OWNER(sweep.init(this), fullName());
    TML_CHECK_OWNER(updateCursorReadouts(), fullName());
    // Relies on init having read the option; without zooming the label target stays unset.
    if (isZoomingEnabled) {
        zoomInLabel.init(this, CString(), CString(), nullptr, CString("zoom-in-label"));
        zoomInLabel.setReportMissing(true);
    }
    // Sent last, so that listeners find the sweep and the cursor readouts already prepared.
    TML_CHECK_OWNER(notifyEvent(CString("control-surface-ready"), false), fullName());
    return nullptr;
}

CErrorList* CControlSurfaceBase::deinit() {
    // The drag ends first, while the combiner and the view are still set up.
    if (dragInfo.isActive) dragInfo.endDrag();
    isDragging = false;
    changeCombiner.deinit();
    return CView::deinit();
}

void CControlSurfaceBase::updateScrollOffsets() {}

// Does nothing at this level; addPoint calls it once the layer has been reloaded.
void CControlSurfaceBase::updatePointLabels() {}

// Marks the area as changed and queues it in its layout store. Before there is a view area this
// does nothing; without a store only the mark is set.
void CControlSurfaceBase::requestLayout() {
    if (!viewArea) return;
    viewArea->markChanged();
    if (CLayoutExprStore* store = viewArea->store()) store->addToApplyList(viewArea);
}

} // namespace tml
