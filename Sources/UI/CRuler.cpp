/*
 * Feeds a ruler's attributes into its scale, follows the range, ruled view and titles it depends
 * on, and draws the resulting tick marks. init sets up the references to the range and the ruled
 * view before it reads the attributes; initChilds adds the lists for titles and channel names.
 * Attribute setters and events store what changed and go through requestUpdate, which queues the
 * ruler's area for the layout pass. Painting and the hairline query both read markMap, so they
 * show the marks of the last update, not attributes set since.
 */
#include "UI/CRuler.h"

#include "Core/Application.h"
#include "Core/ObjectClass.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CViewArea.h"

#include <cmath>

namespace tml {

namespace {

constexpr double kRulerTolerance = CRulerScale::kTolerance;

// Changes of kTolerance or less are not stored; a NaN compares false and is not stored either.
bool rulerRealChanged(double stored, double value) {
    return std::fabs(stored - value) > kRulerTolerance;
}

// A stepping number: the whole part parsed, else 0.
double rulerStepNumber(const CString& text) {
    // Text that does not parse and infinite values both end as 0, a step for which the scale's
    // linear tick pass adds nothing.
    bool ok = false;
    const double value = text.isWide() ? parseDecimal(text.chars16(), &ok) : parseDecimal(text.chars8(), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace

void CRuler::describe(CClassBinder<CRuler>& binder) {
    TML_BIND_ATTR(binder, "label-format", attrLabelFormat);
    TML_BIND_ATTR(binder, "label-shift", attrLabelShift);
    TML_BIND_ATTR(binder, "label-size", attrLabelSize);
    TML_BIND_ATTR(binder, "min-max", attrMinMax);
    TML_BIND_ATTR(binder, "ruler-stepping", attrRulerStepping);
    TML_BIND_ATTR(binder, "step-major", attrStepMajor);
    TML_BIND_ATTR(binder, "step-minor", attrStepMinor);
    TML_BIND_EVENT(binder, "titles-update", onUpdateRuler);
    TML_BIND_EVENT(binder, "update-hint", onUpdateHint);
    TML_BIND_EVENT(binder, "update-ruler", onUpdateRuler);
}

CRuler::~CRuler() {
    ruledView.reset();
    range.reset();
    scale.titles.reset();
    audioRoutingLabels.reset();
    // The label views are children; the tree deletes them.
    labelViews.clear();
}

CErrorList* CRuler::init() {
    TML_CHECK_OWNER(CView::init(), fullName());
    const CString update("update-ruler");
    range.init(this, CString(), update, nullptr, CString("min-max"));
    range.listen(CString("min-max-update"), update);
    ruledView.init(this, CString(), update, nullptr, CString("ruled-view"));
    ruledView.listen(CString("view-area-update"), update);
    if (!ruledView.resolve()) {
        const CString& path = getAttrString(CString("ruled-view"));
        if (!path.isEmpty()) listenObject(getFullName(path), CString("view-ready"), update);
    }

    isSpanFixed = false;
    exportChannelsToHint = getAttrBool(CString("is-export-channels-to-hint"));
    hairlineInward = getAttrBool(CString("is-hairline-inward"));
    showHairlines = getAttrBool(CString("is-show-hairlines"));
    showLabels = getAttrBool(CString("is-show-labels"));
    vertical = true;
    labelFontHeight = getAttrReal(CString("label-font-height"));
    labelShift = getAttrReal(CString("label-shift"));
    labelTag = getAttrString(CString("label-tag"));
    rulerSize = getAttrReal(CString("ruler-size"));
    scale.titleMode = getAttrBool(CString("is-labels-linear"));
    scale.halfRange = getAttrBool(CString("is-waveform"));
    // Whole pixels: a label-size of 10 at a uiScale of 1.25 is 12.5 and becomes 13, which makes
    // labelSpacing 15.6.
    scale.labelSize = roundHalfAway(getAttrReal(CString("label-size")) * uiScale);
    scale.lineCount = getAttrInt(CString("line-count"));
    // Computed here only: a later label-size keeps it.
    scale.labelSpacing = 1.2 * scale.labelSize;
    return nullptr;
}

CErrorList* CRuler::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    scale.titles.init(this, CString(), CString(), nullptr, CString("titles"));
    if (!getAttrBool(CString("is-ignore-titles-update")))
        scale.titles.listen(CString("values-changed"), CString("titles-update"));
    if (exportChannelsToHint) {
        // Kept apart because onUpdateHint writes its result into the same "hint" attribute; read
        // again later, that would hold the filled text and no placeholders to replace.
        hintTemplate = getAttrString(CString("hint"));
        audioRoutingLabels.init(this, CString(), CString(), nullptr, CString("audio-routing-labels"));
        audioRoutingLabels.setReportMissing(true);
        audioRoutingLabels.listen(CString("values-changed"), CString("update-hint"));
        TML_CHECK_OWNER(onUpdateHint(), fullName());
    }
    TML_CHECK_OWNER(notifyEvent(CString("ruler-ready"), false), fullName());
    return nullptr;
}

CErrorList* CRuler::attrLabelFormat(CAttrValue* value) {
    const CString& text = value->getString();
    if (text != scale.labelFormat) scale.setLabelFormat(text, fullName());
    requestUpdate();
    return nullptr;
}

CErrorList* CRuler::attrLabelShift(CAttrValue* value) {
    const double shift = value->getReal();
    if (rulerRealChanged(labelShift, shift)) labelShift = shift;
    requestUpdate();
    return nullptr;
}

CErrorList* CRuler::attrLabelSize(CAttrValue* value) {
    const double size = roundHalfAway(value->getReal() * uiScale);
    if (rulerRealChanged(scale.labelSize, size)) scale.labelSize = size;
    requestUpdate();
    return nullptr;
}

// The value is not read here; init tied the range target to this attribute, so asking for an
// update is all that is left.
CErrorList* CRuler::attrMinMax(CAttrValue*) {
    requestUpdate();
    return nullptr;
}

// Order matters: the scale's rebuild takes the first entry whose minor step is wide enough on
// screen, so entries have to run from fine to coarse, as in "1/5 10/50".
CErrorList* CRuler::attrRulerStepping(CAttrValue* value) {
    scale.stepping.clear();
    COwnedArray<CString> entries;
    value->getString().split(entries, ' ', true);
    for (int i = 0; i < entries.count(); ++i) {
        COwnedArray<CString> steps;
        entries[i]->split(steps, '/', true);
        // Only the number of parts is checked: "5" fails, while "a/5" passes with a minor step of
        // 0.
        if (steps.count() != 2)
            return TML_ERROR(fullName(),
                             "@tmlstr_CRuler_init_BadRulerStepping Invalid ruler-stepping format.");
        auto* step = new CRulerStep();
        step->minor = rulerStepNumber(*steps[0]);
        step->major = rulerStepNumber(*steps[1]);
        scale.stepping.add(step);
    }
    requestUpdate();
    return nullptr;
}

CErrorList* CRuler::attrStepMajor(CAttrValue* value) {
    const double step = value->getReal();
    if (rulerRealChanged(scale.majorStep, step)) scale.majorStep = step;
    requestUpdate();
    return nullptr;
}

CErrorList* CRuler::attrStepMinor(CAttrValue* value) {
    const double step = value->getReal();
    if (rulerRealChanged(scale.minorStep, step)) scale.minorStep = step;
    requestUpdate();
    return nullptr;
}

CErrorList* CRuler::onUpdateRuler() {
    requestUpdate();
    return nullptr;
}

CErrorList* CRuler::onUpdateHint() {
    const CValueList* list = audioRoutingLabels.resolve();
    if (!list) return nullptr;
    const CString hint = list->fillTemplate(hintTemplate, "N/A");
    TML_CHECK_OWNER(setAttribute(CString("hint"), hint, true), fullName());
    return nullptr;
}

// While the ruler has no view area the request is simply dropped.
void CRuler::requestUpdate() {
    if (!viewArea) return;
    viewArea->markChanged();
    viewArea->store()->addToApplyList(viewArea);
}

int32_t CRuler::side() const {
    switch (viewArea ? viewArea->placement() : CViewArea::placementNone) {
    case CViewArea::placementBottom:
        return 1;
    case CViewArea::placementLeft:
        return 2;
    case CViewArea::placementRight:
        return 3;
    default:
        return 0;
    }
}

void CRuler::paint() {
    // The same for all marks of one paint; a mark of kind 2 on the right edge without
    // hairlineInward draws image 2 x 8 + 3 x 2 + 1 = 23.
    const int32_t base = side() * 2 + (hairlineInward ? 0 : 1);
    for (auto* entry = markMap.begin().node(); entry; entry = entry->next()) {
        const CArray<CIntPoint>& points = entry->value();
        const int32_t index = entry->key() * 8 + base;
        for (int i = 0; i < points.count(); ++i)
            drawImage(index, true, points[i].x, points[i].y, 0, 1.0, false, false, false);
    }
}

bool CRuler::isPaintable(int32_t) {
    return showHairlines && markMap.count() > 0;
}

// Both directions measure from the ruled view's top or left edge. With start 0, end 200 and the
// view at 50, a mark at 100 gives (100 - 0 - 50) / 200 = 0.25; with start 200 and end 0 it gives
// (0 + 50 - 100) / -200 = 0.25 as well.
void CRuler::getHairlinePositions(CArray<double>& positions) {
    positions.clear();
    const double span = scale.end - scale.start;
    if (std::fabs(span) < 1.0) return;
    // Marks are in window pixels, so the ruled view's own offset is taken out again; with a fixed
    // span, or while the view or its area is missing, it stays 0.
    double origin = 0.0;
    if (!isSpanFixed) {
        if (CView* ruled = ruledView.resolve(); ruled && ruled->viewArea) {
            const CRect& total = ruled->viewArea->totalRect();
            origin = vertical ? total.y : total.x;
        }
    }
    for (auto* entry = markMap.begin().node(); entry; entry = entry->next()) {
        const CArray<CIntPoint>& points = entry->value();
        for (int i = 0; i < points.count(); ++i) {
            const double c = vertical ? points[i].y : points[i].x;
            positions.add(span > 0.0 ? (c - scale.start - origin) / span : (scale.end + origin - c) / span);
        }
    }
}

} // namespace tml
