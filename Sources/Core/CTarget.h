#pragma once
// A reference from one framework object (its owner) to another object of the tree, by name.
//
// The target is named either by the text of one of the owner's attributes (attrName) or by a fixed
// object path; the attribute wins when both are given, also when its text is empty. Every read
// (resolve, get) reads the naming attribute, walks the path with CObject::findObject and checks the
// class afresh. The pointer remembered from the previous read serves only to notice a new target;
// when it differs, the receiver's change event runs before the read returns. Holders read the
// target each time they need it and keep no pointer to it.
//
// The owner's subscriptions to the target's events (listen) are made through the object model
// under the full name of the target path, so they hold before the target exists. Binding again
// (init) moves them to the new name. Each subscription remembers the sender name and handler it
// was made with and is withdrawn with exactly those, so a naming attribute that changed between
// two bindings leaves no subscription behind that would keep delivering the old target's events.
// The owner counts the subscriptions of its references (CObject::listenObjectCounted): several
// references of one owner that listen to the same event of the same target share the owner's one
// subscription, and each withdraws only its own.
//
// T is CObject (no class check), a class derived from it, or an interface class that objects carry
// as a further base (the object found is converted to that base; the change notice converts it
// back to its CObject to ask it for view-area notices).
//
// A reference belongs to the thread that owns its owner's tree (the user-interface thread) and
// takes no lock. Diagnostic lines are formatted per call into a bounded buffer of their own
// (logLine); a line longer than the buffer is cut.
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/Log.h"

#include <type_traits>
#include <utility>

namespace tml {

// Only the pointer form CTarget<T*> exists.
template <typename P> class CTarget;

// T may still be incomplete where a reference is declared (a class that refers to objects of its own
// class); it is checked where the reference converts objects.
template <typename T> class CTarget<T*> : public CCheckedObject {
public:
    // One entry of the listen map: the owner's handler of the target's event, and the sender name
    // and handler the subscription is registered with (empty while none is).
    struct Listening {
        CString handler;
        CString subscribedAs;
        CString subscribedHandler;
    };
    using ListenMap = CMap<CString, Listening>;

    // An unbound reference.
    CTarget() = default;

    // A copy of the naming, the cached target and the listen map's handlers. The copy owns no
    // subscriptions: its full name is empty and nothing is subscribed for it, so its reset and its
    // destruction withdraw nothing; the subscriptions stay with the reference copied.
    CTarget(const CTarget& other)
        : m_attrName(other.m_attrName), m_changeEvent(other.m_changeEvent), m_receiver(other.m_receiver),
          m_reportMissing(other.m_reportMissing), m_target(other.m_target),
          m_viewAreaUpdate(other.m_viewAreaUpdate), m_fixedPath(other.m_fixedPath), m_owner(other.m_owner) {
        for (auto* entry = other.m_listenMap.begin().node(); entry; entry = entry->next())
            m_listenMap.findOrInsert(entry->key())->value().handler = entry->value().handler;
    }
    CTarget& operator=(const CTarget&) = delete;

    // Withdraws the owner's subscriptions for this reference. The owner must still exist.
    ~CTarget() override { reset(); }

    // Binds (or binds again) the reference: owner (never null) looks the target up and listens;
    // attrName, when not empty, names the owner's attribute whose text is the target path,
    // otherwise fixedPath is the path; changeEvent (empty: none) runs on receiver (null: the
    // owner) now and whenever a read finds another target. The cached target and reportMissing
    // are cleared. Every subscription of the listen map is withdrawn under the name it was made
    // under (on the previous owner) and made again under the new path's full name, entry by entry
    // in event-name order; an empty path subscribes nothing.
    void init(CObject* owner, const CString& fixedPath, const CString& changeEvent, CObject* receiver,
              const CString& attrName) {
        CObject* previousOwner = m_owner;
        m_attrName = attrName;
        m_changeEvent = changeEvent;
        m_receiver = receiver ? receiver : owner;
        m_reportMissing = false;
        m_target = nullptr;
        m_fixedPath = fixedPath;
        m_owner = owner;

        const CString path = getPath();
        m_fullName = (path.isEmpty() || !owner) ? CString() : owner->getFullName(path);
        for (auto* entry = m_listenMap.begin().node(); entry; entry = entry->next()) {
            withdraw(previousOwner, entry->key(), entry->value());
            subscribe(entry->key(), entry->value());
        }
        notifyChange();
    }

    // Records that the owner's handler listens to the target's event (replacing a handler recorded
    // before for it) and, when the reference is bound to a non-empty path, subscribes it at once
    // under that path's full name. On an unbound reference the entry waits for init. Listening to
    // "view-area-update" also makes every new target be asked for those notices.
    void listen(const CString& event, const CString& handler) {
        Listening& listening = m_listenMap.findOrInsert(event)->value();
        listening.handler = handler;
        if (m_owner) {
            const CString path = getPath();
            if (!path.isEmpty()) {
                m_fullName = m_owner->getFullName(path);
                // The new subscription replaces this reference's earlier one of the event (another
                // handler, or another name when the attribute has changed since). It is made
                // first, so that a subscription that stays the same never lapses.
                Listening previous;
                previous.subscribedAs = listening.subscribedAs;
                previous.subscribedHandler = listening.subscribedHandler;
                subscribe(event, listening);
                withdraw(m_owner, event, previous);
            }
        }
        if (event == viewAreaUpdateEvent()) m_viewAreaUpdate = true;
    }

    // Withdraws the owner's subscriptions for this reference and makes it unbound, as constructed.
    void reset() {
        for (auto* entry = m_listenMap.begin().node(); entry; entry = entry->next())
            withdraw(m_owner, entry->key(), entry->value());
        m_fullName = CString();
        m_attrName = CString();
        m_changeEvent = CString();
        m_receiver = nullptr;
        m_target = nullptr;
        m_reportMissing = false;
        m_listenMap.clear();
        m_viewAreaUpdate = false;
        m_fixedPath = CString();
        m_owner = nullptr;
    }

    // The path that names the target now: the owner's naming attribute as text (empty when the
    // owner lacks it; the fixed path is then not consulted), or the fixed path.
    CString getPath() const {
        if (m_owner && !m_attrName.isEmpty()) return m_owner->getAttrString(m_attrName);
        return m_fixedPath;
    }

    // True when both are bound the same way: naming, change event, receiver, reportMissing and
    // owner. The full name, the cached target and the listen map are not compared.
    bool equals(const CTarget& other) const {
        return m_attrName == other.m_attrName && m_changeEvent == other.m_changeEvent &&
               m_fixedPath == other.m_fixedPath && m_receiver == other.m_receiver &&
               m_reportMissing == other.m_reportMissing && m_owner == other.m_owner;
    }

    // The object the reference names now, as a T; null when unbound, when the path is empty, when
    // nothing is there or when the object is not a T. A result that differs from the one of the
    // last read (null included) is stored and announced once (change event, then the view-area
    // request) before it is returned. With reportMissing set a null result is written to the log.
    T* resolve() {
        if (!m_owner) {
            if (m_reportMissing) logNotFound(m_fixedPath);
            return nullptr;
        }
        const CString path = getPath();
        T* found = toTarget(m_owner->findObject(path));
        if (found != m_target) {
            m_target = found;
            notifyChange();
        }
        // A handler of the notice may have read the reference again.
        if (m_target || !m_reportMissing) return m_target;
        logNotFound(getPath());
        if (m_owner) logLine("Owner: %s", m_owner->fullName().narrowed().chars8());
        return m_target;
    }

    // resolve for a target that must exist: a null result is also reported as a misuse. The
    // caller tests the result and does without the target when it is null.
    [[nodiscard]] T* get() {
        if (T* target = resolve()) return target;
        logLine("NULL pointer usage detected!");
        if (m_owner) logLine("Owner: %s", m_owner->fullName().narrowed().chars8());
        logLine("ObjectName: %s", getPath().narrowed().chars8());
        return nullptr;
    }

    // Runs use(target) with the target that get finds; a missing target (reported as get does)
    // skips the use. True when the use ran.
    template <typename F> bool withTarget(F&& use) {
        T* target = get();
        if (!target) return false;
        std::forward<F>(use)(target);
        return true;
    }

    // The operation that holders write directly after init: report a missing target on each read.
    void setReportMissing(bool report) { m_reportMissing = report; }
    bool reportMissing() const { return m_reportMissing; }

    CObject* owner() const { return m_owner; }
    CObject* receiver() const { return m_receiver; }
    const CString& attrName() const { return m_attrName; }
    const CString& fixedPath() const { return m_fixedPath; }
    const CString& changeEvent() const { return m_changeEvent; }
    // The full name of the target path at the last init, or at the last listen that subscribed.
    const CString& fullName() const { return m_fullName; }
    // The target found by the last read, only for comparison; never a substitute for resolve.
    T* cachedTarget() const { return m_target; }
    bool followsViewArea() const { return m_viewAreaUpdate; }
    const ListenMap& listenMap() const { return m_listenMap; }

    static const CString& viewAreaUpdateEvent() {
        static const CString name("view-area-update");
        return name;
    }
    static const CString& requestViewAreaUpdatesEvent() {
        static const CString name("request-view-area-updates");
        return name;
    }

private:
    static constexpr bool isTargetClass() {
        static_assert(std::is_base_of_v<CObject, T> || std::is_polymorphic_v<T>,
                      "a target is an object class or an interface that objects carry");
        return true;
    }

    static T* toTarget(CObject* object) {
        static_assert(isTargetClass());
        if (!object) return nullptr;
        if constexpr (std::is_same_v<T, CObject>)
            return object;
        else
            return dynamic_cast<T*>(object);
    }
    static CObject* toObject(T* target) {
        static_assert(isTargetClass());
        if constexpr (std::is_base_of_v<CObject, T>)
            return target;
        else
            return dynamic_cast<CObject*>(target);
    }

    // Subscribes one entry under the current full name; an empty name subscribes nothing.
    void subscribe(const CString& event, Listening& listening) {
        if (!m_owner || m_fullName.isEmpty()) return;
        m_owner->listenObjectCounted(m_fullName, event, listening.handler);
        listening.subscribedAs = m_fullName;
        listening.subscribedHandler = listening.handler;
    }

    // Withdraws the subscription of one entry, when it has one, from the owner it was made on.
    static void withdraw(CObject* owner, const CString& event, Listening& listening) {
        if (owner && !listening.subscribedAs.isEmpty())
            owner->unlistenObjectCounted(listening.subscribedAs, event, listening.subscribedHandler);
        listening.subscribedAs = CString();
        listening.subscribedHandler = CString();
    }

    // The change notice: the change event on the receiver, then, for a holder that follows the
    // view area, the request for view-area notices on the new target. Errors are logged and dropped.
    void notifyChange() {
        if (!m_changeEvent.isEmpty() && m_receiver) {
            // The handler may bind this reference again; run a copy of the name.
            const CString event(m_changeEvent);
            CErrorList::logAndDelete(m_receiver->runEvent(event));
        }
        if (m_viewAreaUpdate && m_target)
            if (CObject* object = toObject(m_target))
                CErrorList::logAndDelete(object->runEvent(requestViewAreaUpdatesEvent()));
    }

    void logNotFound(const CString& path) const {
        const CString path8 = path.narrowed();
        const CString attr8 = m_attrName.narrowed();
        logLine("Target object not found: %s (attr: %s)", path8.chars8(), attr8.chars8());
    }

    CString m_attrName;
    CString m_changeEvent;
    CObject* m_receiver = nullptr;
    bool m_reportMissing = false;
    CString m_fullName;
    T* m_target = nullptr;
    ListenMap m_listenMap;
    bool m_viewAreaUpdate = false;
    CString m_fixedPath;
    CObject* m_owner = nullptr;
};

} // namespace tml
