// CView: the window and popup events. Each succeeds doing nothing until the views' window and
// popup events are built.
#include "UI/CView.h"

namespace tml {

CErrorList* CView::onCloseWindow() {
    return nullptr;
}

CErrorList* CView::onPreCloseWindow(CAttrMap*) {
    return nullptr;
}

CErrorList* CView::onPopupCreated(CAttrMap*) {
    return nullptr;
}

CErrorList* CView::onPopupToggle(CAttrMap*) {
    return nullptr;
}

CErrorList* CView::onPopupResult(CAttrMap*) {
    return nullptr;
}

} // namespace tml
