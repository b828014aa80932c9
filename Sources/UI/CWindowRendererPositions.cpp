// The window renderer's stored positions: a window's offset from the window it was opened from,
// kept per user under "winpos-" + the parent window's "window-position-id" + "-" + its own, as the
// text "DX DY" in unscaled pixels.
#include "UI/CWindowRenderer.h"

#include "Core/Application.h"
#include "Core/CApplicationData.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryBlock.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/COwnedArray.h"
#include "Core/Log.h"
#include "UI/CView.h"

namespace tml {

namespace {

CApplicationData& positionsStore(bool global) {
    if (global) return CGlobalData::instance();
    return CLocalData::instance();
}

const CString& positionsId(const CWindowRenderer* window) {
    static const CString none;
    return window && window->rootView() ? window->rootView()->getAttrString(CString("window-position-id"))
                                        : none;
}

} // namespace

CErrorList* CWindowRenderer::restoreWindowPosition() {
    if (!m_isPositionStored || !m_rootView ||
        !m_rootView->getAttrBool(CString("is-window-position-storing-enabled")))
        return nullptr;
    // The position is an offset from the parent window; a window without one keeps its alignment.
    CWindowRenderer* parentWindow = findParentWindow();
    if (!parentWindow) return nullptr;
    const CString& parentId = positionsId(parentWindow);
    if (parentId.isEmpty()) {
        const CString name = fullName().narrowed();
        if (name.isEmpty())
            logLine("Parent window position ID is empty.");
        else
            logLine("%s // %s", "Parent window position ID is empty.", name.chars8());
        return nullptr;
    }
    const CString& id = positionsId(this);
    if (id.isEmpty())
        return TML_ERROR(
            fullName(),
            "@tmlstr_CWindowRenderer_restoreWindowPosition_NoWinPosId Window position ID is empty.");
    CString key("winpos-");
    key.append(parentId);
    key.append(CString("-"));
    key.append(id);

    CString text;
    CApplicationData::getStringValue(&positionsStore(m_isPositionStoredGlobally), text, key, CString());
    COwnedArray<CString> parts;
    text.split(parts, ' ', true);
    if (parts.count() != 2) return nullptr;
    if (CErrorList* error = parentWindow->updateWindowOrigin()) CErrorList::logAndDelete(error);
    const double x = parentWindow->actualX() + parts[0]->toInt(0) * uiScale;
    const double y = parentWindow->actualY() + parts[1]->toInt(0) * uiScale;
    m_positionX = x;
    TML_CHECK_OWNER(setAttrReal(CString("x"), x, false), fullName());
    m_positionY = y;
    TML_CHECK_OWNER(setAttrReal(CString("y"), y, true), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onWinposStoreTimer() {
    if (!m_isPositionChanged) return nullptr;
    m_isPositionChanged = false;
    if (!m_isPositionStored) return nullptr;
    CWindowRenderer* parentWindow = findParentWindow();
    if (!parentWindow) return nullptr;
    CString key("winpos-");
    key.append(positionsId(parentWindow));
    key.append(CString("-"));
    key.append(positionsId(this));

    if (CErrorList* error = parentWindow->updateWindowOrigin()) CErrorList::logAndDelete(error);
    if (CErrorList* error = updateWindowOrigin()) CErrorList::logAndDelete(error);
    // An origin that moved was read through "x" and "y", which marked the position changed
    // again; it is stored now.
    m_isPositionChanged = false;
    CString text = CString::fromReal((m_actualX - parentWindow->actualX()) / uiScale, 0);
    text.append(CString(" "));
    text.append(CString::fromReal((m_actualY - parentWindow->actualY()) / uiScale, 0));

    CMemoryWriteBuffer buffer;
    if (CErrorList* error = buffer.writeString(text)) {
        CErrorList::logAndDelete(TML_PASS(error, fullName()));
        return nullptr;
    }
    CMemoryBlock block;
    buffer.getData(block, true);
    // A failed write is logged by the store.
    positionsStore(m_isPositionStoredGlobally).writeData(key, block, this, CApplicationData::kTypeString);
    return nullptr;
}

} // namespace tml
