// CTextView: the pointer. Entering and leaving the view, the hover highlight and the text selection
// by drag, presses (double clicks, requests for the edit box), releases (the paragraph selection,
// the choice passed to the result target, the click on the selected paragraph that closes a popup
// list or arms the edit-box timer), sub-lists of a dynamic-list source, the right release, the
// wheel and auto-click.
//
// The text model does every hit test; the handlers decide when to ask it and what to send. The
// attributes that steer a release ("result-target", "result-target-index-attr",
// "result-target-redirect-attr", "is-right-click-selects", "is-selected-paragraph-click-cancels",
// "timer-tag") are read when they are used.
#include "Core/Application.h"
#include "Core/CAttrMap.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"

namespace tml {

namespace textviewmouse {

// The object the root view's "window" names, resolved from the view; null without one.
CObject* findViewWindow(CView* view) {
    if (!view->rootView) return nullptr;
    const CString& path = view->rootView->getAttrString(CString("window"));
    return path.isEmpty() ? nullptr : view->findObject(path);
}

// The hovered paragraph after a layout; a paragraph that no longer exists counts as none.
int32_t hoveredParagraph(CTextWrapper& model) {
    model.updateLayout();
    const int32_t hovered = model.hoveredParagraph();
    return hovered < model.paragraphCount() ? hovered : -1;
}

} // namespace textviewmouse

CErrorList* CTextView::onMouseEnter() {
    // The state first, then the commands: the reverse of a plain view.
    TML_CHECK_OWNER(setStates(CString("hover"), false), fullName());
    TML_CHECK_OWNER(runCommand(CString("mouse-enter"), nullptr), fullName());
    return nullptr;
}

CErrorList* CTextView::onMouseExit() {
    TML_CHECK_OWNER(unsetStates(CString("hover"), false), fullName());
    TML_CHECK_OWNER(runCommand(CString("mouse-exit"), nullptr), fullName());
    if (textWrapper) textWrapper->trackPointer(-1.0, -1.0, false);
    return nullptr;
}

CErrorList* CTextView::onMouseTopExit() {
    if (textWrapper) textWrapper->trackPointer(-1.0, -1.0, false);
    return nullptr;
}

CErrorList* CTextView::onMouseMove(CAttrMap* arguments) {
    if (textWrapper) {
        const double x = arguments->getReal(CString("x"));
        const double y = arguments->getReal(CString("y"));
        const int32_t before = textviewmouse::hoveredParagraph(*textWrapper);
        textWrapper->trackPointer(x, y, arguments->getBool(CString("is-button-l")));
        // The window counts the auto-click from the moment the pointer reached another paragraph.
        if (textviewmouse::hoveredParagraph(*textWrapper) != before) {
            if (CObject* window = textviewmouse::findViewWindow(this))
                TML_CHECK_OWNER(window->runEvent(CString("reset-auto-click")), fullName());
        }
    }
    TML_CHECK_OWNER(runCommand(CString("mouse-move"), arguments), fullName());
    return nullptr;
}

CErrorList* CTextView::onMousePress(CAttrMap* arguments) {
    const bool doubleClick = arguments->getBool(CString("is-double-click"));
    const double x = arguments->getReal(CString("x"));
    const double y = arguments->getReal(CString("y"));
    if (textWrapper) {
        if (textWrapper->isReadOnly() && (isEditboxOnSingleclick || doubleClick)) {
            if (!doubleClick) {
                // Whichever paragraph lies under the pointer: the box edits the first one.
                TML_CHECK_OWNER(openEditBox(0, true), fullName());
            } else if (!textWrapper->isInactiveAt(x, y)) {
                if (isEditboxOnDblclick) {
                    TML_CHECK_OWNER(openEditBox(0, true), fullName());
                } else {
                    isDoubleClickPending = true;
                    TML_CHECK_OWNER(notifyEvent(CString("paragraph-dbl-clicked"), false), fullName());
                }
            }
        }
        textWrapper->pressAt(x, y, doubleClick);
    }
    TML_CHECK_OWNER(runCommand(CString("mouse-press"), arguments), fullName());
    return nullptr;
}

CErrorList* CTextView::onMouseRelease(CAttrMap* arguments) {
    if (!textWrapper) return nullptr;
    CTextWrapper& model = *textWrapper;
    const double x = arguments->getReal(CString("x"));
    const double y = arguments->getReal(CString("y"));
    // Separators, unavailable items and the space below the text take no click.
    if (model.isInactiveAt(x, y)) return nullptr;

    const int32_t before = model.selectedParagraph();
    model.releaseAt(x, y);
    const int32_t selected = model.selectedParagraph();
    const int32_t hovered = textviewmouse::hoveredParagraph(model);
    const bool onSelected =
        selected == before && selected >= 0 && hovered >= 0 && !model.getParagraph(hovered)->isDisabled;

    if (selected != before) {
        TML_CHECK_OWNER(notifyEvent(CString("selected-paragraph-changed"), false), fullName());
        const CString& targetPath = getAttrString(CString("result-target"));
        CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath);
        bool opened = false;
        TML_CHECK_OWNER(openSubList(selected, opened), fullName());
        if (!opened && target) {
            const CString indexAttr = getAttrString(CString("result-target-index-attr"));
            if (!indexAttr.isEmpty())
                TML_CHECK_OWNER(target->setAttrInt(indexAttr, selected, true), fullName());
            const CString redirectAttr = getAttrString(CString("result-target-redirect-attr"));
            const CString receiverPath =
                redirectAttr.isEmpty() ? CString() : target->getAttrString(redirectAttr);
            if (CObject* receiver = receiverPath.isEmpty() ? nullptr : findObject(receiverPath)) {
                CAttrMap result;
                CDynList* list = textSourceDynList.resolve();
                if (list) {
                    CAttrMap itemArguments;
                    TML_CHECK_OWNER(list->getItemArgs(dynListId, selected, itemArguments), fullName());
                    for (auto* entry = itemArguments.begin().node(); entry; entry = entry->next())
                        result.findOrInsert(entry->key())->value().setFromText(entry->value().getString());
                }
                result.setInt("list-id", list ? dynListId : -1);
                result.setInt("index", selected);
                result.setFromText("text", selected >= 0 && selected < sourceItems.count()
                                               ? *sourceItems[selected]
                                               : model.getParagraph(selected)->text);
                TML_CHECK_OWNER(receiver->runEvent(CString("popup-result"), result), fullName());
            }
        }
    }

    if (onSelected && getAttrBool(CString("is-selected-paragraph-click-cancels"))) {
        // An item that opens a sub-list keeps its list open.
        CDynList* list = textSourceDynList.resolve();
        if (!list || list->getSubList(dynListId, selected) == -1)
            TML_CHECK_OWNER(runEvent(CString("close-window")), fullName());
    }

    if (editBoxTimer) {
        unlistenObject(editBoxTimer->fullName(), CString("tick"));
        editBoxTimer->releaseBridged();
        editBoxTimer = nullptr;
    }
    if (isDoubleClickPending) {
        isDoubleClickPending = false;
    } else if (onSelected && isEditboxOnClick) {
        // A slow second click: the edit box opens half a second later unless another release
        // comes first.
        CAttrMap timerAttributes;
        timerAttributes.setReal("interval", 0.5);
        CObject* timer = nullptr;
        TML_CHECK_OWNER(createChild(timer, getAttrString(CString("timer-tag")), CString("editbox-timer"),
                                    true, nullptr, &timerAttributes),
                        fullName());
        editBoxTimer = timer;
        listenObject(timer->fullName(), CString("tick"), CString("editbox-timer"));
    }

    TML_CHECK_OWNER(runCommand(CString("mouse-release"), arguments), fullName());
    return nullptr;
}

CErrorList* CTextView::openSubList(int32_t index, bool& opened) {
    opened = false;
    CDynList* list = textSourceDynList.resolve();
    if (!list) return nullptr;
    // Closes the popup the view opened before, a sub-list of another item among them.
    TML_CHECK_OWNER(runEvent(CString("popup-toggle")), fullName());
    if (list->getSubList(dynListId, textWrapper ? textWrapper->selectedParagraph() : -1) == -1)
        return nullptr;

    opened = true;
    const double top = textWrapper ? textWrapper->getParagraph(index)->top : 0.0;
    CAttrMap arguments;
    arguments.setFromText("popup-tag", CString("ui:window-app-popup-list"));
    arguments.setInt("is-popup-window", 0);
    arguments.setInt("is-same-width", 0);
    arguments.setFromText("original-opener", CString("{original-opener}"));
    arguments.setInt("popup-dynamic-list-parent-id", dynListId);
    arguments.setInt("popup-dynamic-list-parent-item", index);
    arguments.setFromText("popup-inner-border", CString("LR6"));
    arguments.setFromText("popup-result-target-redirect-attr", CString("original-opener"));
    arguments.setFromText("popup-text-alignment", CString("left"));
    arguments.setInt("shift-x", -5);
    arguments.setReal("shift-y", top / uiScale);
    arguments.setFromText("window-alignment", CString("right"));
    TML_CHECK_OWNER(runEvent(CString("popup-toggle"), arguments), fullName());
    return nullptr;
}

CErrorList* CTextView::onMouseReleaseR(CAttrMap* arguments) {
    if (getAttrBool(CString("is-right-click-selects")))
        TML_CHECK_OWNER(onMouseRelease(arguments), fullName());
    TML_CHECK_OWNER(runCommand(CString("mouse-release-r"), arguments), fullName());
    return nullptr;
}

CErrorList* CTextView::onMouseWheel(CAttrMap* arguments) {
    if (!isScrollable || initState() < kChildsDone) return nullptr;
    TML_CHECK_OWNER(forwardMouseWheel(arguments), fullName());
    if (viewArea) TML_CHECK_OWNER(viewArea->updateLayout(), fullName());
    // The hover follows the text that moved under the resting pointer.
    CPoint point;
    getLocalCursorPos(point, false);
    const CRect total = viewArea ? viewArea->totalRect() : CRect();
    if (textWrapper && point.x >= 0.0 && point.x < total.width && point.y >= 0.0 && point.y < total.height)
        textWrapper->trackPointer(point.x, point.y, false);
    return nullptr;
}

CErrorList* CTextView::onAutoClick(CAttrMap* arguments) {
    if (!textWrapper) return nullptr;
    const int32_t before = textWrapper->selectedParagraph();
    textWrapper->releaseAt(arguments->getReal(CString("x")), arguments->getReal(CString("y")));
    const int32_t selected = textWrapper->selectedParagraph();
    if (selected == before) return nullptr;
    bool opened = false;
    TML_CHECK_OWNER(openSubList(selected, opened), fullName());
    return nullptr;
}

} // namespace tml
