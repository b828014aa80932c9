// CView: the window and popup events, the error popup and the wheel forwarding.
//
// A view's window is the object that its root view's attribute "window" names (no class check); a
// view without one skips what needs it. A popup opened by "popup-toggle" is remembered by the
// full name that "popup-created" reports, and closed by the next toggle; a toggle with
// "is-popup-toggle-always-create" closes it and opens the next one at once, which the window opener
// creates only when the old window is gone. Popups are named "popup-" and a number that counts
// the editor's popups from 1, so a name is never used twice.
#include "UI/CView.h"

#include "Core/Application.h"
#include "Core/Log.h"
#include "UI/CViewArea.h"
#include "UI/CWindowSharedData.h"

namespace tml {

namespace viewwindowevents {

// The object the root view's "window" names, resolved from view; null without one.
CObject* findWindow(CView* view) {
    const CView* root = view->rootView;
    if (!root) return nullptr;
    const CString& path = root->getAttrString(CString("window"));
    if (path.isEmpty()) return nullptr;
    return view->findObject(path);
}

// The arguments of "popup-toggle" that position the popup or steer the toggle; the rest reach the
// new window.
constexpr const char* kToggleOnlyKeys[] = {
    "do-showerror", "is-manual-coords", "is-same-width", "shift-x", "shift-y", "tag", "width-modif",
};

} // namespace viewwindowevents

CErrorList* CView::onCloseWindow() {
    if (CObject* window = viewwindowevents::findWindow(this))
        TML_CHECK_OWNER(window->runEvent(CString("close-window")), fullName());
    return nullptr;
}

CErrorList* CView::onPreCloseWindow(CAttrMap* arguments) {
    TML_CHECK_OWNER(answerCloseRequest(arguments), fullName());
    return nullptr;
}

CErrorList* CView::answerCloseRequest(CAttrMap* arguments) {
    const int32_t queueId = arguments->getInt(CString("queue-id"));
    CObject* closer = nullptr;
    TML_CHECK_OWNER(findObjectChecked(closer, arguments->getString(CString("window-closer"))), fullName());
    CAttrMap answer;
    answer.setInt("queue-id", queueId);
    answer.setFromText("window", fullName());
    TML_CHECK_OWNER(closer->runEvent(CString("confirm-close-window"), answer), fullName());
    return nullptr;
}

CErrorList* CView::onPopupCreated(CAttrMap* arguments) {
    popupWindowName = arguments->getString(CString("window"));
    isPopupOpen = arguments->getBool(CString("is-popup"));
    return nullptr;
}

CErrorList* CView::onPopupToggle(CAttrMap* arguments) {
    // The window being closed, which the new popup waits for.
    CString closingWindow;
    if (!popupWindowName.isEmpty()) {
        if (CObject* popup = findObject(popupWindowName)) {
            closingWindow = popup->fullName();
            TML_CHECK_OWNER(popup->runEvent(CString("close-window")), fullName());
            if (!arguments->getBool(CString("is-popup-toggle-always-create"))) {
                popupWindowName = CString();
                isPopupOpen = false;
                return nullptr;
            }
        } else {
            popupWindowName = CString();
            isPopupOpen = false;
        }
    }

    const CString tag = arguments->getString(CString("popup-tag"));
    if (tag.isEmpty()) return nullptr;
    CObject* window = viewwindowevents::findWindow(this);
    if (!window) return nullptr;
    const double actualX = window->getAttrReal(CString("actual-x"));
    const double actualY = window->getAttrReal(CString("actual-y"));
    const bool showErrors = arguments->getBool(CString("do-showerror"));

    CAttrMap popupArguments(*arguments);
    for (const char* key : viewwindowevents::kToggleOnlyKeys) popupArguments.remove(CString(key));
    popupArguments.setFromText("opener", fullName());

    const double scale = uiScale;
    const double shiftX = arguments->getReal(CString("shift-x")) * scale;
    const double shiftY = arguments->getReal(CString("shift-y")) * scale;
    const double widthModif = arguments->getReal(CString("width-modif")) * scale;
    const CRect total = viewArea ? viewArea->totalRect() : CRect();
    if (arguments->getBool(CString("is-manual-coords"))) {
        popupArguments.setReal("window-x", actualX + shiftX);
        popupArguments.setReal("window-y", actualY + shiftY);
    } else {
        // Below the view; a view in the lower half of its window also gives the popup the view's
        // top edge (moved up by twice the shift), above which it may go when there is no room below.
        popupArguments.setReal("window-x", actualX + total.x + shiftX);
        popupArguments.setReal("window-y", actualY + total.y + total.height + shiftY);
        const double rootHeight =
            rootView && rootView->viewArea ? rootView->viewArea->totalRect().height : 0.0;
        if (total.y + 0.5 * total.height > 0.5 * rootHeight)
            popupArguments.setReal("constrain-y", actualY + total.y - 2.0 * shiftY);
    }
    if (arguments->getBool(CString("is-same-width")))
        popupArguments.setReal("popup-width", (total.width + widthModif) / scale);
    else
        popupArguments.setFromText("popup-width", CString("compact"));

    CWindowSharedData* shared = windowSharedData.get();
    if (!shared) return nullptr;
    CString name("popup-");
    name.append(CString::fromInt(shared->nextPopupNumber()));
    TML_CHECK_OWNER(shared->openWindow(fullName(), tag, name, popupArguments, closingWindow, showErrors),
                    fullName());
    return nullptr;
}

CErrorList* CView::onPopupResult(CAttrMap* arguments) {
    if (CAttrValue* source = arguments->findAttr(CString("source"));
        source && source->getString() == fullName()) {
        const CString name = fullName().narrowed();
        logLine("%s // %s", "Infinite loop caused by popup-result-target", name.chars8());
        return nullptr;
    }
    TML_CHECK_OWNER(runCommand(CString("popup-result"), arguments), fullName());

    const CString& targetPath = getAttrString(CString("popup-result-target"));
    if (CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath)) {
        CAttrMap result(*arguments);
        result.setFromText("source", fullName());
        TML_CHECK_OWNER(target->runEvent(CString("popup-result"), result), fullName());
    }
    if (CObject* window = viewwindowevents::findWindow(this))
        TML_CHECK_OWNER(window->runEvent(CString("popup-close")), fullName());
    return nullptr;
}

int32_t CView::showErrorMessage(CErrorList* error, const CString& title, bool allowCopy) {
    CString text;
    // Every entry, locations included, when a log file is kept for diagnosis.
    if (!CErrorList::takeText(error, text, !logFilePath().isEmpty())) return 0;

    CAttrMap arguments;
    arguments.setInt("do-showerror", 0);
    arguments.setInt("is-popup-toggle-always-create", 1);
    arguments.setFromText("popup-tag", getAttrString(CString("win-error-message-tag")));
    if (!title.isEmpty()) arguments.setFromText("title", title.trim());
    arguments.setInt("is-copy-to-clipboard-hidden", allowCopy ? 0 : 1);
    arguments.setLiteralText("title-message", text.trim());
    arguments.setFromText("owner-window", rootView ? rootView->fullName() : CString());
    CErrorList::logAndDelete(runEvent(CString("popup-toggle"), arguments));
    return 1;
}

CErrorList* CView::forwardMouseWheel(CAttrMap* arguments) {
    CView* bar = scrollerV.resolve();
    if (!bar) return nullptr;
    CAttrMap none;
    TML_CHECK_OWNER(bar->runEvent(CString("mouse-wheel"), arguments ? *arguments : none), fullName());
    return nullptr;
}

} // namespace tml
