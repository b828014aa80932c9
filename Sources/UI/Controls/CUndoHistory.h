#pragma once
// The editor's undo and redo control (class tag "ui:history"): an undo button, a redo button and a
// button whose popup lists every recorded change, from which the user jumps to any point of the
// undo history. The history itself lives on the audio side; the interface client keeps the last
// copy it received (the step names, "Undo history start" first, and the position, 0 = nothing to
// undo). This view mirrors that copy into its value list and buttons whenever the client reports a
// change, and turns clicks into undo history position requests through the client; the display
// follows when the audio side answers with its new history.
//
// Children, found by initChilds: ".button-undo", ".button-select" (its "selected-item" holds the
// position shown), ".button-redo" and ".history-list" (a value list). Attribute: "interface-client".
// Events: "history-change", "undo-clicked", "redo-clicked", and "popup-result" with "index".
//
// User-interface thread only.
#include "Audio/CAudioInterfaceClient.h"
#include "Core/CTarget.h"
#include "UI/CView.h"

namespace tml {

class CValueList;
template <typename T> class CClassBinder;

class CUndoHistory : public CView {
    TML_OBJECT_CLASS(CUndoHistory)

public:
    CUndoHistory() = default;
    ~CUndoHistory() override = default;

    static void describe(CClassBinder<CUndoHistory>& binder);

    // The view's initChilds; then the four children (a missing one, or a history list that is no
    // value list, fails it) and the client reference, which listens to "undo-history-changed".
    [[nodiscard]] CErrorList* initChilds() override;
    // Requests the position the popup's "index" names (0 when absent); nothing else.
    [[nodiscard]] CErrorList* onPopupResult(CAttrMap* arguments) override;

    // "history-change": copies the client's names into the list, shows its position on the select
    // button and enables the buttons that apply.
    [[nodiscard]] virtual CErrorList* onHistoryChange();
    // "undo-clicked" and "redo-clicked": request the shown position minus or plus one.
    [[nodiscard]] virtual CErrorList* onUndoClicked();
    [[nodiscard]] virtual CErrorList* onRedoClicked();

    CObject* undoButton = nullptr;
    CObject* selectButton = nullptr;
    CObject* redoButton = nullptr;
    CValueList* historyList = nullptr;
    CTarget<CAudioInterfaceClient*> interfaceClient;

private:
    // Redo is disabled at the last step, undo at the first; both without steps or at -1.
    [[nodiscard]] CErrorList* updateButtons();
    // Asks the client for the position; without a client nothing is asked (get logs it).
    void requestPosition(int32_t position);
};

} // namespace tml
