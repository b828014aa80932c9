/*
 * Keeps the open windows, the main window, the popup and the last pressed window as full names,
 * and turns a name into a renderer when it is needed. Registering or unregistering a window edits
 * the name list and then runs updateBlocking, which resolves the whole list before it changes a
 * view. requestClose resolves the same list and hands the closer an ordered queue, while
 * openWindow passes its request on to the opener. The process-wide list of these objects is
 * separate from that state and is touched only under its own lock.
 */
#include "UI/CWindowSharedData.h"

#include "Core/CArray.h"
#include "Core/ObjectClass.h"
#include "Platform/CCriticalSection.h"
#include "Platform/CNativeWindowSystem.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace tml {

namespace {

// Every window shared data object of the process, under its lock.
struct SharedDataList {
    CCriticalSection lock;
    // Plain pointers, not owned: an object has to be taken out in deinit before it is destroyed.
    CArray<CWindowSharedData*> items;
};

SharedDataList& sharedDataList() {
    // Created at the first call, so it exists whichever object is set up first.
    static SharedDataList list;
    return list;
}

} // namespace

CWindowSharedData::~CWindowSharedData() = default;

void CWindowSharedData::describe(CClassBinder<CWindowSharedData>& binder) {
    TML_BIND_ATTR(binder, "is-show-hints", attrIsShowHints);
}

CErrorList* CWindowSharedData::initChilds() {
    // The base class goes first: if it fails, the object never joins the process-wide list.
    TML_CHECK_OWNER(CObject::initChilds(), fullName());
    {
        SharedDataList& list = sharedDataList();
        CCriticalSectionLock guard(list.lock);
        list.items.add(this);
    }
    m_windowCloser.init(this, CString(".window-closer"), CString(), nullptr, CString());
    m_windowCloser.setReportMissing(true);
    m_windowOpener.init(this, CString(".window-opener"), CString(), nullptr, CString());
    m_windowOpener.setReportMissing(true);
    return nullptr;
}

CErrorList* CWindowSharedData::deinit() {
    {
        SharedDataList& list = sharedDataList();
        CCriticalSectionLock guard(list.lock);
        const int index = list.items.indexOf(this);
        // The index is negative when initChilds failed before the add; there is nothing to remove
        // then.
        if (index >= 0) list.items.removeAt(index);
    }
    return CObject::deinit();
}

CErrorList* CWindowSharedData::attrIsShowHints(CAttrValue* value) {
    m_isShowHints = value->getBool();
    return nullptr;
}

// ---- Open windows -------------------------------------------------------------------------------

CErrorList* CWindowSharedData::registerWindow(CWindowRenderer* renderer) {
    // The name goes in before updateBlocking, which resolves every listed name at once, so the
    // renderer must already be findable by its full name.
    m_windowNames.add(new CString(renderer->fullName()));
    TML_CHECK_OWNER(updateBlocking(), fullName());
    return nullptr;
}

CErrorList* CWindowSharedData::unregisterWindow(CWindowRenderer* renderer) {
    for (int i = 0; i < m_windowNames.count(); ++i) {
        if (*m_windowNames[i] == renderer->fullName()) {
            m_windowNames.removeAt(i);
            break;
        }
    }
    TML_CHECK_OWNER(updateBlocking(), fullName());
    // The main window is looked up by name, so the renderer must still be findable here; the name
    // is cleared only after the comparison.
    if (getMainWindow() == renderer) {
        m_mainWindowName = CString();
        // A main window of its own ends the program's loop; one inside a host's window never does.
        if (!renderer->isEmbedded()) CNativeWindowSystem::current().postQuit(0);
    }
    return nullptr;
}

// Appends to the array without emptying it, and on an error leaves the renderers found so far in
// it, so callers pass a fresh array and drop it on failure.
CErrorList* CWindowSharedData::resolveWindows(CArray<CWindowRenderer*>& windows) const {
    for (int i = 0; i < m_windowNames.count(); ++i) {
        CWindowRenderer* renderer = nullptr;
        TML_CHECK_OWNER(findObjectChecked(renderer, *m_windowNames[i]), fullName());
        windows.add(renderer);
    }
    return nullptr;
}

CErrorList* CWindowSharedData::updateBlocking() {
    CArray<CWindowRenderer*> windows;
    TML_CHECK_OWNER(resolveWindows(windows), fullName());
    CWindowRenderer* modal = nullptr;
    // Runs from the newest window back and stops at the first modal one. With A, modal B and modal
    // C registered in that order, C is chosen, and B is blocked like A unless its root view lies
    // under C's.
    for (int i = windows.count() - 1; i >= 0 && !modal; --i) {
        CView* root = windows[i]->rootView();
        if (root && root->getAttrBool(CString("is-modal-window"))) modal = windows[i];
    }
    const CString blockedName("is-blocked");
    for (CWindowRenderer* window : windows) {
        CView* root = window->rootView();
        if (!root) continue;
        // Without a modal window this is false for every window, which lifts the blocks set
        // earlier.
        const bool blocked = modal && window != modal &&
                             !(modal->rootView() && root->isDescendantOf(modal->rootView()->fullName()));
        TML_CHECK_OWNER(root->setAttrInt(blockedName, blocked ? 1 : 0, true), fullName());
    }
    if (modal) {
        // The hint and the hover may belong to a window that has just been blocked.
        TML_CHECK_OWNER(setHintView(nullptr, nullptr), fullName());
        TML_CHECK_OWNER(setHoverView(nullptr), fullName());
    }
    return nullptr;
}

CErrorList* CWindowSharedData::requestClose(CWindowRenderer* renderer) {
    // Every name is resolved before the closer hears of the request, so that a failure leaves no
    // queue behind.
    CArray<CWindowRenderer*> windows;
    TML_CHECK_OWNER(resolveWindows(windows), fullName());
    CWindowCloser* closer = m_windowCloser.resolve();
    // Reached only when the target does not resolve; the checked search then yields the closer or
    // the error to return.
    if (!closer) TML_CHECK_OWNER(findObjectChecked(closer, CString(".window-closer")), fullName());
    CView* closing = renderer->rootView();
    // The queue goes by the renderer's name, but its entries are root view names. It stays empty
    // when the renderer has no root view.
    const int32_t queueId = closer->createQueue(renderer->fullName());
    // Two passes over the same list. With M, modal D and T registered in that order, D and T both
    // opened from M, closing M queues D, T, M.
    for (const bool modal : {true, false}) {
        for (int i = windows.count() - 1; i >= 0; --i) {
            CView* root = windows[i]->rootView();
            if (!root || !closing) continue;
            if (root != closing && !root->isDescendantOf(closing->fullName())) continue;
            if (root->getAttrBool(CString("is-modal-window")) != modal) continue;
            closer->addQueueWindow(queueId, root->fullName());
        }
    }
    TML_CHECK_OWNER(closer->preCloseWindows(queueId), fullName());
    return nullptr;
}

CWindowRenderer* CWindowSharedData::rendererNamed(const CString& name) const {
    if (name.isEmpty()) return nullptr;
    // The cast turns both a missing object and one of another class into null.
    return dynamic_cast<CWindowRenderer*>(findObject(name));
}

CWindowRenderer* CWindowSharedData::getMainWindow() {
    return rendererNamed(m_mainWindowName);
}

CWindowRenderer* CWindowSharedData::getPopupWindow() {
    return rendererNamed(m_popupWindowName);
}

CView* CWindowSharedData::getPopupRootView() {
    CWindowRenderer* popup = getPopupWindow();
    return popup ? popup->rootView() : nullptr;
}

CWindowRenderer* CWindowSharedData::getLastPressedWindow() {
    return rendererNamed(m_lastPressedWindowName);
}

void CWindowSharedData::setMainWindow(CWindowRenderer* renderer) {
    m_mainWindowName = renderer ? renderer->fullName() : CString();
}

// Owner and popup are replaced together, so passing null for both forgets the popup.
void CWindowSharedData::setPopup(CObject* owner, CWindowRenderer* popup) {
    m_popupOwnerName = owner ? owner->fullName() : CString();
    m_popupWindowName = popup ? popup->fullName() : CString();
}

void CWindowSharedData::setLastPressedWindow(CWindowRenderer* renderer) {
    m_lastPressedWindowName = renderer ? renderer->fullName() : CString();
}

CErrorList* CWindowSharedData::openWindow(const CString& opener, const CString& tag, const CString& name,
                                          const CAttrMap& attributes, const CString& waitFor,
                                          bool showErrors) {
    CWindowOpener* windowOpener = m_windowOpener.resolve();
    if (!windowOpener)
        TML_CHECK_OWNER(findObjectChecked(windowOpener, CString(".window-opener")), fullName());
    TML_CHECK_OWNER(windowOpener->openWindow(opener, tag, name, attributes, waitFor, showErrors), fullName());
    return nullptr;
}

int CWindowSharedData::listCount() {
    SharedDataList& list = sharedDataList();
    CCriticalSectionLock guard(list.lock);
    // The count holds only while the lock is held; another thread may change it right after the
    // return.
    return list.items.count();
}

bool CWindowSharedData::isListed(const CWindowSharedData* data) {
    SharedDataList& list = sharedDataList();
    CCriticalSectionLock guard(list.lock);
    // Compares addresses without reading the object, so the pointer may be to one that is already
    // gone.
    return list.items.indexOf(const_cast<CWindowSharedData*>(data)) >= 0;
}

} // namespace tml
