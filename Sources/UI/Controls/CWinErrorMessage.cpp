#include "UI/Controls/CWinErrorMessage.h"

#include "Core/ObjectClass.h"

namespace tml {

void CWinErrorMessage::describe(CClassBinder<CWinErrorMessage>& binder) {
    TML_BIND_EVENT(binder, "copy-to-clipboard", onCopyToClipboard);
}

CErrorList* CWinErrorMessage::onCopyToClipboard() {
    return nullptr;
}

} // namespace tml
