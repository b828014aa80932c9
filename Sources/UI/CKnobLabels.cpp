/*
 * Builds one child text view for each entry of a value list and, in a separate step, sets them on
 * an arc by writing the outer borders of their view areas. initChilds has to fix the scaled
 * metrics before it calls onScaleValuesChange for the first set, since that method reads them;
 * later sets come through the event bound in describe. The two steps meet in the labels array,
 * where the index is the list position and so decides the angle.
 */
#include "UI/CKnobLabels.h"

#include "Core/Application.h"
#include "Core/CAttrMap.h"
#include "Core/ObjectClass.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"

#include <cmath>
#include <numbers>

namespace tml {

namespace {

// Unscaled metrics of the ring.
constexpr double kLabelRadius = 38.0;
constexpr double kLabelWidth = 16.0;
constexpr double kLabelHeight = 12.0;

} // namespace

void CKnobLabels::describe(CClassBinder<CKnobLabels>& binder) {
    TML_BIND_EVENT(binder, "scale-values-change", onScaleValuesChange);
}

CKnobLabels::~CKnobLabels() {
    scale.reset();
    // The label views are children; the tree deletes them.
    labels.clear();
}

CErrorList* CKnobLabels::initChilds() {
    TML_CHECK_OWNER(CPicture::initChilds(), fullName());
    labelRadius = kLabelRadius * uiScale;
    labelWidth = kLabelWidth * uiScale;
    labelHeight = kLabelHeight * uiScale;
    scale.init(this, CString(".scale"), CString(), nullptr, CString());
    scale.setReportMissing(true);
    scale.listen(CString("values-changed"), CString("scale-values-change"));
    TML_CHECK_OWNER(onScaleValuesChange(), fullName());
    return nullptr;
}

CErrorList* CKnobLabels::onScaleValuesChange() {
    // The old views are released before the list is resolved, so a list that no longer resolves
    // still ends with no labels.
    for (int i = 0; i < labels.count(); ++i)
        if (labels[i]) labels[i]->releaseBridged();
    const CValueList* list = scale.resolve();
    if (!list) {
        labels.clear();
        return nullptr;
    }
    const int n = list->count();
    labels.setCount(n);
    // Cleared up front because the loop below can return early: if creation fails at i = 2 of 5,
    // slots 2 to 4 stay null and handleViewAreaUpdate skips them.
    for (int i = 0; i < n; ++i) labels[i] = nullptr;

    const CString tag = getAttrString(CString("knob-labels-label-tag"));
    for (int i = 0; i < n; ++i) {
        CAttrMap attributes;
        attributes.setFromText("placement", CString("overlay"));
        attributes.setFromText("text-alignment", CString("center"));
        attributes.setFromText("title", list->value(i));
        // The attribute takes layout units, so the scale is divided out again: at scale 2,
        // labelWidth is 32 and 16 is written.
        attributes.setReal("width", labelWidth / uiScale);
        attributes.setReal("height", labelHeight / uiScale);
        CObject* child = nullptr;
        TML_CHECK_OWNER(createChild(child, tag, CString("label"), true, nullptr, &attributes), fullName());
        auto* label = dynamic_cast<CTextView*>(child);
        if (!label)
            return TML_ERROR(fullName(),
                             "@tmlstr_CKnobLabels_initChilds_FailScaleLabels Unable to create scale labels.");
        labels[i] = label;
    }
    if (viewArea) {
        viewArea->markChanged();
        viewArea->store()->addToApplyList(viewArea);
    }
    return nullptr;
}

CErrorList* CKnobLabels::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CPicture::handleViewAreaUpdate(total, clip), fullName());
    const CValueList* list = scale.resolve();
    if (!list || !viewArea) return nullptr;
    const int n = labels.count();
    const double width = viewArea->value(CViewArea::varWidth);
    const double height = viewArea->value(CViewArea::varHeight);
    for (int i = 0; i < n; ++i) {
        CTextView* label = labels[i];
        if (!label || !label->viewArea) continue;
        // A single label takes the middle, which also avoids dividing by n - 1 = 0.
        const double a = (n == 1 || list->count() == 1) ? 0.5 : double(i) / double(n - 1);
        const double angle = (0.15 + 0.7 * a) * 2.0 * std::numbers::pi - std::numbers::pi / 2.0;
        // With n = 5 and i = 0 the angle is -0.2 pi: cos 0.81 and sin -0.59 put the label about 31
        // left of and 22 below the centre at scale 1.
        label->viewArea->setOuterBorderLeft((width - labelWidth) / 2.0 - std::cos(angle) * labelRadius);
        label->viewArea->setOuterBorderTop((height - labelHeight) / 2.0 - std::sin(angle) * labelRadius);
    }
    return nullptr;
}

} // namespace tml
