#pragma once
// The window closer of an editor (class tag "ui:window-closer", the object
// "ui.window-shared-data.window-closer"), through which the window shared data closes windows. A
// close is asked, not done: each close request becomes a queue, numbered from 1 and never twice,
// naming the object that is finally told "perform-close-window" (the closing window's renderer)
// and the root views to ask first, in order. preCloseWindows sends each view "pre-close-window"
// with the queue id and the closer's full name; the views answer, at once or later, with
// "confirm-close-window" or "deny-close-window" ("queue-id", "window": the view's full name). Once
// every view has said yes the queue is removed and its target told to close. A no cancels the
// queue only when every view before it has answered; a view's later answer replaces its earlier
// one, and only the first of two equal names is ever answered.
//
// Events run synchronously and come back into the closer while it asks: an answer given inside
// "pre-close-window" may complete or cancel the queue being asked, so the asking stops as soon as
// its queue is gone. Queues still open when the closer is destroyed go without any event.
// User-interface thread only.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

// One close request: the views to ask, each one's latest answer, and the object to close.
struct CWindowCloseQueue {
    // Full names of the views, in asking order.
    COwnedArray<CString> windows;
    // Index-aligned with windows: answered at all, and the latest answer was yes.
    CArray<bool> answered;
    CArray<bool> confirmed;
    CString targetName;
};

class CWindowCloser : public CObject {
    TML_OBJECT_CLASS(CWindowCloser)

public:
    CWindowCloser() = default;

    // Binds "confirm-close-window" and "deny-close-window" (the class of the "ui:window-closer"
    // row).
    static void describe(CClassBinder<CWindowCloser>& binder);

    // Opens a queue whose close goes to the object of that full name; returns its id.
    int32_t createQueue(const CString& targetName);
    // Appends a view to ask (a queue of an unknown id is made empty first).
    void addQueueWindow(int32_t queueId, const CString& windowName);
    // Asks the queue's views in order and performs the close when all have said yes. A name that
    // is no view fails and leaves the queue as it is; a view whose "pre-close-window" fails
    // abandons the queue (the error is dropped).
    [[nodiscard]] CErrorList* preCloseWindows(int32_t queueId);
    // Performs the close when every view of the queue has said yes: the queue is removed, then its
    // target runs "perform-close-window". A target that cannot be found fails and keeps the queue.
    [[nodiscard]] CErrorList* checkQueue(int32_t queueId);
    // Records the answer of the first view of that name; nothing for an unknown queue or name.
    void setWindowAnswer(int32_t queueId, const CString& windowName, bool answer);
    // Whether the queue's first unanswered-or-no view said no.
    bool isQueueDenied(int32_t queueId) const;

    // The answers ("queue-id", "window").
    [[nodiscard]] virtual CErrorList* onConfirmCloseWindow(CAttrMap* arguments);
    [[nodiscard]] virtual CErrorList* onDenyCloseWindow(CAttrMap* arguments);

    int32_t nextQueueId() const { return m_nextQueueId; }
    // The queue of that id, or null.
    const CWindowCloseQueue* queue(int32_t queueId) const;
    int queueCount() const { return m_queues.count(); }

private:
    int32_t m_nextQueueId = 1;
    CMap<int32_t, CWindowCloseQueue> m_queues;
};

} // namespace tml
