#pragma once
// The object behind one window of the editor (class tag "ui:window-renderer"): the main window
// embedded in the host's window, and every popup and dialog. The description puts one, named
// "window-renderer", into the root view of each window; it ties that view tree to its native window
// (CNativeWindowSystem), receives the window's messages as the events below, keeps the views
// painted by sectors, places, opens and closes the window and routes pointer and key input to the
// views.
//
// This file declares the renderer's state, its attribute "x" and "y" (one operation for both) and
// its events, each bound to a virtual handler whose error gets a location entry of this class.
// "mouse-button-reset" and "popup-position-timer" do nothing; "mouse-wheel" is handled as a move
// and "mouse-xbutton" as a button. The window layer's operations fill the other handlers, which
// succeed doing nothing until then.
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Core/CTimer.h"
#include "Platform/CPaintTarget.h"
#include "Platform/WindowTypes.h"
#include "UI/CGlobalSettings.h"
#include "UI/CWindowSharedData.h"

#include <cstdint>

namespace tml {

class CSectorMap;
class CView;

class CWindowRenderer : public CObject {
    TML_OBJECT_CLASS(CWindowRenderer)

public:
    CWindowRenderer();
    ~CWindowRenderer() override;

    // "x" and "y": the window position in screen pixels, both read each time either is set.
    [[nodiscard]] virtual CErrorList* attrXY(CAttrValue* value);

    [[nodiscard]] virtual CErrorList* onActivateWindow();
    [[nodiscard]] virtual CErrorList* onAutoClickTimer();
    [[nodiscard]] virtual CErrorList* onChangeKeyFocus(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onCloseApp();
    [[nodiscard]] virtual CErrorList* onCloseWindow();
    [[nodiscard]] virtual CErrorList* onConstrainWindow();
    [[nodiscard]] virtual CErrorList* onContentReady();
    [[nodiscard]] virtual CErrorList* onDeactivateTimer();
    [[nodiscard]] virtual CErrorList* onDeactivateWindow();
    [[nodiscard]] virtual CErrorList* onFocusLost();
    [[nodiscard]] virtual CErrorList* onKeyPress(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onKeyRelease(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onMouseButton(CAttrMap* arguments);
    // Does nothing.
    [[nodiscard]] virtual CErrorList* onMouseButtonReset();
    [[nodiscard]] virtual CErrorList* onMouseExit();
    [[nodiscard]] virtual CErrorList* onMouseMove(CAttrMap* arguments);
    // The wheel's arguments ("delta") go to the move operation.
    [[nodiscard]] virtual CErrorList* onMouseWheel(CAttrMap* arguments);
    // The extra buttons' arguments go to the button operation.
    [[nodiscard]] virtual CErrorList* onMouseXButton(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onPaint(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onPerformCloseWindow();
    [[nodiscard]] virtual CErrorList* onPopupChanged(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onPopupClose();
    // Does nothing.
    [[nodiscard]] virtual CErrorList* onPopupPositionTimer();
    [[nodiscard]] virtual CErrorList* onRenderTimer();
    [[nodiscard]] virtual CErrorList* onResetAutoClick();
    [[nodiscard]] virtual CErrorList* onUpdateWindowBounds(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onUpdateWindowOrigin();
    [[nodiscard]] virtual CErrorList* onWinposStoreTimer();

    // Binds "x" and "y", then the events (the class of the "ui:window-renderer" row).
    static void describe(CClassBinder<CWindowRenderer>& binder);

    // Re-reads the native window's screen origin (the handler of "update-window-origin").
    [[nodiscard]] CErrorList* updateWindowOrigin();
    // The user-interface clock in seconds, which every render pass advances: 0 before the first.
    static double renderTime();
    // Set by a view that moves the pointer itself: the next pointer move of any window is ignored.
    static inline bool skipNextMouseMove = false;

    WindowHandle nativeWindow() const { return m_nativeWindow; }
    uint64_t ownerWindow() const { return m_ownerWindow; }
    bool isMainWindow() const { return m_isMainWindow; }
    bool isEmbedded() const { return m_isEmbedded; }
    bool isPopupWindow() const { return m_isPopupWindow; }
    bool isHelperWindow() const { return m_isHelperWindow; }
    bool isWindowCreated() const { return m_isWindowCreated; }
    uint32_t renderPassCount() const { return m_renderPassCount; }
    CView* rootView() const { return m_rootView; }
    double actualX() const { return m_actualX; }
    double actualY() const { return m_actualY; }
    double focusLostGuardTime() const { return m_focusLostGuardTime; }
    void setFocusLostGuardTime(double time) { m_focusLostGuardTime = time; }

protected:
    // The window it stands for among the top levels: the host's window (a NativeParentId) for the
    // embedded main window, otherwise its own window once made; windows opened from this one are
    // owned by it.
    uint64_t m_ownerWindow = 0;
    // The paint in progress.
    const CPaintTarget* m_paintDC = nullptr;
    // A leave notification was asked for and has not come.
    bool m_isMouseTracked = false;
    WindowHandle m_nativeWindow = 0;
    // The next automatic click on the user-interface clock; below 1: not armed.
    double m_autoClickDeadline = 0.0;
    CTimer* m_autoClickTimer = nullptr;
    // The root view's "constrain-y" (negative: none).
    double m_constrainY = 0.0;
    CTimer* m_deactivateTimer = nullptr;
    CTarget<CGlobalSettings*> m_globalSettings;
    // Until then a focus loss keeps the keyboard focus (text views set it).
    double m_focusLostGuardTime = 0.0;
    bool m_isHelperWindow = false;
    bool m_isEmbedded = false;
    bool m_isMainWindow = false;
    bool m_isPointerInside = false;
    bool m_isPluginVst = false;
    bool m_isPopupWindow = false;
    bool m_isWindowCreated = false;
    bool m_isPositionPending = false;
    bool m_isPositionStored = false;
    bool m_isPositionStoredGlobally = false;
    bool m_isPositionChanged = false;
    uint32_t m_renderPassCount = 0;
    CTimer* m_renderTimer = nullptr;
    CView* m_rootView = nullptr;
    CSectorMap* m_sectorMap = nullptr;
    // The native window's screen origin as last read.
    double m_actualX = 0.0;
    double m_actualY = 0.0;
    // The root view's "window-x" and "window-y".
    double m_windowOffsetX = 0.0;
    double m_windowOffsetY = 0.0;
    // The renderer's "x" and "y".
    double m_positionX = 0.0;
    double m_positionY = 0.0;
    CTarget<CWindowSharedData*> m_windowSharedData;
    CTarget<CTimer*> m_winposStoreTimer;
};

} // namespace tml
