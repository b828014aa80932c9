#pragma once
// A ruler (class tag "ui:ruler"): a narrow view along one edge of another view, the ruled view,
// that shows the scale of a value range (attribute "min-max") for it: tick images of the image set
// (index kind x 8 + side x 2 + variant; side 0 top, 1 bottom, 2 left, 3 right; variant 0 with
// "is-hairline-inward") at the tick positions, and label views with the values or titles.
//
// Changing the range, the stepping, the titles or a scale attribute, or a new layout of the ruled
// view, asks for an update (requestUpdate); the next layout pass then runs update
// (CRulerUpdate.cpp), which rebuilds the scale, the marks and the label views and ends with
// "hairlines-update", after which graphs read getHairlinePositions to draw matching grid lines.
//
// Label views are children of the ruler created from the run-time template "label-tag" when more
// are needed than exist; surplus ones are only hidden (opacity 0) and reused later. A label view
// that cannot be created ends the pass and is not kept, so the label-view array holds only views.
// User-interface thread only.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CIntPoint.h"
#include "UI/CMinMax.h"
#include "UI/CRulerScale.h"
#include "UI/CValueList.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CRuler : public CView {
    TML_OBJECT_CLASS(CRuler)

public:
    static void describe(CClassBinder<CRuler>& binder);

    CRuler() = default;
    ~CRuler() override;

    // The view's init, the range and ruled-view references (both running "update-ruler" on a new
    // target and on their updates; "view-ready" of a ruled view that does not exist yet), then
    // the attributes read once.
    [[nodiscard]] CErrorList* init() override;
    // The view's initChilds, the titles list, the hint's channel list, then "ruler-ready".
    [[nodiscard]] CErrorList* initChilds() override;
    // The view's hand-over, then update.
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;
    void paint() override;
    // With "is-show-hairlines" and marks of at least one kind.
    bool isPaintable(int32_t pass) override;

    [[nodiscard]] virtual CErrorList* attrLabelFormat(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrLabelShift(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrLabelSize(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrMinMax(CAttrValue* value);
    // Entries "minor/major" separated by blanks; a malformed entry fails and keeps the entries
    // read before it, without an update.
    [[nodiscard]] virtual CErrorList* attrRulerStepping(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrStepMajor(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrStepMinor(CAttrValue* value);
    // "titles-update" and "update-ruler": requestUpdate.
    [[nodiscard]] virtual CErrorList* onUpdateRuler();
    // The hint template with every "%s" replaced by the channel list's texts joined by ", " ("N/A"
    // for none); nothing while the list does not resolve.
    [[nodiscard]] virtual CErrorList* onUpdateHint();

    // Marks the ruler's area changed and puts it once on the layout's apply list.
    void requestUpdate();
    // The scale, marks and label views from the current range and geometry; "hairlines-update".
    [[nodiscard]] CErrorList* update();
    // The positions of all marks as fractions of the scale's span (kinds ascending); empty for a
    // span under one pixel.
    void getHairlinePositions(CArray<double>& positions);
    // The tick nearest to position over all kinds (kinds ascending, a later tick only when strictly
    // nearer); position itself without ticks.
    static double snapToTick(const CMap<int32_t, CArray<double>>& tickMap, double position);

    CTarget<CValueList*> audioRoutingLabels;
    // Tick kind to the mark points paint draws, window pixels.
    CMap<int32_t, CArray<CIntPoint>> markMap;
    CString hintTemplate;
    // True when the ruled view's owner sets the scale's start and end on its own.
    bool isSpanFixed = false;
    bool exportChannelsToHint = false;
    bool hairlineInward = false;
    bool showHairlines = false;
    bool showLabels = false;
    bool vertical = false;
    double labelFontHeight = 0.0;
    // Children of the ruler, index = label slot.
    CArray<CView*> labelViews;
    double labelShift = 0.0;
    CString labelTag;
    // Per label view, the text last set as its title.
    COwnedArray<CString> shownTitles;
    CTarget<CMinMax*> range;
    CTarget<CView*> ruledView;
    CRulerScale scale;
    double rulerSize = 0.0;

private:
    // The image side of the ruler's placement: 0 top, 1 bottom, 2 left, 3 right.
    int32_t side() const;
    // Grows the label views to count; an error ends the pass.
    [[nodiscard]] CErrorList* createLabels(int32_t count);
};

} // namespace tml
