// CKnob: the multi-change view that lists every active group's value while Alt-gestures change them
// all, and the linked knobs that follow a gesture.
#include "UI/CKnob.h"

#include "Core/Application.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamController.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"

#include <algorithm>

namespace tml {

namespace knobmultichange {

// The multi-change view's top border above the knob, unscaled pixels, with and without labels.
constexpr double kTopWithLabels = -62.0;
constexpr double kTopWithoutLabels = -50.0;

} // namespace knobmultichange

// ---- Multi-change -------------------------------------------------------------------------------

CErrorList* CKnob::showMultiChange(bool show) {
    CView* view = multiChangeView.resolve();
    if (!view || show == isMultiChangeShown) return nullptr;
    if (show)
        TML_CHECK_OWNER(view->setStates(CString("show"), false), fullName());
    else
        TML_CHECK_OWNER(view->unsetStates(CString("show"), false), fullName());
    if (controller) controller->isMultiChange = show;
    isMultiChangeShown = show;
    return nullptr;
}

CErrorList* CKnob::collectMultiChangeItems(COwnedArray<CString>& labels, COwnedArray<CString>& values) {
    labels.clear();
    values.clear();
    if (!uiParam) return nullptr;
    CValueList* list = nullptr;
    TML_CHECK_OWNER(findObjectByAttr(list, CString("active-audio-groups"), true), fullName());
    for (int i = 0; i < list->count(); ++i) {
        COwnedArray<CString> parts;
        list->rawValue(i).split(parts, ';', true);
        if (parts.count() != 2) continue;
        labels.add(*parts[0]);
        // Groups count from 1; a number that does not read lists the current group.
        bool ok = false;
        const int32_t number = parts[1]->toInt(0, &ok);
        CString text;
        uiParam->formatValue(element, text, 0, ok ? number - 1 : -1, -1);
        values.add(text);
    }
    return nullptr;
}

CErrorList* CKnob::updateMultiChange() {
    CView* view = multiChangeView.resolve();
    if (!view || !isMultiChangeShown) return nullptr;
    COwnedArray<CString> labels;
    COwnedArray<CString> values;
    TML_CHECK_OWNER(collectMultiChangeItems(labels, values), fullName());
    const int32_t n = labels.count();
    CView* items = nullptr;
    TML_CHECK_OWNER(view->findObjectChecked(items, CString(".items")), fullName());

    // Items asked to be released earlier that are gone by now are forgotten; those still there are
    // no longer items. Only this refresh makes children here, after this check, so a pointer left
    // in the list cannot stand for a new item.
    for (int i = releasingItems.count() - 1; i >= 0; --i) {
        bool present = false;
        for (int c = 0; c < items->childCount() && !present; ++c)
            present = items->child(c) == releasingItems[i];
        if (!present) releasingItems.removeAt(i);
    }
    CArray<CObject*, 8> live;
    for (int c = 0; c < items->childCount(); ++c)
        if (releasingItems.indexOf(items->child(c)) < 0) live.add(items->child(c));

    // Each item has a name of its own: the deferred release finds its object by full name. A new
    // item may share the name of an older one still waiting for its release; that one comes first
    // among the children, so the release still takes the old one.
    const CString& itemTag = view->getAttrString(CString("multichange-item-tag"));
    while (live.count() < n) {
        CString name("item");
        name.append(CString::fromInt(live.count(), 0, 10));
        CView* made = nullptr;
        TML_CHECK_OWNER(items->createChild(made, itemTag, name, true, nullptr, nullptr), fullName());
        live.add(made);
    }
    for (int i = live.count() - 1; i >= n; --i) {
        live[i]->releaseBridged();
        releasingItems.add(live[i]);
    }

    for (int32_t i = 0; i < n; ++i) {
        TML_CHECK_OWNER(live[i]->setAttribute(CString("group-name"), *labels[i], true), fullName());
        TML_CHECK_OWNER(live[i]->setAttribute(CString("value"), *values[i], true), fullName());
    }

    if (CErrorList* error = viewArea->updateLayout())
        return TML_PASS(TML_PASS(error, fullName()), fullName());

    // Centred over the knob, kept inside the root view; above the knob, higher with labels shown.
    const double knobWidth = viewArea->totalRect().width;
    const double knobX = viewArea->totalRect().x;
    const double viewWidth = view->viewArea->totalRect().width;
    const double rootWidth = rootView && rootView->viewArea ? rootView->viewArea->totalRect().width : 0.0;
    const double left =
        std::min(rootWidth - knobX - viewWidth, std::max(-knobX, (knobWidth - viewWidth) / 2.0));
    CGlobalSettings* settings = globalSettings.resolve();
    const bool labelsShown = settings && settings->showKnobLabels();
    view->viewArea->setOuterBorderLeft(left);
    view->viewArea->setOuterBorderTop(
        (labelsShown ? knobmultichange::kTopWithLabels : knobmultichange::kTopWithoutLabels) * uiScale);
    return nullptr;
}

// ---- Linked knobs ------------------------------------------------------------------------------

void CKnob::bindLinkedKnobs() {
    if (!linkedKnobs.isEmpty() || !parent()) return;
    const CString& text = getAttrString(CString("linked-knob"));
    if (text.isEmpty()) return;
    COwnedArray<CString> parts;
    text.split(parts, ' ', false);
    for (const CString* part : parts) {
        CString path(*part);
        path.append(".knob-base");
        const CString name = parent()->getFullName(path);
        // The empty part names the container's own knob: this one.
        if (name == fullName()) continue;
        CTarget<CKnob*>* link = linkedKnobs.addNew();
        link->init(this, name, CString(), nullptr, CString());
        link->setReportMissing(true);
    }
}

void CKnob::setLinkedGesture(bool follow, double x, double y, bool reset) {
    if (follow) {
        if (isLinkedActive) return;
        isLinkedActive = true;
        CGlobalSettings* settings = globalSettings.resolve();
        const bool radial = settings && settings->radialKnobMode() && gestureKind != kLinear;
        for (CTarget<CKnob*>* link : linkedKnobs) {
            CKnob* knob = link->resolve();
            if (!knob || knob == this || !knob->controller || knob->isDisabledInChain() || knob->element < 0)
                continue;
            if (reset) {
                knob->controller->resetValues(knob->element, 1);
            } else if (radial) {
                knob->gestureKind = kRadial;
                knob->controller->startDrag(CUIParamController::kAbsolute, knob->element, 1, nullptr);
                knob->controller->setDragValue(knob->angleToValue(x, y));
            } else {
                // The follower's drag takes its movement and factor from this knob's.
                knob->gestureKind = kLinear;
                knob->controller->startDrag(CUIParamController::kOffset, knob->element, 1, controller);
            }
            knob->isLinkedActive = false;
            knob->isLinkedInversed = false;
            knob->bindLinkedKnobs();
        }
        return;
    }
    if (!isLinkedActive) return;
    for (CTarget<CKnob*>* link : linkedKnobs)
        if (CKnob* knob = link->resolve(); knob && knob != this) finishGesture(knob);
    isLinkedActive = false;
}

void CKnob::finishGesture(CKnob* knob) {
    knob->endOwnGesture();
    if (!knob->isLinkedActive) return;
    // Cleared first, so that knobs linked in a ring end once.
    knob->isLinkedActive = false;
    knob->isLinkedInversed = false;
    for (CTarget<CKnob*>* link : knob->linkedKnobs)
        if (CKnob* follower = link->resolve(); follower && follower != knob) finishGesture(follower);
}

CErrorList* CKnob::syncFollowersMultiChange(bool show) {
    for (CTarget<CKnob*>* link : linkedKnobs)
        if (CKnob* knob = link->resolve(); knob && knob != this)
            TML_CHECK_OWNER(knob->showMultiChange(show), fullName());
    return nullptr;
}

} // namespace tml
