/*
 * Gathers a yes or no from each view in a list before a target object is told to close. A caller
 * creates a queue, adds views to it and then starts the asking; the answers come in as events that
 * carry the queue id and are stored in two flag arrays beside the view names. checkQueue is the
 * one place that performs the close, reached from the end of the asking and from the answers.
 * Because events can re-enter the closer, a queue is passed on by id and looked up again after an
 * event.
 */
#include "UI/CWindowCloser.h"

#include "Core/ObjectClass.h"
#include "UI/CView.h"

namespace tml {

void CWindowCloser::describe(CClassBinder<CWindowCloser>& binder) {
    TML_BIND_EVENT_ARGS(binder, "confirm-close-window", onConfirmCloseWindow);
    TML_BIND_EVENT_ARGS(binder, "deny-close-window", onDenyCloseWindow);
}

int32_t CWindowCloser::createQueue(const CString& targetName) {
    // The counter only moves forward, so a late answer to a finished queue cannot reach a newer
    // one.
    const int32_t id = m_nextQueueId++;
    m_queues.findOrInsert(id)->value().targetName = targetName;
    return id;
}

void CWindowCloser::addQueueWindow(int32_t queueId, const CString& windowName) {
    CWindowCloseQueue& queue = m_queues.findOrInsert(queueId)->value();
    queue.windows.add(windowName);
    // Both flag arrays must grow with windows, since the other methods use one index for all
    // three.
    queue.answered.add(false);
    queue.confirmed.add(false);
}

CErrorList* CWindowCloser::preCloseWindows(int32_t queueId) {
    // With the queue sure to exist here, a null lookup in the loop means that it ended during the
    // asking.
    m_queues.findOrInsert(queueId);
    // The views' answers run inside the events and may complete or cancel the queue: it is looked
    // up again before every view.
    for (int i = 0;; ++i) {
        auto* node = m_queues.find(queueId);
        if (!node) return nullptr;
        // The count is read anew each time, so a view added during an event still gets its turn.
        if (i >= node->value().windows.count()) break;
        // A copy: the queue may go while the view is asked.
        const CString name = *node->value().windows[i];
        CView* view = nullptr;
        TML_CHECK_OWNER(findObjectChecked(view, name), fullName());

        CAttrMap arguments;
        arguments.setInt("queue-id", queueId);
        arguments.setFromText("window-closer", fullName());
        if (CErrorList* error = view->runEvent(CString("pre-close-window"), arguments)) {
            delete error;
            m_queues.remove(queueId);
            return nullptr;
        }
    }
    // Serves a queue without views, which no answer would bring to checkQueue. While answers are
    // outstanding it does nothing.
    TML_CHECK_OWNER(checkQueue(queueId), fullName());
    return nullptr;
}

CErrorList* CWindowCloser::checkQueue(int32_t queueId) {
    auto* node = m_queues.find(queueId);
    if (!node) return nullptr;
    const CWindowCloseQueue& queue = node->value();
    for (int i = 0; i < queue.windows.count(); ++i)
        if (!queue.answered[i] || !queue.confirmed[i]) return nullptr;

    CObject* target = nullptr;
    // Looked up while the queue is still in the map: targetName lives in the node that erase
    // destroys.
    TML_CHECK_OWNER(findObjectChecked(target, queue.targetName), fullName());
    // Removed first: an answer that arrives while the target closes finds no queue.
    m_queues.erase(node);
    TML_CHECK_OWNER(target->runEvent(CString("perform-close-window")), fullName());
    return nullptr;
}

void CWindowCloser::setWindowAnswer(int32_t queueId, const CString& windowName, bool answer) {
    auto* node = m_queues.find(queueId);
    if (!node) return;
    CWindowCloseQueue& queue = node->value();
    for (int i = 0; i < queue.windows.count(); ++i) {
        if (*queue.windows[i] == windowName) {
            queue.answered[i] = true;
            queue.confirmed[i] = answer;
            return;
        }
    }
}

bool CWindowCloser::isQueueDenied(int32_t queueId) const {
    const auto* node = m_queues.find(queueId);
    if (!node) return false;
    const CWindowCloseQueue& queue = node->value();
    // With views A and B, a no from B while A is silent stops at A and gives false; once A has
    // said yes, the same no is reached and gives true.
    for (int i = 0; i < queue.windows.count(); ++i) {
        if (!queue.answered[i]) return false;
        if (!queue.confirmed[i]) return true;
    }
    return false;
}

CErrorList* CWindowCloser::onConfirmCloseWindow(CAttrMap* arguments) {
    const int32_t queueId = arguments->getInt(CString("queue-id"));
    setWindowAnswer(queueId, arguments->getString(CString("window")), true);
    TML_CHECK_OWNER(checkQueue(queueId), fullName());
    return nullptr;
}

CErrorList* CWindowCloser::onDenyCloseWindow(CAttrMap* arguments) {
    const int32_t queueId = arguments->getInt(CString("queue-id"));
    setWindowAnswer(queueId, arguments->getString(CString("window")), false);
    if (isQueueDenied(queueId)) {
        m_queues.remove(queueId);
        return nullptr;
    }
    TML_CHECK_OWNER(checkQueue(queueId), fullName());
    return nullptr;
}

const CWindowCloseQueue* CWindowCloser::queue(int32_t queueId) const {
    const auto* node = m_queues.find(queueId);
    // Points into the map entry, so it must not be held across an event that may end the queue.
    return node ? &node->value() : nullptr;
}

} // namespace tml
