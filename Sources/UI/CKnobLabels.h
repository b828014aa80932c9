#pragma once
// The ring of scale labels around a knob (class tag "ui:knob-labels"): a picture (its background
// image) whose child text views show the item texts of its child value list "scale". They cover
// 0.7 of a turn, starting at the lower left and passing the top on the way to the lower right.
// Item i of n sits at a = i / (n - 1)
// (a single item at a = 0.5, straight above the centre): its centre lies at the label radius from
// the view's centre in the direction (0.15 + 0.7 a) x 2 pi - pi / 2, measured clockwise from the
// left. Every "values-changed" of the list releases all labels (deferred, through the event
// bridge) and creates new ones from the run-time template "knob-labels-label-tag"; the next layout
// pass places them.
//
// Metrics at the interface scale s: radius 38 s, labels 16 s x 12 s window pixels (their "width"
// and "height" attributes stay 16 and 12 layout units). User-interface thread only.
#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "UI/CValueList.h"
#include "UI/Controls/CPicture.h"

namespace tml {

class CTextView;

class CKnobLabels : public CPicture {
    TML_OBJECT_CLASS(CKnobLabels)

public:
    static void describe(CClassBinder<CKnobLabels>& binder);

    CKnobLabels() = default;
    ~CKnobLabels() override;

    // The view's initChilds, the metrics, the reference to ".scale" with its "values-changed",
    // then the first labels.
    [[nodiscard]] CErrorList* initChilds() override;
    // "scale-values-change": the labels built anew from the list's texts.
    [[nodiscard]] virtual CErrorList* onScaleValuesChange();
    // The picture's hand-over, then every label placed on the arc.
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;

    // The label views in list order (null where creation failed); children of this view.
    CArray<CTextView*, 4> labels;
    double labelRadius = 0.0;
    double labelWidth = 0.0;
    double labelHeight = 0.0;
    CTarget<CValueList*> scale;
};

} // namespace tml
