/*
 * Keeps a list of window requests and turns each into a child of its opening view once the object
 * it waits for is gone. openWindow stores or renews a request and then runs the same step that the
 * timer's tick runs later, so both paths share one loop. processRequest tells through its done
 * flag whether the loop deletes the request or puts it back. A step that gets through the list
 * without an error ends by matching the timer to what is still pending.
 */
#include "UI/CWindowOpener.h"

#include "Core/CTimer.h"
#include "Core/ObjectClass.h"
#include "UI/CView.h"
#include "UI/RenderClock.h"

namespace tml {

CWindowOpener::~CWindowOpener() {
    // The list owns its requests through bare pointers, so whatever takes one out must delete it
    // or put it back.
    for (int i = m_requests.count() - 1; i >= 0; --i) delete m_requests[i];
}

void CWindowOpener::describe(CClassBinder<CWindowOpener>& binder) {
    TML_BIND_EVENT_ARGS(binder, "update-timer", onUpdateTimer);
}

CErrorList* CWindowOpener::openWindow(const CString& opener, const CString& tag, const CString& name,
                                      const CAttrMap& attributes, const CString& waitFor, bool showErrors) {
    CWindowOpenRequest* request = nullptr;
    for (CWindowOpenRequest* pending : m_requests) {
        // The name is not part of the match: asking for the same template under another name
        // changes the pending request instead of adding one.
        if (pending->opener == opener && pending->tag == tag) {
            request = pending;
            break;
        }
    }
    if (!request) {
        request = new CWindowOpenRequest();
        m_requests.add(request);
    }
    request->opener = opener;
    request->tag = tag;
    request->name = name;
    request->attributes = attributes;
    request->showErrors = showErrors;
    request->waitFor = waitFor;
    // Renewing restarts the wait. With a timeout of 5 seconds, a request stored at 10 and renewed
    // at 12 may wait until 17, not 15.
    request->requestTime = renderClock();
    request->waitTimeout = getAttrReal(CString("wait-timeout"));
    TML_CHECK_OWNER(onUpdateTimer(nullptr), fullName());
    return nullptr;
}

CErrorList* CWindowOpener::onUpdateTimer(CAttrMap*) {
    // The count is read again before every request: processing may come back into openWindow.
    for (int i = 0; i < m_requests.count();) {
        CWindowOpenRequest* request = m_requests[i];
        if (findObject(request->waitFor)) {
            // Tested only while the object still exists, so an overdue request whose object has
            // just gone is still carried out. A wait of exactly the timeout is not yet too long.
            if (renderClock() - request->requestTime > request->waitTimeout) {
                // The index stays, because the next request moves into this slot.
                m_requests.removeAt(i);
                delete request;
            } else {
                ++i;
            }
            continue;
        }
        // Out of the list while its window is made, so that new requests made meanwhile neither
        // find nor change it.
        m_requests.removeAt(i);
        bool done = true;
        CErrorList* error = processRequest(*request, done);
        if (done) {
            delete request;
        } else {
            // Goes back to its old place if it can. Calls made meanwhile may have shortened the
            // list: a request taken from index 2 when one entry is left goes in at 1, the end.
            m_requests.insert(i < m_requests.count() ? i : m_requests.count(), request);
        }
        if (error) return TML_PASS(error, fullName());
    }
    TML_CHECK_OWNER(syncUpdateTimer(), fullName());
    return nullptr;
}

CErrorList* CWindowOpener::processRequest(CWindowOpenRequest& request, bool& done) {
    done = true;
    CView* opener = dynamic_cast<CView*>(findObject(request.opener));
    // An opener that is gone or is no view ends the request quietly, as done is already true.
    if (!opener) return nullptr;

    CObject* window = nullptr;
    if (CErrorList* error =
            opener->createChild(window, request.tag, request.name, true, &request.attributes, nullptr)) {
        // A window whose set-up failed half-way is not kept: a retry would add another each time.
        if (window) destroyTree(window);
        // done stays true on this path, so the message appears once and not at every retry.
        if (request.showErrors) {
            opener->showErrorMessage(error, CString(), true);
            return nullptr;
        }
        done = false;
        return TML_PASS(error, fullName());
    }

    const bool isPopup = window->getAttrBool(CString("is-popup-window"));
    if (isPopup && opener->rootView) {
        const CString& windowPath = opener->rootView->getAttrString(CString("window"));
        // Without a window path, or with one that finds nothing, only "popup-changed" is skipped;
        // "popup-created" still follows.
        if (CObject* renderer = windowPath.isEmpty() ? nullptr : opener->findObject(windowPath)) {
            CAttrMap arguments;
            arguments.setFromText("opener", opener->fullName());
            arguments.setFromText("popup", window->fullName());
            TML_CHECK_OWNER(renderer->runEvent(CString("popup-changed"), arguments), fullName());
        }
    }
    CAttrMap arguments;
    arguments.setInt("is-popup", isPopup ? 1 : 0);
    arguments.setFromText("window", window->getAttrString(CString("window")));
    TML_CHECK_OWNER(opener->runEvent(CString("popup-created"), arguments), fullName());
    return nullptr;
}

CErrorList* CWindowOpener::syncUpdateTimer() {
    if (m_requests.isEmpty()) {
        if (m_updateTimer) {
            // The listener is removed by the timer's name, so this has to come before the timer is
            // released.
            unlistenObject(m_updateTimer->fullName(), CString("tick"));
            m_updateTimer->releaseBridged();
            m_updateTimer = nullptr;
        }
        return nullptr;
    }
    // A running timer is kept as it is, so "update-fps" and "timer-tag" count only when the next
    // one is made.
    if (m_updateTimer) return nullptr;

    CAttrMap arguments;
    arguments.setInt("fps", getAttrInt(CString("update-fps")));
    CTimer* timer = nullptr;
    if (CErrorList* error = createChild(timer, getAttrString(CString("timer-tag")), CString("update-timer"),
                                        true, &arguments, nullptr)) {
        // m_updateTimer is still null here, so a later call tries again from the start.
        if (timer) destroyTree(timer);
        return TML_PASS(error, fullName());
    }
    m_updateTimer = timer;
    // Routes the tick to this object's own "update-timer" event, which describe binds to
    // onUpdateTimer.
    listenObject(timer->fullName(), CString("tick"), CString("update-timer"));
    return nullptr;
}

} // namespace tml
