#pragma once
// The window opener of an editor (class tag "ui:window-opener", the object
// "ui.window-shared-data.window-opener"), through which the window shared data opens the editor's
// secondary windows (popups, edit boxes, messages, settings) for the views that ask for them. A
// request names the opening view, the run-time template of the window, the new child's name, its
// attributes, and the full name of an object that must be gone first (the popup it replaces, which
// closes through the window closer and is destroyed later). The window is created as a child of the
// opening view as soon as that object no longer exists; the view then gets "popup-created"
// ("window": the new window's "window", "is-popup": its "is-popup-window"), preceded for a popup
// window by "popup-changed" ("opener", "popup") on the opening view's window.
//
// Requests wait on an update timer, a child "update-timer" made from the run-time template named by
// "timer-tag" at "update-fps" ticks per second, which exists only while requests are pending. A
// request that has waited more than "wait-timeout" seconds of the render clock is dropped, as is
// one whose opening view has gone. A later request of the same view for the same template replaces
// a pending one. A window that cannot be created is shown in an error popup from the opening view
// when the request says so (and the request is done), otherwise the error is returned and the
// request tried again at the next step; the half-made window is not kept.
//
// A request leaves the list while it is processed, so that requests made from inside a window's
// creation or its events (which come back into openWindow) find the list whole. A request whose
// window was created is done, even when "popup-changed" or "popup-created" then fails.
// User-interface thread only.
#include "Core/CArray.h"
#include "Core/CAttrMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace tml {

class CTimer;

// One pending open request.
struct CWindowOpenRequest {
    // Full name of the view that asked; the window becomes its child.
    CString opener;
    // The run-time template of the window, and the new child's name.
    CString tag;
    CString name;
    // The attributes given to the new window.
    CAttrMap attributes;
    // A creation error is shown in an error popup instead of being returned.
    bool showErrors = false;
    // Full name of the object that must be gone first; empty: nothing to wait for.
    CString waitFor;
    // The render clock when the request was stored or renewed, and how long it may wait.
    double requestTime = 0.0;
    double waitTimeout = 0.0;
};

class CWindowOpener : public CObject {
    TML_OBJECT_CLASS(CWindowOpener)

public:
    CWindowOpener() = default;
    // Deletes the pending requests, last first; the timer goes with the subtree.
    ~CWindowOpener() override;

    // Binds "update-timer" (the class of the "ui:window-opener" row).
    static void describe(CClassBinder<CWindowOpener>& binder);

    // Stores a request (renewing a pending one of the same opener and tag) and runs one update
    // step, so that a request that waits for nothing is carried out before this returns. An error
    // of the step may belong to an older request; this one is stored all the same.
    [[nodiscard]] CErrorList* openWindow(const CString& opener, const CString& tag, const CString& name,
                                         const CAttrMap& attributes, const CString& waitFor, bool showErrors);
    // One update step: every request whose object waited for is gone is processed, in order; one
    // that has waited too long is dropped. A creation error ends the step. Then the update timer
    // is started or stopped to match the list. The handler of "update-timer".
    [[nodiscard]] virtual CErrorList* onUpdateTimer(CAttrMap* arguments);

    int requestCount() const { return m_requests.count(); }
    const CWindowOpenRequest* request(int index) const { return m_requests[index]; }
    CTimer* updateTimer() const { return m_updateTimer; }

private:
    // Creates the request's window. done tells whether the request is finished (created, shown as
    // an error, or its opener gone) or stays pending (a creation error returned).
    [[nodiscard]] CErrorList* processRequest(CWindowOpenRequest& request, bool& done);
    // Starts the update timer while requests are pending and releases it when none is.
    [[nodiscard]] CErrorList* syncUpdateTimer();

    CArray<CWindowOpenRequest*> m_requests;
    CTimer* m_updateTimer = nullptr;
};

} // namespace tml
