#pragma once
// The audio side's end of the message interface of a plug-in instance (class tag
// "audio:interface-base", the object "interface-base" of the "plugin" template): the parameter
// interface base (CParamInterfaceBase) with the visualisation exchange of the instance's
// visualisation collector, the channel-count and sample-rate queries and notices answered from the
// plug-in core's data provider, the import of channel labels, and the forwarding of edit gestures
// to the host.
//
// Attributes, read at init: those of CParamInterfaceBase and "viz-collector" (the instance's
// CAudioVizCollector, required). Client messages reach the object only after setDataProvider,
// which attaches it to its base connector; deinit detaches it.
//
// Messages received (payload after the event name) and answers:
//  "listen-viz"                      int32 export slot (-1: the slot named next); string viz name; int32 id
//  "unlisten-viz"                    int32 id
//  "request-viz-data"                int32 client id -> "viz-data" (CAudioVizCollector::writeVizData)
//  "request-export-slot-names"       int32 client id -> "export-slot-names"
//  "request-internal-channel-count"  int32 client id -> "update-internal-channel-count" int32
//  "request-group-count"             int32 client id -> "update-group-count" int32
//  "request-io-channel-counts"       int32 client id -> "update-io-channel-counts" int32 in, out, side
//  "request-sample-rate"             int32 client id -> "update-sample-rate" int32 sequence; double Hz
//  "import-channel-labels"           no payload, no answer
// Notices sent by the plug-in core: "start-viz", "stop-viz", "clear-client" (no payload),
// "update-io-channel-counts", "update-sample-rate"; "export-slot-names" to every client when the
// collector's export slot names change. A request naming a client id that no client connector has
// registered is refused with "Unknown client id %1.".
//
// Locks: the viz-listener map is guarded by the undo lock, taken after the parameter layer's
// control lock (the first listener of a slot defines its enable parameter) and before the
// visualisation collector's locks;
// the sample-rate sequence is raised and its message queued under deliveryLock, so the numbers
// reach every queue in increasing order.
#include "Audio/CAudioInterfaceDataProvider.h"
#include "Audio/CAudioVizCollector.h"
#include "Core/COwnedBridge.h"
#include "Other/CParamInterfaceBase.h"

#include <cstdint>

namespace tml {

class CAudioInterfaceBase : public CParamInterfaceBase {
    TML_OBJECT_CLASS(CAudioInterfaceBase)

public:
    struct CVizListenerEntry {
        CAudioInterfaceBase* owner = nullptr;
        int32_t exportSlot = -1;
        CString vizName;               // export slots only
        CAudioVizSlot* slot = nullptr; // own slots only
        int32_t listenerId = 0;
    };

    // Broadcasts "export-slot-names" when the collector's export slot names change.
    class CExportSlotNameListener : public COwnedBridge<CAudioInterfaceBase> {
    public:
        using COwnedBridge::COwnedBridge;
        ~CExportSlotNameListener() override { detach(); }
        void onBridgeNotify(const CBridgeNotification* notification) override;
    };

    static void describe(CClassBinder<CAudioInterfaceBase>& binder);

    CAudioInterfaceBase() = default;
    ~CAudioInterfaceBase() override;

    // CParamInterfaceBase's init, then "viz-collector" and the export slot name listener.
    [[nodiscard]] CErrorList* init() override;
    // Detaches the export slot name listener, releases every viz listener at the collector (the
    // entries stay), then CParamInterfaceBase's deinit.
    [[nodiscard]] CErrorList* deinit() override;

    // Passed on to the data provider.
    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    void userChangedParams(CAudioParam* param, int32_t group, int32_t first, int32_t count) override;
    // The data provider's channel group count; one without a provider.
    int32_t channelGroupCount() override;

    // The plug-in core's post-initialisation: keeps the provider and attaches the object to its
    // base connector.
    void setDataProvider(CAudioInterfaceDataProvider* provider);

    void sendClearClient();
    void sendStartViz(int32_t clientId);
    void sendStopViz(int32_t clientId);
    void sendIoChannelCounts(int32_t clientId);
    void sendSampleRate(int32_t clientId);

    [[nodiscard]] virtual CErrorList* onListenViz();
    [[nodiscard]] virtual CErrorList* onUnlistenViz();
    [[nodiscard]] virtual CErrorList* onRequestVizData();
    [[nodiscard]] virtual CErrorList* onRequestExportSlotNames();
    [[nodiscard]] virtual CErrorList* onRequestInternalChannelCount();
    [[nodiscard]] virtual CErrorList* onRequestGroupCount();
    [[nodiscard]] virtual CErrorList* onRequestIoChannelCounts();
    [[nodiscard]] virtual CErrorList* onRequestSampleRate();
    [[nodiscard]] virtual CErrorList* onImportChannelLabels();

    CAudioInterfaceDataProvider* dataProvider = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
    CMap<int32_t, CVizListenerEntry> vizListeners;
    CExportSlotNameListener* exportSlotNameListener = nullptr;
    int32_t sampleRateSequence = 0;

private:
    // Reads the requesting client id and checks that it is registered.
    [[nodiscard]] CErrorList* readClientId(int32_t& clientId);
    // The data provider, or "No data provider defined.".
    [[nodiscard]] CErrorList* provider();
    void releaseVizListener(const CVizListenerEntry& entry);

    bool m_vizListenersReleased = false; // by deinit, once
};

} // namespace tml
