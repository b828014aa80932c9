/*
 * Supplies the defaults for a view's part in layout: a debug trace of each hand-over and a
 * measurement with no effect. Both return null, which means success.
 */
#include "UI/CViewAreaUpdateHandler.h"

#include "Core/Log.h"
#include "UI/CRect.h"

namespace tml {

CErrorList* CViewAreaUpdateHandler::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    if (!isDebug) return nullptr;
    const CString totalText = total.toString();
    // A clip that matches the total within the tolerance cuts nothing off and prints as "no".
    const CString clipText = clip.isNear(total, CRect::kSameTolerance) ? CString("no") : clip.toString();
    logLine("handleViewAreaUpdate \"%s\" Total=%s Clip=%s", debugName.narrowed().chars8(), totalText.chars8(),
            clipText.chars8());
    return nullptr;
}

CErrorList* CViewAreaUpdateHandler::measureContent() {
    return nullptr;
}

} // namespace tml
