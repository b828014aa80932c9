#include "UI/CWindowProc.h"

#include "Platform/CFloatingPointGuard.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CWindowRenderer.h"

namespace tml {

intptr_t uiWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == windowMessage::kEraseBackground) return 0;
    CFloatingPointGuard guard;
    auto* renderer = static_cast<CWindowRenderer*>(CWindowRegistry::userData(window));
    if (!renderer) return 0;
    if (message == windowMessage::kSysCommand && wParam == windowMessage::kCloseCommand) {
        // Only a main window that stands alone closes the editor; any other window closes itself.
        if (renderer->isMainWindow() && !renderer->isEmbedded()) {
            CWindowRegistry::send(window, windowMessage::kClose, 0, 0);
        } else if (CErrorList* error = renderer->runEvent(CString("close-window"))) {
            CErrorList::logAndDelete(error);
        }
    } else if (message == windowMessage::kClose) {
        // The window is never destroyed here: closing is the renderer's business.
        if (CErrorList* error = renderer->runEvent(CString("close-app"))) CErrorList::logAndDelete(error);
    }
    return 0;
}

} // namespace tml
