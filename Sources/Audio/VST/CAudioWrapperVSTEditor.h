#pragma once
// The effect's VST editor object. It reports the editor's size; on open it builds the UI tree of
// "UserInterface.xml" in the host's window, and on close it destroys it; in between, the host's
// idle calls and wheel steps go to the tree's window renderer. The editor reaches the audio side
// only through the message interface: the user-interface root's "BaseConnectorRootPtr" lets the
// in-process connector find the instance's tree.
//
// While the editor is open its thread is attached to the editor pump (CEditorPump) on the X11
// window system: the host's idle calls pump, and so do its other requests on that thread
// (CAudioWrapperVST::dispatcher). Keys the host offers go to the keyboard hook of the window
// system, which takes them while a view of the editor holds the keyboard focus.
//
// The host's idle calls go on to the main window's renderer (CWindowRenderer::onHostIdle), which
// renders the window there while "builtin-refresh" is on; its wheel goes to the renderer as one step
// (onHostWheel).
//
// A host that never sends idle calls still gets a drawn and responsive editor at its other
// requests on the user-interface thread (VST 2.4 on Linux offers no other entry on that thread);
// when none arrived 2 s after the open, the editor writes kNoIdleCallsLine to the log once (a line
// only a test or probe build sees: the plug-in installs no log sink).
#include "Audio/VST/AEffEditor.h"

#include <cstdint>

namespace tml {

class CObject;
class CWindowRenderer;

class CAudioWrapperVSTEditor : public AEffEditor {
public:
    // The time after the open without an idle call from which the editor says that the host sends
    // none.
    static constexpr uint64_t kIdleCallWaitMs = 2000;
    static constexpr const char* kNoIdleCallsLine =
        "The host sends no editor idle calls: the editor is updated only when the host calls the effect.";

    // The rectangle top 0, left 0, bottom height, right width; audioRoot: the instance's root.
    CAudioWrapperVSTEditor(AudioEffect* effect, int32_t width, int32_t height, CObject* audioRoot);
    ~CAudioWrapperVSTEditor() override;

    // Points *rect at the editor's rectangle (valid in every state); true.
    bool getRect(ERect** rect) override;
    // Builds the user interface in the host's window (its id, not 0) and draws its first frame;
    // false on failure or when already open.
    bool open(void* window) override;
    void close() override;
    // Pumps the editor, then hands the idle call to the main window's renderer.
    void idle() override;
    // One wheel step down for a negative distance, else one step up, to the main window's renderer;
    // what it answers (taken), false without an open editor.
    bool onWheel(float distance) override;
    // The host's key (its character, VstVirtualKey and VstModifierKey flags) as the window system's
    // virtual key with its text, handed to the keyboard hook; true exactly when the hook took it.
    bool onKeyDown(int32_t character, int32_t virtualKey, int32_t modifiers) override;
    bool onKeyUp(int32_t character, int32_t virtualKey, int32_t modifiers) override;

    // The editor is open and attached to the pump of the calling thread.
    bool isPumping() const;
    // Sends the instance's parameter and registry updates that changes on the audio thread left for
    // the user-interface thread (CParamInterfaceBase::sendDeferredUpdates); the idle call and every
    // pump for a host call do it first.
    void sendDeferredUpdates();
    // A host request other than the idle call on the calling thread: pumps the open editor (nothing
    // on another thread or while closed) and notes once a host that sends no idle calls.
    void pumpForHostCall();

    // The editor's size, from the core's resizeEditor.
    void setSize(int32_t width, int32_t height);
    const ERect& rect() const { return m_rect; }
    CObject* uiRoot() const { return m_uiRoot; }

private:
    // Tests give the editor a tree of their own, as open leaves it.
    friend struct CAudioWrapperVSTEditorTestAccess;

    void destroyUserInterface();
    // The main window's renderer of the open editor, or null.
    CWindowRenderer* windowRenderer() const;
    // Ends the editor's attachment to the pump, after its tree is gone.
    void detachPump();
    bool deliverKey(int32_t character, int32_t virtualKey, int32_t modifiers, bool release);

    ERect m_rect;
    // A copy of the instance's root pointer: its address is the root's "BaseConnectorRootPtr".
    CObject* m_audioRootCell;
    CObject* m_uiRoot = nullptr;
    // "ui.main-window.window-renderer" while open.
    CObject* m_windowRenderer = nullptr;
    bool m_attached = false;
    // The message loop's time of the open, and whether an idle call came since then.
    uint64_t m_openedAtMs = 0;
    bool m_idleSeen = false;
    bool m_noIdleLogged = false;
};

} // namespace tml
