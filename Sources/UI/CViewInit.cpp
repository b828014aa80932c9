// CView: initialisation, detaching and the layout. Until the views' own initialisation is built,
// init runs the placement layer's (through the layers' chain), postInit CObject's and then
// measureContent, initChilds CObject's, detach CObject's, and refreshLayout the layout pass.
#include "UI/CView.h"

#include "UI/CViewArea.h"

namespace tml {

CErrorList* CView::init() {
    TML_CHECK_OWNER(CViewBaseCtlEvents::init(), fullName());
    return nullptr;
}

CErrorList* CView::postInit() {
    TML_CHECK_OWNER(CObject::postInit(), fullName());
    TML_CHECK_OWNER(measureContent(), fullName());
    return nullptr;
}

CErrorList* CView::initChilds() {
    TML_CHECK_OWNER(CViewBaseCtlEvents::initChilds(), fullName());
    return nullptr;
}

void CView::detach() {
    CObject::detach();
}

CErrorList* CView::refreshLayout() {
    if (!viewArea) return nullptr;
    TML_CHECK_OWNER(viewArea->updateLayout(), fullName());
    return nullptr;
}

} // namespace tml
