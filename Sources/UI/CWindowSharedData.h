#pragma once
// The state shared by the windows of one editor (class tag "ui:window-shared-data", the object
// "ui.window-shared-data"): which windows are open, which is the main one and which the popup; the
// views that have the key focus, the hover, the press and the capture; the hint; the pointer and
// the modifier keys, the views' scratch bitmaps, and references to the window closer and opener
// (its children "window-closer" and "window-opener"). Views and windows are kept by their full
// names and looked up again at each use, so an object that has gone no longer resolves.
//
// Every object of the class in the process is also on one process-wide list, which it joins when
// its children exist and leaves at deinit; the list has a lock of its own, the only part shared
// between editors. Everything else is used on the user-interface thread.
//
// The attribute "is-show-hints" (true unless set; a value that is not a boolean switches hints
// off) decides whether hints are shown.
//
// The window renderers register here from their initialisation to their detach (windowNames, in
// that order). Whenever the list changes every registered window's root view gets "is-blocked": a
// modal window (the last registered whose root view has "is-modal-window" true) blocks every
// window but itself and the windows opened from it (their root views lie under its root view).
// Closing a window asks it and every window opened from it, modal ones first, the most recently
// opened first within each group. The main window's renderer is named by setMainWindow; when a main
// window that stands alone (not embedded in a host's window) unregisters, the thread's message loop
// is told to quit.
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CHIDInfo.h"
#include "UI/CLinearBitmap.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"

#include <cstdint>

namespace tml {

class CView;
class CWindowRenderer;

class CWindowSharedData : public CObject {
    TML_OBJECT_CLASS(CWindowSharedData)

public:
    // The button code of no button ('?').
    static constexpr int32_t kNoButton = 63;

    CWindowSharedData() = default;
    ~CWindowSharedData() override;

    // Enters the process-wide list and looks up the closer and the opener (".window-closer",
    // ".window-opener", reported when missing at use).
    [[nodiscard]] CErrorList* initChilds() override;
    // Leaves the process-wide list.
    [[nodiscard]] CErrorList* deinit() override;

    [[nodiscard]] virtual CErrorList* attrIsShowHints(CAttrValue* value);

    // Binds "is-show-hints" (the class of the "ui:window-shared-data" row).
    static void describe(CClassBinder<CWindowSharedData>& binder);

    // ---- Pointer, hover, hint and keyboard focus (CWindowSharedDataInput.cpp) -----------------

    // How many deferred hover changes one setHoverView call carries out after its own; a change
    // still deferred then waits for the next call.
    static constexpr int kMaxHoverReplays = 8;

    // Which view is under a screen point. Only open, shown and unblocked windows count; of those
    // that contain the point the topmost is taken, then its sector map's hit
    // test (with hint: the nearest view with a hint there). A point within one pixel inside the
    // root view's inner border hits nothing. Null when nothing is hit.
    CView* getViewAt(double x, double y, bool hint);
    // Makes the view (or none) the top of the hover chain, the view and its ancestors: views that
    // leave it get "mouse-exit", views that join it "mouse-enter" (not while disabled), then every
    // member but the view "mouse-top-exit". A call made by a handler during the update is deferred
    // and carried out afterwards (the last one deferred wins), at most kMaxHoverReplays times.
    [[nodiscard]] CErrorList* setHoverView(CView* view);
    // Makes the view (or none) the hint view and shows its hint (or its nearest ancestor's) as the
    // "title" of the status object of the window given, else of the view's window, else of the
    // window that showed the last hint. Nothing while hints are off or when the view is the hint
    // view already. "Unable to find window status object." when the window's root view has no
    // object at "." + its "window-status-path".
    [[nodiscard]] CErrorList* setHintView(CView* view, CWindowRenderer* window);
    // Shows the hint view's hint again in the window that shows hints (also while hints are off).
    [[nodiscard]] CErrorList* refreshHint();
    // Gives the keyboard focus to the view of that window (none: nobody holds it): "blur" to the
    // view that had it (while its window is open), the keyboard hook moved to the new window and
    // "focus" ("is-tab") to the view when it is focusable and not disabled. A change asked for
    // while one runs is dropped.
    [[nodiscard]] CErrorList* setKeyFocus(CWindowRenderer* window, CView* view, bool isTab);

    // The window of a view: the renderer named by its root view's "window", or null.
    CWindowRenderer* windowOf(const CView* view) const;
    // The views and the popup owner these names stand for now, or null.
    CView* getCaptureView() const;
    CView* getPressedView() const;
    CView* getFocusView() const;
    CView* getHintView() const;
    CObject* getPopupOwner() const;
    void setCaptureView(CView* view);
    void setPressedView(CView* view);
    void setCapturedButton(int32_t button) { m_capturedButton = button; }
    const CString& captureViewName() const { return m_captureViewName; }
    const CString& pressedViewName() const { return m_pressedViewName; }
    const CString& focusViewName() const { return m_focusViewName; }
    const CString& focusWindowName() const { return m_focusWindowName; }
    const CString& hintViewName() const { return m_hintViewName; }
    const CString& hintWindowName() const { return m_hintWindowName; }
    const COwnedArray<CString>& hoverChain() const { return m_hoverChain; }
    bool isHoverUpdatePending() const { return m_isHoverUpdatePending; }

    // ---- Open windows ---------------------------------------------------------------------------

    // Appends the renderer's full name to the open windows and recomputes the blocking.
    [[nodiscard]] CErrorList* registerWindow(CWindowRenderer* renderer);
    // Takes the first entry of the renderer's full name out and recomputes the blocking; when the
    // renderer was the main window, forgets it and, unless it is embedded in a host's window, posts
    // the quit message.
    [[nodiscard]] CErrorList* unregisterWindow(CWindowRenderer* renderer);
    // Sets "is-blocked" (0 or 1) on every registered window's root view as described above and,
    // with a modal window, clears the hint and the hovered view. If a registered name is not a
    // renderer, nothing changes and the call returns the error "Unable to find object '%1' ('%2')"
    // or "Incompatible type of object '%1' ('%2')".
    [[nodiscard]] CErrorList* updateBlocking();
    // Asks the window closer to close the renderer's window and every window whose root view lies
    // under its root view (its own included): first the modal ones, then the others, each group
    // from the last registered to the first.
    [[nodiscard]] CErrorList* requestClose(CWindowRenderer* renderer);

    // The renderers (and root view) these names stand for now; null when the name is empty or no
    // longer names a renderer.
    CWindowRenderer* getMainWindow();
    CWindowRenderer* getPopupWindow();
    CView* getPopupRootView();
    CWindowRenderer* getLastPressedWindow();
    // Record the full names of the objects given (empty for null).
    void setMainWindow(CWindowRenderer* renderer);
    void setPopup(CObject* owner, CWindowRenderer* popup);
    void setLastPressedWindow(CWindowRenderer* renderer);
    // Hands an open request to the window opener: the window made from the run-time template tag,
    // named name, as a child of the view opener (a full name) with the given attributes, once the
    // object waitFor names is gone; creation errors shown in an error popup with showErrors.
    [[nodiscard]] CErrorList* openWindow(const CString& opener, const CString& tag, const CString& name,
                                         const CAttrMap& attributes, const CString& waitFor, bool showErrors);

    // The process-wide list: how many objects it holds and whether it holds this one.
    static int listCount();
    static bool isListed(const CWindowSharedData* data);

    bool isShowHints() const { return m_isShowHints; }
    int32_t capturedButton() const { return m_capturedButton; }
    int32_t popupCounter() const { return m_popupCounter; }
    // Counts one more popup and returns its number: 1 for an editor's first.
    int32_t nextPopupNumber() { return ++m_popupCounter; }
    const COwnedArray<CString>& windowNames() const { return m_windowNames; }
    const CString& mainWindowName() const { return m_mainWindowName; }
    const CString& popupOwnerName() const { return m_popupOwnerName; }
    const CString& popupWindowName() const { return m_popupWindowName; }
    CHIDInfo& hidInfo() { return m_hidInfo; }
    // The views' scratch bitmaps: drawing through the first at an opacity, blending between states
    // through the other two. Every view keeps their addresses.
    CLinearBitmap* blendBitmaps() { return m_blendBitmaps; }
    CTarget<CWindowCloser*>& windowCloser() { return m_windowCloser; }
    CTarget<CWindowOpener*>& windowOpener() { return m_windowOpener; }

protected:
    // Every registered window's renderer, in order; the first name that is no renderer fails.
    [[nodiscard]] CErrorList* resolveWindows(CArray<CWindowRenderer*>& windows) const;
    CWindowRenderer* rendererNamed(const CString& name) const;
    CView* viewNamed(const CString& name) const;
    // One hover change (setHoverView without the replays).
    [[nodiscard]] CErrorList* updateHover(CView* view);
    // The body of setKeyFocus while its guard is set.
    [[nodiscard]] CErrorList* moveKeyFocus(CWindowRenderer* window, CView* view, bool isTab);
    // Shows the hint view's hint in the window's status object.
    [[nodiscard]] CErrorList* showHint(CWindowRenderer* window);

    // The view of the last mouse press.
    CString m_pressedViewName;
    CString m_focusViewName;
    // The renderer of the focus view's window.
    CString m_focusWindowName;
    CHIDInfo m_hidInfo;
    CString m_hintViewName;
    // The window whose status object shows the hint.
    CString m_hintWindowName;
    // The hovered view and its ancestors, innermost first.
    COwnedArray<CString> m_hoverChain;
    // The view that gets the pointer while a button is held.
    CString m_captureViewName;
    bool m_isHoverUpdating = false;
    bool m_isHoverUpdatePending = false;
    bool m_isFocusUpdating = false;
    bool m_isShowHints = true;
    // 'L', 'R', 'M' or 'X' while that button holds the capture.
    int32_t m_capturedButton = kNoButton;
    CString m_mainWindowName;
    // Popups are named "popup-" and the counter after it is incremented.
    int32_t m_popupCounter = 0;
    // The view that opened the open popup, and the popup's renderer.
    CString m_popupOwnerName;
    CString m_popupWindowName;
    CString m_pendingHoverViewName;
    // The window of the last press that moved the keyboard focus.
    CString m_lastPressedWindowName;
    CLinearBitmap m_blendBitmaps[3];
    CTarget<CWindowCloser*> m_windowCloser;
    CTarget<CWindowOpener*> m_windowOpener;
    // The renderers of the open windows, in the order they were added.
    COwnedArray<CString> m_windowNames;
};

} // namespace tml
