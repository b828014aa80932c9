#include "UI/Controls/CWinErrorMessage.h"

#include "Core/CSystem.h"
#include "Core/ObjectClass.h"

namespace tml {

void CWinErrorMessage::describe(CClassBinder<CWinErrorMessage>& binder) {
    TML_BIND_EVENT(binder, "copy-to-clipboard", onCopyToClipboard);
}

CErrorList* CWinErrorMessage::onCopyToClipboard() {
    // A clipboard that cannot be had leaves the message where it is; the event still succeeds.
    setClipboardText(getAttrString(CString("title-message")));
    return nullptr;
}

} // namespace tml
