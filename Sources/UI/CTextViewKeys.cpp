// CTextView: the key focus, keys, tab groups, the caret timer, copy and paste. The window decides
// which view holds the focus and sends "focus", "blur" and "key-press"; the text model holds the
// caret, the selection, the undo snapshots and the editing itself.
#include "Core/CAttrMap.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/RenderClock.h"
#include "UI/UIKeyCode.h"

namespace tml {

namespace textviewkeys {

// The cursor timer of the view's window, relative to the root view.
const char* const kCursorTimerPath = ".window-renderer.cursor-timer";
// How long a window keeps the key focus after a focus that opens the virtual keyboard.
constexpr double kKeyboardFocusGuard = 0.2;

} // namespace textviewkeys

// Looks the window up again on each call and keeps no pointer. The result is null without a root
// view or with an empty "window" attribute, so callers test it before use; dynamic_cast passes a
// null through.
CObject* CTextView::findWindowObject() {
    if (!rootView) return nullptr;
    const CString& path = rootView->getAttrString(CString("window"));
    return path.isEmpty() ? nullptr : findObject(path);
}

// The view's own permission comes first, and the global settings are resolved only after it
// passes. Missing settings count as off.
bool CTextView::isVirtualKeyboardOn() {
    if (!isVirtualKeyboardAllowed) return false;
    CGlobalSettings* settings = globalSettings.resolve();
    return settings && settings->showVirtualKeyboard();
}

CErrorList* CTextView::onFocus(CAttrMap* arguments) {
    hasFocus = true;
    // Kept so that onBlur can put the first paragraph back as "title" when the edit ends with
    // Escape.
    textAtFocus = textWrapper ? textWrapper->getParagraph(0)->text : CString();
    // The caret ticks only while the view has the focus: onBlur drops this subscription using the
    // same path and event name.
    if (rootView)
        listenObject(rootView->getFullName(CString(textviewkeys::kCursorTimerPath)), CString("tick"),
                     CString("cursor-timer"));
    if (viewArea) TML_CHECK_OWNER(viewArea->updateLayout(), fullName());
    if (textWrapper) {
        // requestKeyFocus sets "is-tab", which is true when moveFocusInTabGroup hands the focus
        // over. A missing map counts as false.
        const bool isTab = arguments && arguments->getBool(CString("is-tab"));
        textWrapper->gainFocus(isSelectAllOnFocus || isTab, isSelectAllOnFocus);
    }
    if (isVirtualKeyboardOn()) {
        isVirtualKeyboardPending = true;
        // The guard is a point on the render clock, not a duration: a focus at 10.0 is guarded
        // until 10.2. onKeyPress resets it to 0.0 when editing ends.
        if (auto* renderer = dynamic_cast<CWindowRenderer*>(findWindowObject()))
            renderer->setFocusLostGuardTime(renderClock() + textviewkeys::kKeyboardFocusGuard);
        requestTextLayout();
    }
    TML_CHECK_OWNER(runCommand(CString("focus"), nullptr), fullName());
    return nullptr;
}

CErrorList* CTextView::onBlur() {
    if (isVirtualKeyboardOn()) {
        CAttrMap none;
        TML_CHECK_OWNER(runEvent(CString("popup-toggle"), none), fullName());
    }
    hasFocus = false;
    if (textWrapper) textWrapper->loseFocus();
    if (rootView)
        unlistenObject(rootView->getFullName(CString(textviewkeys::kCursorTimerPath)), CString("tick"));
    // Read after loseFocus, so the model has to keep the Escape flag through that call.
    const bool isCancelled = textWrapper && textWrapper->escapePressed();
    TML_CHECK_OWNER(runCommand(CString("blur"), nullptr), fullName());
    if (isCancelled) {
        // The old title goes back before the event arguments below read paragraph 0. This branch
        // skips notifyTextChanged, but "editbox-text-changed" is sent either way.
        TML_CHECK_OWNER(setAttrText(CString("title"), textAtFocus, true), fullName());
    } else {
        TML_CHECK_OWNER(notifyTextChanged(), fullName());
    }
    // The text travels as typed: a name such as "007" or "#1F" is not a number to the receiver.
    CAttrMap arguments;
    arguments.setLiteralText("text", textWrapper ? textWrapper->getParagraph(0)->text : CString());
    arguments.setBool("is-cancelled", isCancelled);
    TML_CHECK_OWNER(notifyEvent(CString("editbox-text-changed"), arguments, false), fullName());
    return nullptr;
}

// Enter and Tab are taken by the view before the model sees a key. Without arguments the code is 0
// and both modifiers are off.
CErrorList* CTextView::onKeyPress(CAttrMap* arguments) {
    const bool ctrl = arguments && arguments->getBool(CString("is-ctrl"));
    const bool shift = arguments && arguments->getBool(CString("is-shift"));
    const int32_t code = arguments ? arguments->getInt(CString("keycode")) : 0;
    if (isAcceptEnter && code == uiKey::kEnter) {
        TML_CHECK_OWNER(requestKeyFocus(CString(), false), fullName());
        return nullptr;
    }
    // Plain Tab is used up here even if the view has no tab group; Ctrl+Tab goes on to the model.
    if (code == uiKey::kTab && !ctrl) {
        TML_CHECK_OWNER(moveFocusInTabGroup(shift), fullName());
        return nullptr;
    }
    if (!textWrapper) return nullptr;
    bool endEditing = false;
    textWrapper->handleKey(code, ctrl, shift, endEditing);
    TML_CHECK_OWNER(measureContent(), fullName());
    if (endEditing) {
        // Ends the guard first, since a window still within it would hold on to the focus that is
        // about to be given up.
        if (auto* renderer = dynamic_cast<CWindowRenderer*>(findWindowObject()))
            renderer->setFocusLostGuardTime(0.0);
        TML_CHECK_OWNER(sendFocusLost(), fullName());
    }
    return nullptr;
}

// Only asks for the change. The window then sends the focus and blur events, and without a window
// nothing happens.
CErrorList* CTextView::requestKeyFocus(const CString& viewName, bool isTab) {
    CObject* window = findWindowObject();
    if (!window) return nullptr;
    CAttrMap arguments;
    arguments.setFromText("key-focus-view", viewName);
    arguments.setBool("is-tab", isTab);
    TML_CHECK_OWNER(window->runEvent(CString("change-key-focus"), arguments), fullName());
    return nullptr;
}

CErrorList* CTextView::moveFocusInTabGroup(bool backwards) {
    // A temporary edit box is not the group's member itself, so the search starts from the view
    // that owns it. If the path names no text view, the box stands for itself.
    CTextView* owner = this;
    const CString& ownerPath = getAttrString(CString("temp-editbox-owner"));
    if (!ownerPath.isEmpty())
        if (auto* named = dynamic_cast<CTextView*>(findObject(ownerPath))) owner = named;
    if (owner->tabGroupPath.isEmpty() || !owner->rootView) return nullptr;
    auto* list =
        dynamic_cast<CValueList*>(owner->rootView->findObject(tabGroupListPath(owner->tabGroupPath)));
    if (!list) return nullptr;
    const int32_t count = list->values.count();
    if (count < 2) return nullptr;
    int32_t at = -1;
    for (int32_t i = 0; i < count && at < 0; ++i)
        if (*list->values[i] == owner->fullName()) at = i;
    if (at < 0) return nullptr;

    // The bound of two laps ends the search when no member qualifies, and the focus then stays
    // where it is.
    for (int32_t step = 1; step <= 2 * count; ++step) {
        // Adding count keeps the index from going negative: with three members, going back from 0
        // gives -1, then 2, and going forward from 2 gives 0.
        at = ((backwards ? at - 1 : at + 1) % count + count) % count;
        // An item that names no text view is passed over like a hidden member.
        auto* candidate = dynamic_cast<CTextView*>(findObject(*list->values[at]));
        if (!candidate || candidate == owner || candidate == this) continue;
        if (!candidate->viewArea || !candidate->viewArea->isEffectivelyVisible()) continue;
        if (candidate->isDisabledInChain()) continue;
        // Such a view is edited through its edit box, so tabbing to it opens the box instead of
        // requesting the focus.
        if (candidate->isEditboxOnDblclick || candidate->isEditboxOnSingleclick) {
            TML_CHECK_OWNER(candidate->openEditBox(0, true), fullName());
        } else {
            TML_CHECK_OWNER(requestKeyFocus(candidate->fullName(), true), fullName());
        }
        return nullptr;
    }
    return nullptr;
}

CErrorList* CTextView::onCursorTimer() {
    if (textWrapper) textWrapper->blinkCaret();
    return nullptr;
}

CErrorList* CTextView::onCopy() {
    if (!textWrapper) return nullptr;
    // copySelection works on the selection, so the whole text is selected first, whatever was
    // selected before, and collapsed afterwards.
    textWrapper->selectAll(false);
    textWrapper->copySelection();
    textWrapper->collapseSelection(true);
    return nullptr;
}

CErrorList* CTextView::onPaste() {
    if (!textWrapper) return nullptr;
    textWrapper->addParagraph(CString());
    // Pasting replaces the whole text: everything is selected and deleted before the clipboard
    // goes in.
    textWrapper->selectAll(false);
    textWrapper->deleteSelection(true);
    textWrapper->paste();
    TML_CHECK_OWNER(notifyTextChanged(), fullName());
    return nullptr;
}

} // namespace tml
