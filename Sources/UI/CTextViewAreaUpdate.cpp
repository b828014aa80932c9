// CTextView: the area update. The layout pass hands the view its rectangles; the view keeps its
// text model's borders, wrap width and centring height in step, fits its own height to its text
// under "max-text-height", and carries out the requests that need a laid-out view.
#include "Core/Application.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"

#include <cmath>

namespace tml {

namespace textviewareaupdate {

// Two sizes are the same when they differ by at most this.
constexpr double kSameSize = 2.220446049250313e-16;
// A text up to this many layout units taller than the limit still gets its own height.
constexpr double kHeightSlack = 8.0;
// Added to a fitted height.
constexpr double kHeightPad = 0.3;

bool differs(double a, double b) {
    return std::fabs(a - b) > kSameSize;
}

} // namespace textviewareaupdate

CErrorList* CTextView::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    using namespace textviewareaupdate;
    TML_CHECK_OWNER(CView::handleViewAreaUpdate(total, clip), fullName());
    if (!textWrapper || !viewArea) return nullptr;
    CTextWrapper& model = *textWrapper;
    CViewArea& area = *viewArea;

    const double left = area.value(CViewArea::varInnerLeft);
    const double right = area.value(CViewArea::varInnerRight);
    const double top = area.value(CViewArea::varInnerTop);
    const double bottom = area.value(CViewArea::varInnerBottom);
    if (differs(left, model.leftBorder()) || differs(right, model.rightBorder()) ||
        differs(top, model.topBorder()) || differs(bottom, model.bottomBorder())) {
        model.setBorders(left, top, right, bottom);
        model.requestRewrap();
    }

    double widest = 0.0;
    double height = 0.0;
    model.getTextSize(widest, height);
    if (maxTextHeight > 1.0 && differs(height, lastAutoHeight)) {
        lastAutoHeight = height;
        const double units = height / uiScale;
        const double fitted = maxTextHeight + kHeightSlack > units ? units + kHeightPad : maxTextHeight;
        TML_CHECK_OWNER(setAttrReal(CString("height"), fitted, true), fullName());
        area.store()->addToMeasureList(&area);
    }
    if (differs(area.totalRect().width, model.wrapWidth())) {
        model.setWrapWidth(area.totalRect().width);
        area.store()->addToMeasureList(&area);
    }
    if (differs(area.totalRect().height, model.viewHeight())) {
        model.setViewHeight(area.totalRect().height);
        area.store()->addToMeasureList(&area);
    }
    refreshHighlightCells();

    if (isEditBoxPending) {
        isEditBoxPending = false;
        TML_CHECK_OWNER(createEditBox(), fullName());
    }
    if (isVirtualKeyboardPending) {
        isVirtualKeyboardPending = false;
        TML_CHECK_OWNER(openVirtualKeyboard(), fullName());
    }
    return nullptr;
}

} // namespace tml
