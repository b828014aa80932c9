// The window renderer's pointer routing: presses and releases with the capture, moves and the
// wheel, the pointer leaving a window, the automatic click of text views and the activation that
// keeps an open popup.
#include "UI/CWindowRenderer.h"

#include "Core/CAttrMap.h"
#include "Platform/CNativeWindowSystem.h"
#include "UI/CTextView.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/RenderClock.h"

namespace tml {

namespace {

// Copies an argument with its type, when the source has it.
void mouseCopyArgument(CAttrMap& to, const CAttrMap& from, const char* key) {
    if (const CAttrValue* value = from.findAttr(CString(key))) to.findOrInsertAttr(key)->value() = *value;
}

// "x" and "y" relative to the view's total rectangle in its window.
void mouseLocalPosition(CAttrMap& to, const CWindowRenderer* window, const CView* view, double x, double y) {
    double left = 0.0, top = 0.0;
    if (view->viewArea) {
        left = view->viewArea->totalRect().x;
        top = view->viewArea->totalRect().y;
    }
    to.setReal("x", x - window->actualX() - left);
    to.setReal("y", y - window->actualY() - top);
}

bool mouseIsWithin(const CObject* object, const CObject* ancestor) {
    return object && ancestor && object->isSelfOrDescendantOf(ancestor->fullName());
}

} // namespace

// ---- Buttons ------------------------------------------------------------------------------------

CErrorList* CWindowRenderer::onMouseButton(CAttrMap* arguments) {
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    CHIDInfo& hid = shared->hidInfo();
    hid.readMouseArgs(*arguments);
    const int32_t button = arguments->getInt(CString("button"));
    const bool down = arguments->getBool(CString("is-button-down"));
    TML_CHECK_OWNER(updateWindowOrigin(), fullName());
    const double x = arguments->getReal(CString("x"));
    const double y = arguments->getReal(CString("y"));

    // The capture follows the button held: other buttons are ignored until its release.
    CNativeWindowSystem& system = CNativeWindowSystem::current();
    if (!down) {
        if (button != shared->capturedButton()) {
            if (shared->capturedButton() == CWindowSharedData::kNoButton) shared->setCaptureView(nullptr);
            return nullptr;
        }
        shared->setCapturedButton(CWindowSharedData::kNoButton);
        system.releaseCapture();
    } else {
        if (button == shared->capturedButton()) {
            // Its release was lost: the press starts afresh.
            shared->setCapturedButton(CWindowSharedData::kNoButton);
            system.releaseCapture();
        }
        if (shared->capturedButton() != CWindowSharedData::kNoButton) return nullptr;
        shared->setCapturedButton(button);
        system.setCapture(m_nativeWindow);
    }

    CView* view = shared->getViewAt(x, y, false);
    CView* capture = shared->getCaptureView();
    CView* pressed = shared->getPressedView();
    CObject* owner = shared->getPopupOwner();
    CView* popupRoot = shared->getPopupRootView();
    if (!capture) {
        while (view && view->isClickThrough) view = view->viewParent;
    } else if (!capture->isInterceptingAllowChilds || !mouseIsWithin(view, capture)) {
        // The capture holds the pointer wherever it is, outside every window too: a drag
        // released there still ends in the view that holds it.
        view = capture;
    }

    if (down) {
        if (!view) {
            if (!capture && popupRoot)
                TML_CHECK_OWNER(popupRoot->runEvent(CString("close-window")), fullName());
            return nullptr;
        }
        // A press outside the open popup closes it and still reaches its view.
        if (popupRoot && owner && !mouseIsWithin(view, popupRoot))
            TML_CHECK_OWNER(popupRoot->runEvent(CString("close-window")), fullName());
    } else {
        if (capture) shared->setCaptureView(nullptr);
        if (pressed) {
            // The owner of a drop-down list keeps its press while the release lands in the list.
            const bool intoDropDown =
                owner && owner == pressed && popupRoot && mouseIsWithin(view, popupRoot);
            if (view != pressed && !pressed->isDisabledInChain() && !intoDropDown)
                TML_CHECK_OWNER(pressed->runEvent(CString(button == 'L' ? "mouse-cancel" : "mouse-cancel-r")),
                                fullName());
            shared->setPressedView(nullptr);
        }
        bool checkInPopup = false;
        if (popupRoot && owner && view == owner) {
            // Back over the owner of a drop-down list: the list stays open.
            if (!owner->getAttrBool(CString("is-drop-down-behavior-disabled"))) return nullptr;
            checkInPopup = true;
        } else {
            if (!view) return nullptr;
            if (!popupRoot) {
                if (pressed && view != pressed && view->isDescendantOf(pressed->fullName()) &&
                    view->rootView && pressed->rootView &&
                    view->rootView->getAttrString(CString("window")) ==
                        pressed->rootView->getAttrString(CString("window")))
                    view = pressed;
            } else {
                checkInPopup = owner != nullptr;
            }
        }
        const bool inPopup =
            checkInPopup && pressed && mouseIsWithin(pressed, owner) && mouseIsWithin(view, popupRoot);
        if (view != pressed && !inPopup) return nullptr;
    }

    CWindowRenderer* window = shared->windowOf(view);
    if (!window || window->isBlocked()) return nullptr;
    if (CErrorList* error = window->updateWindowOrigin()) CErrorList::logAndDelete(error);
    CAttrMap event;
    mouseLocalPosition(event, window, view, x, y);
    mouseCopyArgument(event, *arguments, "is-alt");
    mouseCopyArgument(event, *arguments, "is-ctrl");
    mouseCopyArgument(event, *arguments, "is-shift");
    if (down) {
        shared->setPressedView(view);
        const bool focusing = button == 'L' || (button == 'R' && !dynamic_cast<CTextView*>(view));
        if (focusing) {
            if (!m_isHelperWindow) TML_CHECK_OWNER(shared->setKeyFocus(this, view, false), fullName());
            shared->setLastPressedWindow(this);
        }
        if (view->isIntercepting) shared->setCaptureView(view);
        mouseCopyArgument(event, *arguments, "is-double-click");
    }

    const char* name = button == 'L' ? (down ? "mouse-press" : "mouse-release")
                                     : (down ? "mouse-press-r" : "mouse-release-r");
    const int32_t xbutton = arguments->getInt(CString("xbutton"));
    if (xbutton > 0) {
        event.setInt("xbutton", xbutton);
        mouseCopyArgument(event, *arguments, "is-xbutton1");
        mouseCopyArgument(event, *arguments, "is-xbutton2");
        name = down ? "mouse-xbutton-press" : "mouse-xbutton-release";
    }

    if (view->isDisabledInChain()) return nullptr;
    TML_CHECK_OWNER(view->runEvent(CString(name), event), fullName());
    if (view->viewArea) TML_CHECK_OWNER(view->viewArea->updateLayout(), view->fullName());

    // The event may have moved views under the pointer.
    const CPoint cursor = hid.cursorPos;
    CView* hovered = shared->getViewAt(cursor.x, cursor.y, false);
    if (hovered != view) TML_CHECK_OWNER(shared->setHoverView(hovered), fullName());
    CView* hinted = shared->getViewAt(cursor.x, cursor.y, true);
    if (hinted != view) TML_CHECK_OWNER(shared->setHintView(hinted, nullptr), fullName());
    // The window that shows the hovered view has the pointer, and only that one: its leave must
    // clear the hover however the pointer goes next (a drag's release is often followed at once by
    // a leave with no move in between), while a leave of the window the event came from no longer
    // touches a hover that a window opened under the pointer holds now.
    CWindowRenderer* hoveredWindow = hovered ? shared->windowOf(hovered) : nullptr;
    window->m_isPointerInside = hoveredWindow == window;
    if (hoveredWindow) {
        hoveredWindow->m_isPointerInside = true;
        // A leave during the drag, which the capture kept from the hover, used up the window
        // system's report of the next one.
        if (!hoveredWindow->isMouseTracked()) {
            hoveredWindow->setMouseTracked(true);
            CNativeWindowSystem::current().trackLeave(hoveredWindow->nativeWindow());
        }
    }
    return nullptr;
}

// ---- Moves, the wheel and leaving ---------------------------------------------------------------

CErrorList* CWindowRenderer::onMouseMove(CAttrMap* arguments) {
    // The move that a program's own cursor move causes.
    if (skipNextMouseMove) {
        skipNextMouseMove = false;
        return nullptr;
    }
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    CHIDInfo& hid = shared->hidInfo();
    hid.readMouseArgs(*arguments);
    TML_CHECK_OWNER(updateWindowOrigin(), fullName());
    const double x = arguments->getReal(CString("x"));
    const double y = arguments->getReal(CString("y"));

    CView* capture = shared->getCaptureView();
    CView* view = shared->getViewAt(x, y, false);
    CView* hinted = shared->getViewAt(x, y, true);
    if (capture && (!capture->isInterceptingAllowChilds || !mouseIsWithin(view, capture))) {
        // Past the window's edge too: a drag follows the pointer out and stops at its limits.
        view = capture;
        if (!hid.isCursorShown) hinted = capture;
    }
    if (!view) {
        TML_CHECK_OWNER(onMouseExit(), fullName());
        return nullptr;
    }
    while (view && view->isDecorative) view = view->viewParent;
    if (!view) return nullptr;
    CWindowRenderer* window = shared->windowOf(view);
    if (window && window->isBlocked()) return nullptr;

    // Leaving the owner of an open popup for another window: the hover and hint follow before the
    // event, which may close the popup. An owner that has gone counts as left.
    CWindowRenderer* popup = shared->getPopupWindow();
    if (popup && window != popup && !mouseIsWithin(view, shared->getPopupOwner())) {
        TML_CHECK_OWNER(shared->setHoverView(view), fullName());
        TML_CHECK_OWNER(shared->setHintView(hinted, nullptr), fullName());
    }
    if (!window) return nullptr;
    window->m_isPointerInside = true;

    if (!view->isDisabledInChain()) {
        if (CErrorList* error = window->updateWindowOrigin()) CErrorList::logAndDelete(error);
        CAttrMap event;
        event.setInt("button", shared->capturedButton());
        mouseCopyArgument(event, *arguments, "is-button-l");
        mouseCopyArgument(event, *arguments, "is-button-r");
        mouseCopyArgument(event, *arguments, "is-alt");
        mouseCopyArgument(event, *arguments, "is-ctrl");
        mouseCopyArgument(event, *arguments, "is-shift");
        mouseLocalPosition(event, window, view, x, y);
        const int32_t delta = arguments->getInt(CString("delta"));
        if (delta != 0) {
            event.setInt("delta", delta < 0 ? -1 : 1);
            TML_CHECK_OWNER(view->runEvent(CString("mouse-wheel"), event), fullName());
        } else {
            TML_CHECK_OWNER(view->runEvent(CString("mouse-move"), event), fullName());
        }
    }
    TML_CHECK_OWNER(shared->setHoverView(view), fullName());
    TML_CHECK_OWNER(shared->setHintView(hinted, nullptr), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onMouseExit() {
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    if (!m_isPointerInside || isBlocked() || shared->getCaptureView()) return nullptr;
    m_isPointerInside = false;
    TML_CHECK_OWNER(shared->setHoverView(nullptr), fullName());
    TML_CHECK_OWNER(shared->setHintView(nullptr, this), fullName());
    return nullptr;
}

// ---- Automatic click ----------------------------------------------------------------------------

CErrorList* CWindowRenderer::onResetAutoClick() {
    const double timeout = m_rootView ? m_rootView->getAttrReal(CString("auto-click-timeout")) : 0.0;
    m_autoClickDeadline = renderClock() + timeout;
    return nullptr;
}

CErrorList* CWindowRenderer::onAutoClickTimer() {
    const double timeout = m_rootView ? m_rootView->getAttrReal(CString("auto-click-timeout")) : 0.0;
    const double now = renderClock();
    if (m_autoClickDeadline < 1.0) {
        m_autoClickDeadline = now + timeout;
        return nullptr;
    }
    if (m_autoClickDeadline > now) return nullptr;
    m_autoClickDeadline = now + timeout;

    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    const CPoint cursor = shared->hidInfo().cursorPos;
    CView* view = shared->getViewAt(cursor.x, cursor.y, false);
    while (view && view->isClickThrough) view = view->viewParent;
    if (!dynamic_cast<CTextView*>(view) || view->isDisabledInChain() || shared->windowOf(view) != this ||
        isBlocked())
        return nullptr;
    if (CErrorList* error = updateWindowOrigin()) CErrorList::logAndDelete(error);
    CAttrMap event;
    mouseLocalPosition(event, this, view, cursor.x, cursor.y);
    TML_CHECK_OWNER(view->runEvent(CString("auto-click"), event), fullName());
    return nullptr;
}

// ---- Activation ---------------------------------------------------------------------------------

CErrorList* CWindowRenderer::onActivateWindow() {
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    // The popup itself, or a window opened from it, was activated: the popup stays.
    CWindowRenderer* popup = shared->getPopupWindow();
    CView* popupRoot = popup ? popup->rootView() : nullptr;
    if (popupRoot && mouseIsWithin(parent(), popupRoot))
        TML_CHECK_OWNER(popup->setAttrInt(CString("popup-deactivated"), 0, true), fullName());
    return nullptr;
}

} // namespace tml
