/*
 * Mirrors the audio side's undo history into a list and three buttons, and turns clicks into
 * position requests. Data comes in through onHistoryChange, which refills the list, stores the
 * position in the select button's "selected-item" and lets updateButtons derive the disabled
 * states. The click handlers read that same attribute back, so it is the view's only record of the
 * current position. They never change it themselves; it moves with the next "history-change".
 */
#include "UI/Controls/CUndoHistory.h"

#include "Core/ObjectClass.h"
#include "UI/CValueList.h"

namespace tml {

void CUndoHistory::describe(CClassBinder<CUndoHistory>& binder) {
    TML_BIND_EVENT(binder, "history-change", onHistoryChange);
    TML_BIND_EVENT(binder, "redo-clicked", onRedoClicked);
    TML_BIND_EVENT(binder, "undo-clicked", onUndoClicked);
}

CErrorList* CUndoHistory::initChilds() {
    TML_CHECK_OWNER(CView::initChilds(), fullName());
    TML_CHECK_OWNER(findObjectChecked(redoButton, CString(".button-redo")), fullName());
    TML_CHECK_OWNER(findObjectChecked(selectButton, CString(".button-select")), fullName());
    TML_CHECK_OWNER(findObjectChecked(undoButton, CString(".button-undo")), fullName());
    TML_CHECK_OWNER(findObjectChecked(historyList, CString(".history-list")), fullName());
    interfaceClient.init(this, CString(), CString("history-change"), nullptr, CString("interface-client"));
    interfaceClient.setReportMissing(true);
    // The client's "undo-history-changed" arrives here as this view's "history-change", the event
    // that describe binds to onHistoryChange.
    interfaceClient.listen(CString("undo-history-changed"), CString("history-change"));
    return nullptr;
}

CErrorList* CUndoHistory::onHistoryChange() {
    // initChilds looks up historyList last, so once it is set the undo and redo buttons that
    // updateButtons dereferences have been found too.
    if (!historyList || !selectButton) return nullptr;
    CAudioInterfaceClient* client = interfaceClient.get();
    if (!client) return nullptr;
    COwnedArray<CString> names;
    // A null name still adds an empty entry, because list indices must stay equal to history
    // positions.
    for (const CString* name : client->undoHistoryNames) names.add(name ? new CString(*name) : new CString());
    // setValues replaces both the shown and the raw items and sends "values-changed".
    TML_CHECK_OWNER(historyList->setValues(names), fullName());
    TML_CHECK_OWNER(selectButton->setAttrInt(CString("selected-item"), client->undoHistoryPos, true),
                    fullName());
    // Must come last: updateButtons reads back the list and the "selected-item" just set.
    TML_CHECK_OWNER(updateButtons(), fullName());
    return nullptr;
}

CErrorList* CUndoHistory::updateButtons() {
    const int32_t n = historyList->values.count();
    const int32_t s = selectButton->getAttrInt(CString("selected-item"));
    const CString disabled("is-disabled");
    // With three steps, position 2 disables only redo and position 0 only undo; a single step at
    // position 0 disables both.
    const bool none = n == 0 || s == -1;
    TML_CHECK_OWNER(redoButton->setAttrInt(disabled, none || s == n - 1 ? 1 : 0, true), fullName());
    TML_CHECK_OWNER(undoButton->setAttrInt(disabled, none || s == 0 ? 1 : 0, true), fullName());
    return nullptr;
}

void CUndoHistory::requestPosition(int32_t position) {
    if (CAudioInterfaceClient* client = interfaceClient.get()) client->setUndoHistoryPos(position);
}

CErrorList* CUndoHistory::onUndoClicked() {
    if (selectButton) requestPosition(selectButton->getAttrInt(CString("selected-item")) - 1);
    return nullptr;
}

CErrorList* CUndoHistory::onRedoClicked() {
    if (selectButton) requestPosition(selectButton->getAttrInt(CString("selected-item")) + 1);
    return nullptr;
}

CErrorList* CUndoHistory::onPopupResult(CAttrMap* arguments) {
    // The index is an absolute position, unlike the relative steps of undo and redo.
    requestPosition(arguments ? arguments->getInt(CString("index")) : 0);
    return nullptr;
}

} // namespace tml
