#pragma once
// The user interface's end of the visualisation data (class tag "ui:viz-exchange", the object
// "ui.viz-exchange"): polls the audio side through the interface client at "viz-fps" ticks per
// second (a timer child of the class "timer-tag" names), hands each received item in time order
// to the listeners of its visualisation name, tells silent listeners when they time out, and keeps
// the audio side's export slot names ("export-slot-names-changed" when they are replaced).
//
// Attributes, read at init: "interface-client" (the CAudioInterfaceClient, relative to the
// exchange), "viz-fps" (a real; at least 1) and "timer-tag" (the template of the timer child).
//
// An item whose time lies ahead of its message's current time is held back until a message's
// current time catches up, ordered by time and, at equal times, by arrival. A
// listener that got an item times out at the (L + 1)-th connected tick without another, L being a
// quarter of a second in ticks; a new listener counts as timed out until its first item.
//
// Everything runs on the user-interface thread; the exchange takes no lock.
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioInterfaceVizProcessor.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/COwnedArray.h"
#include "Core/CTarget.h"
#include "UI/CVizListener.h"

namespace tml {

class CVizExchange : public CObject, public CAudioInterfaceVizProcessor {
    TML_OBJECT_CLASS(CVizExchange)

public:
    struct CListenerEntry {
        CVizListener* listener = nullptr;
        int32_t listenId = 0;
        int32_t exportSlot = -1;
        int32_t groupFilter = -1;
        int32_t channelFilter = -1;
        int32_t ticksWithoutData = 0;
        bool timedOut = true;
    };
    struct CWaitingItem {
        CWaitingItem() = default;
        CWaitingItem(const CWaitingItem&) = delete;
        CWaitingItem& operator=(const CWaitingItem&) = delete;
        ~CWaitingItem() { delete item; }

        CString vizName;
        CAudioVizData* item = nullptr;
    };
    using ListenerMap = CMap<CVizListener*, CListenerEntry>;

    static void describe(CClassBinder<CVizExchange>& binder);

    ~CVizExchange() override;

    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* deinit() override;
    // "on-timer": time-outs while connected, then "request-viz-data".
    [[nodiscard]] CErrorList* onTimer();

    void addListener(CVizListener* listener, const CString& vizName, int32_t exportSlot, int32_t groupFilter,
                     int32_t channelFilter);
    void removeListener(CVizListener* listener, const CString& vizName);
    void dispatchVizItem(const CString& vizName, const CAudioVizData& item);

    void onStartViz() override { m_connected = true; }
    void onStopViz() override { m_connected = false; }
    void onClearClient() override;
    [[nodiscard]] CErrorList* onVizData(CPosInputStream& in) override;
    [[nodiscard]] CErrorList* onExportSlotNames(CPosInputStream& in) override;
    double getFps() const override { return m_fps; }

    // The name of an export slot; empty for a slot not in the table.
    CString getExportSlotName(int32_t slot) const;
    // The slot's name to show and its colour: a name ending in '|', "color=" and an integer text
    // gives the integer and, when it is 0 or more, the part before that last '|' as the name (a
    // negative colour leaves the name whole); any other name is shown whole with colour -1. Empty
    // and -1 for a slot without a name.
    void getExportSlotInfo(int32_t slot, CString& name, int32_t& color) const;
    const CMap<int32_t, CString>& exportSlotNames() const { return m_exportSlotNames; }
    const CMap<CString, ListenerMap>& listenerTable() const { return m_listeners; }
    int32_t inactiveLimit() const { return m_inactiveLimit; }
    bool isConnected() const { return m_connected; }
    int32_t waitingCount() const;

private:
    bool m_connected = false;
    CTarget<CAudioInterfaceClient*> m_interfaceClient;
    double m_fps = 1.0;
    CMap<int32_t, CString> m_exportSlotNames;
    CMap<CString, ListenerMap> m_listeners;
    int32_t m_inactiveLimit = 0;
    CMap<double, COwnedArray<CWaitingItem>> m_waiting;
};

} // namespace tml
