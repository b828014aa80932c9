// The window renderer's popups and closing: the open popup recorded and closed, a popup that lost
// the activation closed on the deactivate timer's tick, a window closed through the window closer
// and a stand-alone application's main window closed.
#include "UI/CWindowRenderer.h"

#include "Core/CAttrMap.h"
#include "UI/CView.h"

namespace tml {

CErrorList* CWindowRenderer::onPopupChanged(CAttrMap* arguments) {
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    const CString& openerPath = arguments->getString(CString("opener"));
    CObject* owner = openerPath.isEmpty() ? nullptr : findObject(openerPath);
    CWindowRenderer* popup = nullptr;
    const CString& popupPath = arguments->getString(CString("popup"));
    if (CObject* root = popupPath.isEmpty() ? nullptr : findObject(popupPath)) {
        const CString& window = root->getAttrString(CString("window"));
        popup = window.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(findObject(window));
    }
    shared->setPopup(owner, popup);
    return nullptr;
}

CErrorList* CWindowRenderer::onPopupClose() {
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    if (CWindowRenderer* popup = shared->getPopupWindow())
        TML_CHECK_OWNER(popup->runEvent(CString("close-window")), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onDeactivateWindow() {
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    // Only the open popup closes when it loses the activation.
    if (shared->getPopupWindow() == this)
        TML_CHECK_OWNER(setAttrInt(CString("popup-deactivated"), 1, true), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onDeactivateTimer() {
    if (getAttrBool(CString("popup-deactivated")))
        TML_CHECK_OWNER(runEvent(CString("close-window")), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onCloseWindow() {
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    TML_CHECK_OWNER(shared->requestClose(this), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onPerformCloseWindow() {
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    if (m_isPopupWindow) {
        // The owner hears of it first; when it fails, the popup stays as it is.
        const CString& ownerName = shared->popupOwnerName();
        if (CObject* owner = ownerName.isEmpty() ? nullptr : findObject(ownerName))
            TML_CHECK_OWNER(owner->runEvent(CString("popup-closed")), fullName());
        shared->setPopup(nullptr, nullptr);
    }
    destroyNativeWindow(true);
    // The tree goes later, with every window opened from this one.
    if (m_rootView) m_rootView->releaseBridged();
    return nullptr;
}

CErrorList* CWindowRenderer::onCloseApp() {
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    // An editor inside a host's window is closed by the host.
    CWindowRenderer* main = shared->getMainWindow();
    if (main && !main->isEmbedded() && main->rootView())
        TML_CHECK_OWNER(main->rootView()->runEvent(CString("close-window")), fullName());
    return nullptr;
}

} // namespace tml
