// The window renderer's keys and keyboard focus: keys to the view that holds the focus, with the
// editing commands of Ctrl and Shift combinations, the focus asked for by views and the loss of
// the native focus.
#include "UI/CWindowRenderer.h"

#include "Core/CAttrMap.h"
#include "UI/CView.h"
#include "UI/RenderClock.h"
#include "UI/UIKeyCode.h"

namespace tml {

namespace {

// The code a key gives with Ctrl held: the editing commands, 0 for every other key.
int32_t keysWithCtrl(int32_t code) {
    switch (code) {
    case 'A':
    case 'a':
        return uiKey::kSelectAll;
    case 'C':
    case 'c':
    case uiKey::kInsert:
        return uiKey::kCopy;
    case 'V':
    case 'v':
        return uiKey::kPaste;
    case 'X':
    case 'x':
        return uiKey::kCut;
    case 'Y':
    case 'y':
        return uiKey::kRedo;
    case 'Z':
    case 'z':
        return uiKey::kUndo;
    default:
        return 0;
    }
}

// The two codes between kDown and kAlt that stand for no key.
constexpr int32_t kKeysUnusedFirst = 0x7F0F;
constexpr int32_t kKeysUnusedSecond = 0x7F10;

} // namespace

CErrorList* CWindowRenderer::onKeyPress(CAttrMap* arguments) {
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    shared->hidInfo().readKeyArgs(*arguments);
    if (isBlocked()) return nullptr;
    TML_CHECK_OWNER(deliverKeyEvent(arguments, true), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onKeyRelease(CAttrMap* arguments) {
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    shared->hidInfo().readKeyArgs(*arguments);
    if (isBlocked()) return nullptr;
    TML_CHECK_OWNER(deliverKeyEvent(arguments, false), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::deliverKeyEvent(CAttrMap* arguments, bool press) {
    const bool alt = arguments->getBool(CString("is-alt"));
    const bool ctrl = arguments->getBool(CString("is-ctrl"));
    const bool shift = arguments->getBool(CString("is-shift"));
    int32_t code = arguments->getInt(CString("keycode"));
    if (ctrl) code = keysWithCtrl(code);
    if (shift) {
        if (code == uiKey::kInsert) code = uiKey::kPaste;
        if (code == uiKey::kUndo) code = uiKey::kRedo;
    }
    if (code == 0 || code == kKeysUnusedFirst || code == kKeysUnusedSecond) return nullptr;

    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    // The focus view gets the key wherever it lies.
    CView* target = shared->getFocusView();
    if (!target || target->isDisabledInChain()) return nullptr;
    CAttrMap event;
    event.setInt("is-alt", alt ? 1 : 0);
    event.setInt("is-ctrl", ctrl ? 1 : 0);
    event.setInt("is-shift", shift ? 1 : 0);
    event.setInt("keycode", code);
    TML_CHECK_OWNER(target->runEvent(CString(press ? "key-press" : "key-release"), event), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onChangeKeyFocus(CAttrMap* arguments) {
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    const CString& path = arguments->getString(CString("key-focus-view"));
    auto* view = path.isEmpty() ? nullptr : dynamic_cast<CView*>(findObject(path));
    TML_CHECK_OWNER(shared->setKeyFocus(this, view, arguments->getBool(CString("is-tab"))), fullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onFocusLost() {
    // A text view that opens the virtual keyboard keeps the focus for a moment.
    if (!(renderClock() > m_focusLostGuardTime)) return nullptr;
    CWindowSharedData* shared = nullptr;
    TML_CHECK_OWNER(sharedData(shared), fullName());
    TML_CHECK_OWNER(shared->setKeyFocus(nullptr, nullptr, false), fullName());
    return nullptr;
}

} // namespace tml
