#include "Audio/VST/CAudioWrapperVSTEditor.h"

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/VST/VstInterface.h"
#include "Core/CApplication.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "Core/Log.h"
#include "Platform/CMessageLoop.h"
#include "Platform/CNativeWindowSystem.h"
#include "Platform/X11/CX11MessageLoop.h"
#include "Platform/X11/CX11WindowSystem.h"
#include "UI/CEditorPump.h"
#include "UI/CWindowRenderer.h"

#include <string>

namespace tml {

namespace {

// One pump of the calling thread's editors. What it delivers is the user's input to whichever
// editor it reaches, this instance's or another's, also when a request of the host's runs it (the
// opening of another instance's editor, a request the host makes from inside another one): the
// host hears of each edit it makes as of any other.
void pumpEditors() {
    const CAudioWrapper::CHostChangeScope userInput(CAudioWrapper::CHostChangeScope::Origin::user);
    CEditorPump::pump();
}

// The window system's virtual key and the text of the host's keys that have one of their own.
struct HostKeyRow {
    int32_t hostKey;
    uint32_t virtualKey;
    char16_t text;
};
constexpr HostKeyRow kHostKeys[] = {
    {VKEY_BACK, virtualKey::kBack, 8},
    {VKEY_TAB, virtualKey::kTab, 9},
    {VKEY_RETURN, virtualKey::kReturn, 13},
    {VKEY_ENTER, virtualKey::kReturn, 13},
    {VKEY_ESCAPE, virtualKey::kEscape, 27},
    {VKEY_SPACE, virtualKey::kSpace, u' '},
    {VKEY_NEXT, virtualKey::kPageDown, 0},
    {VKEY_END, virtualKey::kEnd, 0},
    {VKEY_HOME, virtualKey::kHome, 0},
    {VKEY_LEFT, virtualKey::kLeft, 0},
    {VKEY_UP, virtualKey::kUp, 0},
    {VKEY_RIGHT, virtualKey::kRight, 0},
    {VKEY_DOWN, virtualKey::kDown, 0},
    {VKEY_PAGEUP, virtualKey::kPageUp, 0},
    {VKEY_PAGEDOWN, virtualKey::kPageDown, 0},
    {VKEY_INSERT, virtualKey::kInsert, 0},
    {VKEY_DELETE, virtualKey::kDelete, 0},
    {VKEY_MULTIPLY, 0, u'*'},
    {VKEY_ADD, 0, u'+'},
    {VKEY_SEPARATOR, 0, u','},
    {VKEY_SUBTRACT, 0, u'-'},
    {VKEY_DECIMAL, 0, u'.'},
    {VKEY_DIVIDE, 0, u'/'},
    {VKEY_EQUALS, 0, u'='},
    {VKEY_SHIFT, virtualKey::kShift, 0},
    {VKEY_CONTROL, virtualKey::kControl, 0},
    {VKEY_ALT, virtualKey::kAlt, 0},
};

// The host's key as the window system's: false for a request that names no key.
bool hostKey(int32_t character, int32_t key, bool ctrl, bool shift, uint32_t& virtualKey,
             std::u16string& text) {
    virtualKey = 0;
    text.clear();
    if (key >= VKEY_F1 && key <= VKEY_F12) {
        virtualKey = virtualKey::kF1 + uint32_t(key - VKEY_F1);
        return true;
    }
    if (key >= VKEY_NUMPAD0 && key <= VKEY_NUMPAD9) {
        virtualKey = virtualKey::kDigit0 + uint32_t(key - VKEY_NUMPAD0);
        text = char16_t(u'0' + (key - VKEY_NUMPAD0));
        return true;
    }
    for (const HostKeyRow& row : kHostKeys)
        if (row.hostKey == key) {
            virtualKey = row.virtualKey;
            if (row.text) text = row.text;
            return true;
        }
    if (key != 0) return true; // a key of no use to the editor, such as Pause
    const int32_t c = character & 0xFF;
    if (c == 0) return false;
    if (c >= 'a' && c <= 'z') {
        virtualKey = virtualKey::kLetterA + uint32_t(c - 'a');
    } else if (c >= 'A' && c <= 'Z') {
        virtualKey = virtualKey::kLetterA + uint32_t(c - 'A');
    } else if (c >= '0' && c <= '9') {
        virtualKey = virtualKey::kDigit0 + uint32_t(c - '0');
    }
    char16_t unit = char16_t(c);
    if (virtualKey >= virtualKey::kLetterA && virtualKey <= virtualKey::kLetterA + 25) {
        // What the display would type: the control character with Ctrl, the capital with Shift.
        if (ctrl)
            unit = char16_t(virtualKey - virtualKey::kLetterA + 1);
        else if (shift && c >= 'a')
            unit = char16_t(c - 'a' + 'A');
    }
    text = unit;
    return true;
}

} // namespace

CAudioWrapperVSTEditor::CAudioWrapperVSTEditor(AudioEffect* effect, int32_t width, int32_t height,
                                               CObject* audioRoot)
    : AEffEditor(effect), m_audioRootCell(audioRoot) {
    m_rect.top = 0;
    m_rect.left = 0;
    m_rect.bottom = int16_t(height);
    m_rect.right = int16_t(width);
}

CAudioWrapperVSTEditor::~CAudioWrapperVSTEditor() {
    destroyUserInterface();
    detachPump();
}

bool CAudioWrapperVSTEditor::getRect(ERect** rect) {
    if (!rect) return false;
    *rect = &m_rect;
    return true;
}

void CAudioWrapperVSTEditor::setSize(int32_t width, int32_t height) {
    m_rect.right = int16_t(width);
    m_rect.bottom = int16_t(height);
}

bool CAudioWrapperVSTEditor::open(void* window) {
    if (!window || m_uiRoot) return false;
    CApplication* application = CApplication::instance();
    if (!application) return false;
    systemWindow = window;
    // The tree's timers and windows belong to this thread's loop and window system.
    if (!m_attached) {
        CEditorPump::attach(CEditorPump::Backend{&CX11MessageLoop::make, &CX11WindowSystem::make});
        m_attached = true;
    }
    CObject* root = nullptr;
    if (CErrorList* error = application->initRootObject(root, CString())) {
        CSystem::showErrorWindow(TML_PASS(error, CString::empty()));
        if (root) CObject::destroyTree(root);
        detachPump();
        return false;
    }
    m_uiRoot = root;
    // The connector's way to the audio side, the host's window, and the text the description shows.
    if (CErrorList* error = root->setAttrPointer(CString("BaseConnectorRootPtr"), &m_audioRootCell))
        CErrorList::logAndDelete(error);
    if (CErrorList* error = root->setAttrPointer(CString("ParentWindow"), window))
        CErrorList::logAndDelete(error);
    if (CErrorList* error =
            root->setAttribute(CString("plugin-tech"), CString("VST PlugIn Technology by Steinberg"), true))
        CErrorList::logAndDelete(error);
    if (CErrorList* error = root->loadDescription(CString("UserInterface.xml"), true)) {
        CSystem::showErrorWindow(TML_PASS(error, CString::empty()));
        destroyUserInterface();
        detachPump();
        return false;
    }
    m_windowRenderer = root->findObject(CString("ui.main-window.window-renderer"));
    if (!m_windowRenderer) {
        destroyUserInterface();
        detachPump();
        return false;
    }
    const CMessageLoop* loop = CMessageLoop::current();
    m_openedAtMs = loop ? loop->now() : 0;
    m_idleSeen = false;
    m_noIdleLogged = false;
    // The first frame reaches the screen now: a host may not call again for a while.
    pumpEditors();
    return true;
}

void CAudioWrapperVSTEditor::close() {
    // The host's window stays recorded (isOpen), as the host left it.
    destroyUserInterface();
    detachPump();
}

void CAudioWrapperVSTEditor::detachPump() {
    if (!m_attached) return;
    m_attached = false;
    CEditorPump::detach();
}

bool CAudioWrapperVSTEditor::isPumping() const {
    // The thread's own attachment first: a request on another thread (the audio thread's) reads
    // nothing the user-interface thread writes.
    return CEditorPump::isAttached() && m_attached;
}

void CAudioWrapperVSTEditor::idle() {
    if (!isPumping()) return;
    m_idleSeen = true;
    sendDeferredUpdates();
    pumpEditors();
    if (CWindowRenderer* renderer = windowRenderer()) renderer->onHostIdle();
}

void CAudioWrapperVSTEditor::pumpForHostCall() {
    if (!isPumping()) return;
    sendDeferredUpdates();
    pumpEditors();
    if (m_idleSeen || m_noIdleLogged || !m_uiRoot) return;
    const CMessageLoop* loop = CMessageLoop::current();
    if (!loop || loop->now() - m_openedAtMs < kIdleCallWaitMs) return;
    m_noIdleLogged = true;
    logLine("%s", kNoIdleCallsLine);
}

void CAudioWrapperVSTEditor::sendDeferredUpdates() {
    // The changes the audio thread made for the host, whose updates it left to this thread.
    auto* core = dynamic_cast<CAudioWrapper*>(getEffect());
    if (CAudioInterfaceBase* base = core ? core->interfaceBase() : nullptr) base->sendDeferredUpdates();
}

CWindowRenderer* CAudioWrapperVSTEditor::windowRenderer() const {
    // Looked up at each use: what the pump ran may have released the window's objects.
    if (!m_uiRoot || !m_windowRenderer) return nullptr;
    return dynamic_cast<CWindowRenderer*>(m_uiRoot->findObject(CString("ui.main-window.window-renderer")));
}

bool CAudioWrapperVSTEditor::onWheel(float distance) {
    CWindowRenderer* renderer = windowRenderer();
    if (!renderer) return false;
    return renderer->onHostWheel(distance < 0.0f) != 0;
}

bool CAudioWrapperVSTEditor::onKeyDown(int32_t character, int32_t virtualKey, int32_t modifiers) {
    return deliverKey(character, virtualKey, modifiers, false);
}

bool CAudioWrapperVSTEditor::onKeyUp(int32_t character, int32_t virtualKey, int32_t modifiers) {
    return deliverKey(character, virtualKey, modifiers, true);
}

bool CAudioWrapperVSTEditor::deliverKey(int32_t character, int32_t virtualKey, int32_t modifiers,
                                        bool release) {
    InputState held;
    held.shift = (modifiers & MODIFIER_SHIFT) != 0;
    held.alt = (modifiers & MODIFIER_ALTERNATE) != 0;
    held.ctrl = (modifiers & (MODIFIER_CONTROL | MODIFIER_COMMAND)) != 0;
    uint32_t key = 0;
    std::u16string text;
    if (!hostKey(character, virtualKey, held.ctrl, held.shift, key, text)) return false;
    return CNativeWindowSystem::current().deliverKey(key, keyData::make(0, held.alt, false, release), text,
                                                     &held);
}

void CAudioWrapperVSTEditor::destroyUserInterface() {
    CObject* root = m_uiRoot;
    m_uiRoot = nullptr;
    m_windowRenderer = nullptr;
    if (root) CObject::destroyTree(root);
}

} // namespace tml
