// CTextView: the requests for the temporary edit box and the one-shot timer of a slow second
// click. A request is recorded and carried out at the view's next area update, once the view is
// laid out.
#include "UI/CTextView.h"
#include "UI/CViewArea.h"

namespace tml {

CErrorList* CTextView::openEditBox(int32_t index, bool check) {
    const CString renameEvent = check ? getAttrString(CString("editbox-can-rename-event")) : CString();
    if (!renameEvent.isEmpty()) {
        // The answering object opens the box itself when it allows the rename.
        const CString& targetPath = getAttrString(CString("editbox-can-rename-target"));
        if (CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath))
            TML_CHECK_OWNER(target->runEvent(renameEvent), fullName());
        return nullptr;
    }
    editBoxRequestIndex = index;
    isEditBoxPending = true;
    requestTextLayout();
    return nullptr;
}

CErrorList* CTextView::onEditBoxTimer() {
    if (editBoxTimer) {
        unlistenObject(editBoxTimer->fullName(), CString("tick"));
        editBoxTimer->releaseBridged();
        editBoxTimer = nullptr;
    }
    TML_CHECK_OWNER(openEditBox(-1, true), fullName());
    return nullptr;
}

} // namespace tml
