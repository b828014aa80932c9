// CView: the pointer in the view's coordinates, moving, hiding and showing it, and the view's
// native window. Errors of the window operations called here are logged and dropped.
#include "UI/CView.h"

#include "Platform/CNativeWindowSystem.h"
#include "UI/CHIDInfo.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

#include <cstdint>

namespace tml {

namespace viewcursor {

// The object the root view's "window" names, resolved from view; null without one.
CObject* findWindow(CView* view) {
    const CView* root = view->placementRoot;
    if (!root) return nullptr;
    const CString& path = root->getAttrString(CString("window"));
    if (path.isEmpty()) return nullptr;
    return view->findObject(path);
}

// A screen coordinate (not negative) rounded half away from zero, held to what the window system
// takes.
int32_t screenPixel(double coordinate) {
    const double rounded = roundHalfAway(coordinate);
    return rounded < double(INT32_MAX) ? int32_t(rounded) : INT32_MAX;
}

} // namespace viewcursor

CHIDInfo* CView::getHIDInfo() {
    CWindowSharedData* shared = windowSharedData.get();
    return shared ? &shared->hidInfo() : nullptr;
}

WindowHandle CView::getWindowHandle() {
    const CWindowRenderer* renderer = dynamic_cast<CWindowRenderer*>(viewcursor::findWindow(this));
    return renderer ? renderer->nativeWindow() : 0;
}

bool CView::getLocalCursorPos(CPoint& point, bool useClip) {
    point = CPoint{-1.0, -1.0};
    CWindowRenderer* renderer = dynamic_cast<CWindowRenderer*>(viewcursor::findWindow(this));
    if (!renderer || !renderer->isWindowCreated() || !viewArea) return false;
    const CHIDInfo* hid = getHIDInfo();
    if (!hid) return false;
    CErrorList::logAndDelete(renderer->updateWindowOrigin());
    const CRect& rect = useClip ? viewArea->clipRect() : viewArea->totalRect();
    point.x = hid->cursorPos.x - renderer->actualX() - rect.x;
    point.y = hid->cursorPos.y - renderer->actualY() - rect.y;
    constexpr double kTolerance = 0.01;
    return point.x > -kTolerance && point.y > -kTolerance && point.x < rect.width + kTolerance &&
           point.y < rect.height + kTolerance;
}

void CView::setCursorPos(const CPoint& point, bool skipNextMove) {
    // A coordinate that is not a number counts as negative.
    if (!(point.x >= 0.0) || !(point.y >= 0.0)) return;
    CHIDInfo* hid = getHIDInfo();
    if (!hid) return;
    hid->cursorPos = point;
    hid->currentPos = point;
    // Drags measure from their start again, so that the jump is no movement.
    hid->notifyListeners();
    // The window system reports the jump as a pointer move, which the windows drop.
    CWindowRenderer::skipNextMouseMove = skipNextMove;
    CNativeWindowSystem::current().setCursorPos(viewcursor::screenPixel(point.x),
                                                viewcursor::screenPixel(point.y));
}

void CView::setLocalCursorPos(const CPoint& point, bool skipNextMove) {
    CObject* window = viewcursor::findWindow(this);
    if (!window || !viewArea) return;
    CErrorList::logAndDelete(window->runEvent(CString("update-window-origin")));
    const CRect& total = viewArea->totalRect();
    const CPoint screen{window->getAttrReal(CString("actual-x")) + point.x + total.x,
                        window->getAttrReal(CString("actual-y")) + point.y + total.y};
    setCursorPos(screen, skipNextMove);
}

void CView::showCursor(bool shown) {
    CHIDInfo* hid = getHIDInfo();
    if (!hid || hid->isCursorShown == shown) return;
    hid->isCursorShown = shown;
    CNativeWindowSystem::current().showCursor(shown);
}

} // namespace tml
