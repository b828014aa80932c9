// CView: the layout's hand-over of the view's rectangles, and the listeners of area changes. Until
// they are built the hand-over writes the debug line only and the request does nothing.
#include "UI/CView.h"

namespace tml {

CErrorList* CView::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip), fullName());
    return nullptr;
}

CErrorList* CView::onRequestViewAreaUpdates() {
    return nullptr;
}

} // namespace tml
