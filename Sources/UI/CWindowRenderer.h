#pragma once
// The object behind one window of the editor (class tag "ui:window-renderer"): the main window
// embedded in the host's window, and every popup and dialog. The description puts one, named
// "window-renderer", into the root view of each window; it ties that view tree to its native window
// (CNativeWindowSystem), receives the window's messages as the events below, keeps the views
// painted by sectors, places, opens and closes the window and routes pointer and key input to the
// views.
//
// Life: init finds the root view (the parent) and its sector map, names the renderer in the root
// view's "window", binds "ui.global-settings" and "ui.window-shared-data" and registers with the
// latter, and takes the window offset and the flags from the root view; postInit names the main
// window; initChilds finds the timers ".render-timer" (always), ".deactivate-timer" (popups) and
// ".auto-click-timer" (a positive "auto-click-timeout"), and listens to ".winpos-store-timer" for
// windows that store their position. "content-ready" of the root view opens the native window,
// renders it and keeps it in the work area; detach unregisters and destroys the native window.
//
// Native windows: the main window becomes a child of the host's window that the tree's root holds
// in "ParentWindow" (the value of the pointer is the host's window id), placed at (0, 0) and never
// moved by this object; without one, a top level centred on the screen. Every other window is a
// top level owned by the window of the view it was opened from. The root view's "window-alignment"
// (one of the names in kRendererAlignments) says where it goes relative to its opener or the
// pointer; "window-x" and "window-y" shift it from there, and it is kept inside the work area.
// Popups ("is-popup-window") take the focus when shown; dialogs and the embedded main window do
// not.
//
// Render pass (render): the views' "render" listeners run, the user-interface clock advances, the
// layout pass runs and the redraw requests become dirty sectors (a view that only asked for a
// content check and finds nothing changed makes none); each dirty sector is redrawn from
// its views by ascending z-index, the part below its lowest dynamic or live view (a meter or a
// spectrum, which content checks repaint at each new frame) restored from the sector's static
// cache where it is valid, and the redrawn sectors are invalidated in the native window,
// whose paint copies the sectors' bitmaps. While "builtin-refresh" is on, a plug-in editor's main
// window is rendered from the host's idle calls, not from its render timer.
//
// This file declares the renderer's state, its attribute "x" and "y" (one operation for both) and
// its events, each bound to a virtual handler whose error gets a location entry of this class.
// "mouse-button-reset" and "popup-position-timer" do nothing; "mouse-wheel" is handled as a move
// and "mouse-xbutton" as a button. The pointer routing is in CWindowRendererMouse.cpp, the keys
// and the keyboard focus in CWindowRendererKeys.cpp, popups and closing in
// CWindowRendererClosing.cpp, the stored positions in CWindowRendererPositions.cpp and the main
// window's messages about damaged per-user items in CWindowRendererStoredItems.cpp.
//
// Input: a press goes to the view under the pointer across the editor's windows (click-through
// views pass it to their nearest ancestor that is not), takes the native capture until the
// release of that button, closes an open popup when it lands outside it and moves the keyboard
// focus (the left button, and the right one except on a text view; never in a helper window). A
// view that has "is-intercepting" then gets every pointer event until the release; a release away
// from the pressed view cancels it instead. Moves and the wheel go to the view under the pointer
// (decorative views pass them to their nearest ancestor that is not) and keep the hover and the
// hint line up to date. Keys go to the view that holds the keyboard focus, with Ctrl and Shift
// combinations turned into editing commands. Nothing reaches a window blocked by a modal one.
//
// Popups close on the deactivate timer's next tick once they lost the activation to a window not
// opened from them. A window closes through the window closer: the native window is destroyed and
// the root view released later. Windows with "is-window-position-stored" keep their offset from
// the window they were opened from in the per-user store ("winpos-PARENT-ID", written at most once
// per tick of their ".winpos-store-timer") and reopen there while
// "is-window-position-storing-enabled" is on; a window without a parent window neither stores nor
// restores.
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Core/CTimer.h"
#include "Platform/CPaintTarget.h"
#include "Platform/WindowTypes.h"
#include "UI/CGlobalSettings.h"
#include "UI/CWindowProc.h"
#include "UI/CWindowSharedData.h"

#include <cstdint>

namespace tml {

class CSectorMap;
struct CSector;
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

    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* postInit() override;
    [[nodiscard]] CErrorList* initChilds() override;
    void detach() override;

    // The main window's: damaged items that the per-user stores moved aside and nobody reported yet
    // are taken and told, what each held and where its damaged file is kept, through the root
    // view's command "error-stored-items" (arguments "title" and "title-message"): the items that
    // share the first title the table "stored-items" (a CStoredItems) gives, when no message of
    // this window is open. Every render pass asks.
    [[nodiscard]] CErrorList* reportDamagedItems();

    // ---- Host entries -------------------------------------------------------------------------

    // The host's idle call: renders the main window of a plug-in editor while "builtin-refresh" is
    // on; otherwise nothing. Errors are logged.
    void onHostIdle();
    // The host's wheel: one step down (negative) or up at the pointer, with the buttons and
    // modifiers the window system reports, as "mouse-wheel". Errors are logged; answers 1 (taken).
    int32_t onHostWheel(bool negative);

    // ---- Render pass --------------------------------------------------------------------------

    // One render pass (above). Errors of the "render" listeners and of the layout end it before any
    // sector is painted, leaving the dirty sectors for the next pass.
    [[nodiscard]] CErrorList* render();
    // The root view's clip rectangle's size, in window pixels.
    void getRootSize(double& width, double& height) const;

    // ---- Native window ------------------------------------------------------------------------

    // Creates, places, titles and shows the native window once the renderer's children exist and
    // the root view is at least 1 x 1; then listens to the timers. An open window only has its
    // position applied again. A failed step leaves no native window and the next call tries again.
    [[nodiscard]] CErrorList* openNativeWindow();
    // Creates the native window of that size (rounded) and shows it: "Unable to locate parent
    // window." for a secondary window without one, "Unable to create window (error %1)." when the
    // window system refuses.
    [[nodiscard]] CErrorList* createWindow(double width, double height);
    // The window's position from its alignment ("Invalid window alignment '%1'" for another value).
    [[nodiscard]] CErrorList* alignWindow();
    // Sizes the sector map to the root view and, for a top level, recomputes the position; with
    // move the native window goes there at once, otherwise the next render pass moves it.
    [[nodiscard]] CErrorList* applyWindowPosition(bool move);
    // Moves a top level back inside the work area (through "x" and "y"); besideHost: as the
    // editor places its windows (CNativeWindowSystem::keptInWorkArea), else the least move that
    // brings it inside.
    [[nodiscard]] CErrorList* constrainToWorkArea(bool besideHost);
    // The renderer of the window that holds the view this window was opened under, or null.
    CWindowRenderer* findParentWindow() const;
    // Destroys the native window (with unlisten, the timers' ticks are no longer listened to).
    void destroyNativeWindow(bool unlisten);
    // Puts the window where its stored position says, before the window opens (above): "Window
    // position ID is empty." for a window without "window-position-id"; a parent window without
    // one is only logged. A stored text of other than two numbers restores nothing.
    [[nodiscard]] CErrorList* restoreWindowPosition();
    // Whether this window lies below the other one in the stacking order: false when the other
    // window is among the windows below this one.
    bool isBelow(const CWindowRenderer* other) const;

    // Re-reads the native window's screen origin: runs the handler of "update-window-origin",
    // which makes the window's left and top the position and "actual-x", "actual-y", "x" and "y".
    // Without a native window the last values stay.
    [[nodiscard]] CErrorList* updateWindowOrigin();
    // The common body of the key handlers: the key turned into its code (Ctrl and Shift
    // combinations into editing commands, every other Ctrl combination dropped) and sent to the
    // view that holds the keyboard focus.
    [[nodiscard]] CErrorList* deliverKeyEvent(CAttrMap* arguments, bool press);
    // The window's "is-blocked": a modal window blocks it.
    bool isBlocked() const { return getAttrBool(CString("is-blocked")); }
    // The pointer moved over one of the window's views since it last left.
    bool isPointerInside() const { return m_isPointerInside; }
    // When the next "auto-click" is due on the user-interface clock (below 1: not armed).
    double autoClickDeadline() const { return m_autoClickDeadline; }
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
    bool isPositionPending() const { return m_isPositionPending; }
    double positionX() const { return m_positionX; }
    double positionY() const { return m_positionY; }
    double constrainY() const { return m_constrainY; }
    CSectorMap* sectorMap() const { return m_sectorMap; }
    CTarget<CWindowSharedData*>& windowSharedData() { return m_windowSharedData; }
    CTarget<CGlobalSettings*>& globalSettings() { return m_globalSettings; }
    // What the window procedure keeps here: the paint in progress, which "paint" copies the
    // sectors to, and whether a leave notification has been asked for.
    const CPaintTarget& paintDC() const { return m_paintDC; }
    void setPaintDC(const CPaintTarget& target) { m_paintDC = target; }
    bool isMouseTracked() const { return m_isMouseTracked; }
    void setMouseTracked(bool tracked) { m_isMouseTracked = tracked; }
    CView* rootView() const { return m_rootView; }
    double actualX() const { return m_actualX; }
    double actualY() const { return m_actualY; }
    double focusLostGuardTime() const { return m_focusLostGuardTime; }
    void setFocusLostGuardTime(double time) { m_focusLostGuardTime = time; }

protected:
    // The window shared data, or the error of looking it up.
    [[nodiscard]] CErrorList* sharedData(CWindowSharedData*& shared);
    // Whether "builtin-refresh" is on.
    bool isBuiltinRefresh();
    // Moves and sizes the native window to the position (or, embedded, keeps its place) and the
    // root view's size.
    void setNativeBounds(bool move);
    // Paints one dirty sector of the map (the steps of the pass for one sector).
    // Redraws the sector's queued part; the part of the sector whose pixels it drew (the whole
    // sector without a valid static cache, else the dirty rectangle).
    CIntRect paintSector(int32_t column, int32_t row, CSector& sector);

    // The window it stands for among the top levels: the host's window (a NativeParentId) for the
    // embedded main window, otherwise its own window once made; windows opened from this one are
    // owned by it.
    uint64_t m_ownerWindow = 0;
    // The paint in progress (window 0: none yet).
    CPaintTarget m_paintDC;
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
    // The position attributes are being set from the window's origin as read (attrXY takes both
    // from that reading).
    bool m_isReadingOrigin = false;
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
