// The window shared data's part of the input routing: the view under a screen point across the
// open windows, the records of the capturing and pressed views, the hover chain, the hint line and
// the keyboard focus.
#include "UI/CWindowSharedData.h"

#include "Core/CAttrMap.h"
#include "UI/CKeyboardHook.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

namespace tml {

namespace {

// The index of the first entry of names equal to name, or -1.
int sharedDataIndexOf(const COwnedArray<CString>& names, const CString& name) {
    for (int i = 0; i < names.count(); ++i)
        if (*names[i] == name) return i;
    return -1;
}

} // namespace

// ---- Names --------------------------------------------------------------------------------------

CView* CWindowSharedData::viewNamed(const CString& name) const {
    if (name.isEmpty()) return nullptr;
    return dynamic_cast<CView*>(findObject(name));
}

CWindowRenderer* CWindowSharedData::windowOf(const CView* view) const {
    if (!view || !view->rootView) return nullptr;
    return rendererNamed(view->rootView->getAttrString(CString("window")));
}

CView* CWindowSharedData::getCaptureView() const {
    return viewNamed(m_captureViewName);
}

CView* CWindowSharedData::getPressedView() const {
    return viewNamed(m_pressedViewName);
}

CView* CWindowSharedData::getFocusView() const {
    return viewNamed(m_focusViewName);
}

CView* CWindowSharedData::getHintView() const {
    return viewNamed(m_hintViewName);
}

CObject* CWindowSharedData::getPopupOwner() const {
    return m_popupOwnerName.isEmpty() ? nullptr : findObject(m_popupOwnerName);
}

void CWindowSharedData::setCaptureView(CView* view) {
    m_captureViewName = view ? view->fullName() : CString();
}

void CWindowSharedData::setPressedView(CView* view) {
    m_pressedViewName = view ? view->fullName() : CString();
}

// ---- Hit test -----------------------------------------------------------------------------------

CView* CWindowSharedData::getViewAt(double x, double y, bool hint) {
    CWindowRenderer* candidate = nullptr;
    double width = 0.0, height = 0.0;
    for (int i = 0; i < m_windowNames.count(); ++i) {
        CWindowRenderer* window = rendererNamed(*m_windowNames[i]);
        // A window that is not on the screen lies under no point.
        if (!window || window->isBlocked() || !window->nativeWindow()) continue;
        if (CErrorList* error = window->updateWindowOrigin()) CErrorList::logAndDelete(error);
        double w = 0.0, h = 0.0;
        window->getRootSize(w, h);
        const double left = window->actualX();
        const double top = window->actualY();
        if (!(left <= x && x < left + w && top <= y && y < top + h)) continue;
        if (!candidate || candidate->isBelow(window)) {
            candidate = window;
            width = w;
            height = h;
        }
    }
    if (!candidate || !candidate->sectorMap()) return nullptr;

    const double lx = x - candidate->actualX();
    const double ly = y - candidate->actualY();
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    if (CView* root = candidate->rootView(); root && root->viewArea) {
        const CViewArea* area = root->viewArea;
        left = area->value(CViewArea::varInnerLeft);
        top = area->value(CViewArea::varInnerTop);
        right = area->value(CViewArea::varInnerRight);
        bottom = area->value(CViewArea::varInnerBottom);
    }
    if (lx < left + 1.0 || ly < top + 1.0 || lx > width - 1.0 - right || ly > height - 1.0 - bottom)
        return nullptr;
    return candidate->sectorMap()->getViewAt(lx, ly, hint);
}

// ---- Hover --------------------------------------------------------------------------------------

CErrorList* CWindowSharedData::setHoverView(CView* view) {
    if (m_isHoverUpdating) {
        // A handler of the running update moved the hover: carried out when the update is done.
        m_isHoverUpdatePending = true;
        m_pendingHoverViewName = view ? view->fullName() : CString();
        return nullptr;
    }
    // Deferred changes are replayed here in turn, not by calling this operation again: handlers
    // that keep moving the hover (an enter that changes the layout under a resting pointer, whose
    // new view's enter changes it back) would otherwise nest without bound.
    CView* next = view;
    for (int replays = 0;; ++replays) {
        TML_CHECK_OWNER(updateHover(next), fullName());
        if (!m_isHoverUpdatePending || replays == kMaxHoverReplays) return nullptr;
        m_isHoverUpdatePending = false;
        next = viewNamed(m_pendingHoverViewName);
    }
}

CErrorList* CWindowSharedData::updateHover(CView* view) {
    if (m_hoverChain.count() == 0 && !view) return nullptr;
    if (m_hoverChain.count() > 0 && findObject(*m_hoverChain[0]) == view) return nullptr;
    m_isHoverUpdating = true;

    // The new chain, innermost first; the views that join it, and those that leave the old one.
    COwnedArray<CString> chain;
    COwnedArray<CString> entering;
    for (CView* member = view; member; member = member->viewParent) {
        chain.add(member->fullName());
        const int index = sharedDataIndexOf(m_hoverChain, member->fullName());
        if (index >= 0)
            m_hoverChain.removeAt(index);
        else if (!member->isDisabledInChain())
            entering.add(member->fullName());
    }
    COwnedArray<CString> leaving;
    for (int i = 0; i < m_hoverChain.count(); ++i) {
        const CString& name = *m_hoverChain[i];
        if (!findObject(name)) continue;
        const int index = sharedDataIndexOf(entering, name);
        if (index >= 0)
            entering.removeAt(index);
        else
            leaving.add(name);
    }
    m_hoverChain.assign(chain);

    // Each name is looked up again before its event: an earlier handler may have taken it away.
    CErrorList* error = nullptr;
    for (int i = 0; i < leaving.count() && !error; ++i)
        if (CObject* object = findObject(*leaving[i])) error = object->runEvent(CString("mouse-exit"));
    for (int i = 0; i < entering.count() && !error; ++i)
        if (CObject* object = findObject(*entering[i])) error = object->runEvent(CString("mouse-enter"));
    for (int i = 0; i < chain.count() && !error; ++i) {
        CObject* object = findObject(*chain[i]);
        if (object && object != view) error = object->runEvent(CString("mouse-top-exit"));
    }
    m_isHoverUpdating = false;
    if (error) return TML_PASS(error, fullName());
    return nullptr;
}

// ---- Hints --------------------------------------------------------------------------------------

CErrorList* CWindowSharedData::setHintView(CView* view, CWindowRenderer* window) {
    if (!m_isShowHints) return nullptr;
    if (view == getHintView()) return nullptr;
    m_hintViewName = view ? view->fullName() : CString();
    if (!window && view) window = windowOf(view);
    if (!window) window = rendererNamed(m_hintWindowName);
    if (!window) return nullptr;
    m_hintWindowName = window->fullName();
    TML_CHECK_OWNER(showHint(window), fullName());
    return nullptr;
}

CErrorList* CWindowSharedData::refreshHint() {
    CWindowRenderer* window = rendererNamed(m_hintWindowName);
    if (!window) return nullptr;
    TML_CHECK_OWNER(showHint(window), fullName());
    return nullptr;
}

CErrorList* CWindowSharedData::showHint(CWindowRenderer* window) {
    CView* root = window->rootView();
    CObject* status = nullptr;
    if (root) {
        CString path(".");
        path.append(root->getAttrString(CString("window-status-path")));
        status = root->findObject(path);
    }
    if (!status)
        return TML_ERROR(
            fullName(),
            "@tmlstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window status object.");
    CString text;
    for (CView* view = getHintView(); view; view = view->viewParent) {
        if (!view->hint.isEmpty()) {
            text = view->hint;
            break;
        }
    }
    TML_CHECK_OWNER(status->setAttribute(CString("title"), text, true), fullName());
    return nullptr;
}

// ---- Keyboard focus -----------------------------------------------------------------------------

CErrorList* CWindowSharedData::setKeyFocus(CWindowRenderer* window, CView* view, bool isTab) {
    // A change asked for by a "blur" or "focus" handler, or by the focus loss that moving the
    // keyboard hook causes, is dropped.
    if (m_isFocusUpdating) return nullptr;
    m_isFocusUpdating = true;
    CErrorList* error = moveKeyFocus(window, view, isTab);
    m_isFocusUpdating = false;
    if (error) return TML_PASS(error, fullName());
    return nullptr;
}

CErrorList* CWindowSharedData::moveKeyFocus(CWindowRenderer* window, CView* view, bool isTab) {
    CView* oldView = getFocusView();
    if (view == oldView) return nullptr;
    const bool takes = view && view->isFocusable && !view->isDisabledInChain();
    // The hook stays where it is when the focus moves within its window: taking it away and back
    // would hand the input focus to the host and back.
    const WindowHandle newNative = takes && window ? window->nativeWindow() : 0;
    CWindowRenderer* oldWindow = rendererNamed(m_focusWindowName);
    if (oldView && oldWindow && sharedDataIndexOf(m_windowNames, oldWindow->fullName()) >= 0) {
        if (!oldView->isDisabledInChain()) TML_CHECK(oldView->runEvent(CString("blur")));
        const WindowHandle oldNative = oldWindow->nativeWindow();
        if (oldNative && oldNative != newNative && CKeyboardHook::targetWindow() == oldNative)
            CKeyboardHook::remove(oldNative);
    }
    m_focusViewName = CString();
    if (takes) {
        m_focusViewName = view->fullName();
        if (newNative && !(CKeyboardHook::targetWindow() == newNative && CKeyboardHook::isInstalled()))
            CKeyboardHook::install(newNative);
        CAttrMap arguments;
        arguments.setInt("is-tab", isTab ? 1 : 0);
        TML_CHECK(view->runEvent(CString("focus"), arguments));
    }
    m_focusWindowName = window ? window->fullName() : CString();
    return nullptr;
}

} // namespace tml
