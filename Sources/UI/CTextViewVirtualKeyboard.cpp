// CTextView: the virtual keyboard. A view that allows it asks for the keyboard when it takes the
// focus; the area update opens it as a popup of the view ("virtual-keyboard-tag"), after closing
// the keyboard an earlier view of the same window opened. Its keys run "virtual-keyboard-press",
// which the view turns into "key-press", so a key takes the path of a physical one.
#include "Core/CAttrMap.h"
#include "UI/CTextView.h"
#include "UI/UIKeyCode.h"

namespace tml {

namespace textviewkeyboard {

struct SpecialKey {
    const char* text;
    int32_t code;
};
constexpr SpecialKey kSpecialKeys[] = {
    {"OK", uiKey::kEnter},
    {"Cancel", uiKey::kEscape},
    {"Bkspace", uiKey::kBackspace},
    {"Tab", uiKey::kTab},
};

} // namespace textviewkeyboard

CErrorList* CTextView::openVirtualKeyboard() {
    // Without a window there is nothing to open the keyboard on.
    CObject* renderer = findWindowObject();
    if (!renderer) return nullptr;
    const CString last = renderer->getAttrString(CString("last-virtual-keyboard"));
    if (!last.isEmpty())
        if (CObject* previous = findObject(last))
            TML_CHECK_OWNER(previous->runEvent(CString("close-window")), fullName());
    CAttrMap arguments;
    arguments.setFromText("popup-tag", getAttrString(CString("virtual-keyboard-tag")));
    arguments.setInt("is-popup-toggle-always-create", 1);
    arguments.setFromText("window-alignment", CString("bottom-local-center"));
    TML_CHECK_OWNER(runEvent(CString("popup-toggle"), arguments), fullName());
    TML_CHECK_OWNER(renderer->setAttribute(CString("last-virtual-keyboard"), popupWindowName, true),
                    fullName());
    return nullptr;
}

CErrorList* CTextView::onVirtualKeyboardPress(CAttrMap* arguments) {
    if (!arguments) return nullptr;
    const CString& key = arguments->getString(CString("key"));
    if (key.isEmpty()) return nullptr;
    const CString& capsPath = arguments->getString(CString("caps-button"));
    CObject* caps = capsPath.isEmpty() ? nullptr : findObject(capsPath);
    const bool isCaps = caps && caps->getAttrBool(CString("is-active"));

    int32_t code = -1;
    for (const auto& special : textviewkeyboard::kSpecialKeys)
        if (key == special.text) code = special.code;
    if (key == "CAPS") {
        if (caps)
            TML_CHECK_OWNER(
                caps->setAttribute(CString("is-active"), CString(isCaps ? "false" : "true"), true),
                fullName());
        return nullptr;
    }
    if (code < 0) {
        code = int32_t(key.unitAt(0));
        if (code >= 'A' && code <= 'Z' && !isCaps) code += 32;
    }
    CAttrMap press;
    press.setInt("keycode", code);
    press.setBool("is-ctrl", false);
    press.setBool("is-shift", false);
    TML_CHECK_OWNER(runEvent(CString("key-press"), press), fullName());
    return nullptr;
}

} // namespace tml
