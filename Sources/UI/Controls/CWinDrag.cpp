/*
 * Moves a window by its frame: a press records where the window stands, each move places it at
 * that start plus the pointer's total movement, and a release ends the drag. The handlers share
 * isDraggable, fixed at init, and isDragging, which is set between press and release.
 */
#include "UI/Controls/CWinDrag.h"

namespace tml {

CErrorList* CWinDrag::init() {
    TML_CHECK_OWNER(CFrame::init(), fullName());
    // Without a root view the reference is bound to this frame, and isDraggable stays false, so
    // the handlers only run commands.
    CObject* root = rootView ? static_cast<CObject*>(rootView) : this;
    windowTarget.init(root, CString(), CString(), nullptr, CString("window"));
    windowTarget.setReportMissing(true);
    isDraggable = rootView && rootView->isWindowDraggable;
    // The drag follows the pointer wherever it goes until the release: a quick move leaves the
    // window before the window has caught up with it.
    if (isDraggable) isIntercepting = true;
    return nullptr;
}

CErrorList* CWinDrag::onMousePress(CAttrMap* arguments) {
    TML_CHECK_OWNER(runCommand(CString("mouse-press"), arguments), fullName());
    if (!isDraggable) return nullptr;
    // Resolved before isDragging is set, so a missing window leaves later moves without effect.
    CObject* window = windowTarget.resolve();
    if (!window) return nullptr;
    isDragging = true;
    dragStartX = window->getAttrReal(CString("actual-x"));
    dragStartY = window->getAttrReal(CString("actual-y"));
    TML_CHECK_OWNER(dragInfo.startDrag(this, nullptr, false, false, false), fullName());
    return nullptr;
}

CErrorList* CWinDrag::onMouseMove(CAttrMap* arguments) {
    if (!isDragging || !isDraggable) return nullptr;
    TML_CHECK_OWNER(runCommand(CString("mouse-move"), arguments), fullName());
    dragInfo.updateDrag(false);
    CObject* window = windowTarget.resolve();
    if (!window) return nullptr;
    // Adding the total to the fixed start keeps moves from accumulating error: start 100 and total
    // 30 give 130.
    TML_CHECK_OWNER(window->setAttrReal(CString("x"), dragStartX + dragInfo.total.x, false), fullName());
    TML_CHECK_OWNER(window->setAttrReal(CString("y"), dragStartY + dragInfo.total.y, true), fullName());
    return nullptr;
}

CErrorList* CWinDrag::onMouseRelease(CAttrMap* arguments) {
    TML_CHECK_OWNER(runCommand(CString("mouse-release"), arguments), fullName());
    if (!isDraggable) return nullptr;
    // The drag ends before the window is resolved, so it also ends when the window is gone.
    isDragging = false;
    dragInfo.endDrag();
    if (CObject* window = windowTarget.resolve())
        TML_CHECK_OWNER(window->runEvent(CString("constrain-window")), fullName());
    return nullptr;
}

} // namespace tml
