/*
 * Passes visualisation data from the audio side to listeners, driven by a timer. Each tick ages
 * the listener entries and asks the client for data; the answer is parsed in onVizData, which
 * dispatches due items and parks later ones in m_waiting. Dispatching resets an entry's tick
 * count, so the time-out in onTimer and the delivery in dispatchVizItem work on the same two
 * fields, ticksWithoutData and timedOut. init must run before ticks arrive, since it sets the
 * rate, the limit and the timer.
 */
#include "UI/CVizExchange.h"

#include "Core/CAttrMap.h"
#include "Core/ObjectClass.h"
#include "Other/CParamInterfaceMessage.h"

#include <cmath>

namespace tml {

void CVizExchange::describe(CClassBinder<CVizExchange>& binder) {
    TML_BIND_EVENT(binder, "on-timer", onTimer);
}

CVizExchange::~CVizExchange() = default;

CErrorList* CVizExchange::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    m_interfaceClient.init(this, CString(), CString(), nullptr, CString("interface-client"));
    m_interfaceClient.setReportMissing(true);
    m_connected = true;
    const double fps = getAttrReal(CString("viz-fps"));
    // A rate that is not finite, or is 1 or less, becomes 1.
    m_fps = std::isfinite(fps) && fps > 1.0 ? fps : 1.0;
    CAudioInterfaceClient* client = m_interfaceClient.resolve();
    if (client) client->setVizProcessor(this);
    // A quarter of a second in ticks, rounded half up: 30 ticks per second give floor(7.5 + 0.5) =
    // 8, and 1 gives floor(0.75) = 0, which times a listener out on the first tick without data.
    m_inactiveLimit = int32_t(std::floor(0.25 * m_fps + 0.5));
    CAttrMap attributes;
    attributes.setReal("fps", m_fps);
    CObject* timer = nullptr;
    TML_CHECK_OWNER(
        createChild(timer, getAttrString(CString("timer-tag")), CString("timer"), true, nullptr, &attributes),
        fullName());
    listenObject(timer->fullName(), CString("tick"), CString("on-timer"));
    if (client) client->requestExportSlotNames();
    return nullptr;
}

CErrorList* CVizExchange::deinit() {
    if (CAudioInterfaceClient* client = m_interfaceClient.resolve()) {
        // The client holds a raw pointer to this object, so it is cleared here, before the base
        // class deinitialises.
        client->setVizProcessor(nullptr);
        for (auto* name = m_listeners.begin().node(); name; name = name->next())
            for (auto* entry = name->value().begin().node(); entry; entry = entry->next())
                client->unlistenViz(entry->value().listenId);
    }
    return CObject::deinit();
}

CErrorList* CVizExchange::onTimer() {
    // While disconnected the counts stand still, so a pause does not time anyone out; the request
    // below is still sent.
    if (m_connected) {
        for (auto* name = m_listeners.begin().node(); name; name = name->next()) {
            for (auto* node = name->value().begin().node(); node; node = node->next()) {
                CListenerEntry& entry = node->value();
                // The count stops at the limit and timedOut lets the callback through once per
                // silence. With a limit of 8, ticks 1 to 8 raise the count, tick 9 calls
                // onVizTimeout and later ticks do nothing until an item arrives.
                if (entry.ticksWithoutData != m_inactiveLimit) {
                    ++entry.ticksWithoutData;
                } else if (!entry.timedOut) {
                    entry.timedOut = true;
                    entry.listener->onVizTimeout();
                }
            }
        }
    }
    if (CAudioInterfaceClient* client = m_interfaceClient.resolve()) client->requestVizData();
    return nullptr;
}

void CVizExchange::addListener(CVizListener* listener, const CString& vizName, int32_t exportSlot,
                               int32_t groupFilter, int32_t channelFilter) {
    ListenerMap& entries = m_listeners.findOrInsert(vizName)->value();
    bool inserted = false;
    CListenerEntry& entry = entries.findOrInsert(listener, &inserted)->value();
    // Adding the same listener again under the same name keeps the first slot, filters and listen
    // id.
    if (!inserted) return;
    entry.listener = listener;
    entry.exportSlot = exportSlot;
    entry.groupFilter = groupFilter;
    entry.channelFilter = channelFilter;
    entry.ticksWithoutData = 0;
    entry.timedOut = true;
    if (CAudioInterfaceClient* client = m_interfaceClient.resolve())
        entry.listenId = client->listenViz(exportSlot, vizName);
}

void CVizExchange::removeListener(CVizListener* listener, const CString& vizName) {
    auto* name = m_listeners.find(vizName);
    auto* node = name ? name->value().find(listener) : nullptr;
    if (!node) return;
    if (CAudioInterfaceClient* client = m_interfaceClient.resolve())
        client->unlistenViz(node->value().listenId);
    // The send may have delivered answers; look the entry up again.
    if (!(name = m_listeners.find(vizName))) return;
    if ((node = name->value().find(listener))) name->value().erase(node);
    if (name->value().isEmpty()) m_listeners.erase(name);
}

void CVizExchange::dispatchVizItem(const CString& vizName, const CAudioVizData& item) {
    auto* name = m_listeners.find(vizName);
    if (!name) return;
    for (auto* node = name->value().begin().node(); node; node = node->next()) {
        CListenerEntry& entry = node->value();
        if (item.exportSlot != entry.exportSlot) continue;
        // A filter of -1 accepts everything. The group is compared for negative export slots only:
        // with filter 2, an item of group 3 is dropped on slot -1 but passes on slot 0.
        if (entry.groupFilter != -1 && entry.groupFilter != item.group && item.exportSlot < 0) continue;
        // An item of channel -1 passes whatever the channel filter is.
        if (entry.channelFilter != -1 && entry.channelFilter != item.channel && item.channel != -1) continue;
        entry.ticksWithoutData = 0;
        entry.timedOut = false;
        entry.listener->onVizData(vizName, item);
    }
}

void CVizExchange::onClearClient() {
    // Held items are dropped first, so none can reach a listener after its time-out; listeners
    // already timed out are told again.
    m_waiting.clear();
    for (auto* name = m_listeners.begin().node(); name; name = name->next()) {
        for (auto* node = name->value().begin().node(); node; node = node->next()) {
            node->value().timedOut = true;
            node->value().listener->onVizTimeout();
        }
    }
}

// A message is its current time, then blocks of a count, a name and that many items, ended by a
// count of 0. Held items go out before the new ones are read.
CErrorList* CVizExchange::onVizData(CPosInputStream& in) {
    double now = 0.0;
    TML_CHECK_OWNER(in.readDouble(now), fullName());
    // Held items whose time has come, earliest first.
    while (auto* earliest = m_waiting.begin().node()) {
        // The map is ordered by time, so the first key beyond now ends the search; a key equal to
        // now is due.
        if (earliest->key() > now) break;
        for (CWaitingItem* waiting : earliest->value()) dispatchVizItem(waiting->vizName, *waiting->item);
        m_waiting.erase(earliest);
    }
    for (;;) {
        int32_t count = 0;
        TML_CHECK_OWNER(in.readInt(count), fullName());
        if (count == 0) return nullptr;
        CString vizName;
        TML_CHECK_OWNER(in.readString(vizName), fullName());
        for (int32_t i = 0; i < count; ++i) {
            CAudioVizData* item = nullptr;
            if (CErrorList* error = CAudioVizData::readObject(in, item)) {
                delete item;
                return TML_PASS(error, fullName());
            }
            if (!item) continue; // a kind this side does not know: skipped by its size
            // With now at 10.0, an item of 9.8 or 10.0 is dispatched and deleted here, while one
            // of 10.2 is held until a message's time reaches 10.2.
            if (item->time <= now) {
                dispatchVizItem(vizName, *item);
                delete item;
            } else {
                CWaitingItem* waiting = new CWaitingItem();
                waiting->vizName = vizName;
                // The waiting entry owns the item from here on, and its destructor deletes it.
                waiting->item = item;
                m_waiting.findOrInsert(item->time)->value().add(waiting);
            }
        }
    }
}

CErrorList* CVizExchange::onExportSlotNames(CPosInputStream& in) {
    int32_t count = 0;
    // Each entry takes at least its index and a string's byte count.
    TML_CHECK_OWNER(CParamInterfaceMessage::readCount(in, 8, count), fullName());
    // The old table is dropped only once the count has been read, so a failure there keeps the
    // previous names.
    m_exportSlotNames.clear();
    for (int32_t i = 0; i < count; ++i) {
        int32_t slot = 0;
        CString name;
        TML_CHECK_OWNER(in.readInt(slot), fullName());
        TML_CHECK_OWNER(in.readString(name), fullName());
        // If a slot occurs twice, the later name wins.
        m_exportSlotNames.findOrInsert(slot)->value() = name;
    }
    TML_CHECK_OWNER(notifyEvent(CString("export-slot-names-changed"), false), fullName());
    return nullptr;
}

CString CVizExchange::getExportSlotName(int32_t slot) const {
    auto* node = m_exportSlotNames.find(slot);
    return node ? node->value() : CString();
}

void CVizExchange::getExportSlotInfo(int32_t slot, CString& name, int32_t& color) const {
    color = -1;
    name = getExportSlotName(slot);
    int32_t bar = -1;
    // Searching from the end keeps earlier bars in the name: "A|B|color=3" gives "A|B" and 3.
    for (int32_t i = name.length() - 1; i >= 0; --i)
        if (name.unitAt(i) == '|') {
            bar = i;
            break;
        }
    if (bar < 0) return;
    const CString tail = name.mid(bar + 1, name.length() - bar - 1);
    if (!tail.matchWildcard(CString("color=*"))) return;
    bool isNumber = false;
    // Skips the six units of "color="; a tail that is not a number leaves the colour at -1 and the
    // name whole.
    const int32_t value = tail.mid(6, tail.length() - 6).toInt(-1, &isNumber);
    color = isNumber ? value : -1;
    if (color >= 0) name = name.mid(0, bar);
}

int32_t CVizExchange::waitingCount() const {
    int32_t count = 0;
    // Each node holds all items of one time, so the array sizes are summed: two items at 1.5 and
    // one at 2.0 give 3.
    for (auto* node = m_waiting.begin().node(); node; node = node->next()) count += node->value().count();
    return count;
}

} // namespace tml
