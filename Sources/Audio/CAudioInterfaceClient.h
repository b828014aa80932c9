#pragma once
// The user interface's end of the audio interface of one plug-in instance (class tag
// "audio:interface-client"): the parameter client (CParamInterfaceClient) with the channel
// configuration, the sample rate, the copy of the group-names parameter and the visualisation
// traffic, which it passes to the attached visualisation processor.
//
// Attributes, read at init: "client-connector" (CParamInterfaceClient) and "group-names-param",
// the full name of the string parameter whose elements name the channel groups (empty: none).
//
// Messages sent (payload after the event name): "request-internal-channel-count",
// "request-group-count", "request-io-channel-counts", "request-sample-rate" (int32 client id, at
// init); "listen-viz" (int32 export slot, string viz name, int32 id); "unlisten-viz" (int32 id);
// "request-viz-data" and "request-export-slot-names" (int32 client id); "import-channel-labels".
// Messages handled: "update-internal-channel-count", "update-group-count" (int32),
// "update-io-channel-counts" (int32 in, out, side chain), "update-sample-rate" (int32 sequence,
// double Hz; a lower sequence than the last accepted one is stale and ignored), each stored and
// raised again as an event of the client; "start-viz", "stop-viz", "clear-client", "viz-data" and
// "export-slot-names" go to the processor, and are accepted and ignored while none is attached.
// A handler reads its whole payload before it changes anything.
//
// Viz listener ids are (clientId << 16 | 1) + n, counted apart from the parameter client's ids.
#include "Audio/CAudioInterfaceVizProcessor.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Other/CParamInterfaceClient.h"

namespace tml {

class CAudioInterfaceClient : public CParamInterfaceClient {
    TML_OBJECT_CLASS(CAudioInterfaceClient)

public:
    struct CVizListenerEntry {
        int32_t exportSlot = -1;
        CString vizName;
    };

    // Keeps the group-names copy of its owner.
    class CGroupNamesParamListener : public CParamInterfaceParamListener {
    public:
        [[nodiscard]] CErrorList* onUpdateParamInfo(CPosInputStream& in) override;
        void onUpdateParam(const CAudioParamChange& change) override;

        CAudioInterfaceClient* owner = nullptr;
    };

    static void describe(CClassBinder<CAudioInterfaceClient>& binder);

    // The parameter client's init, the defaults 2, 2, 2, 2, 0 and 44100, the four requests and the
    // group-names listener.
    [[nodiscard]] CErrorList* init() override;
    // Withdraws every viz listener (ascending ids), then the parameter client's deinit.
    [[nodiscard]] CErrorList* deinit() override;

    int32_t listenViz(int32_t exportSlot, const CString& vizName);
    void unlistenViz(int32_t id);
    void requestVizData();
    void requestExportSlotNames();
    void setVizProcessor(CAudioInterfaceVizProcessor* processor) { m_vizProcessor = processor; }
    CAudioInterfaceVizProcessor* vizProcessor() const { return m_vizProcessor; }

    // The display name of a channel group: the group's element of the group-names parameter, else
    // its template value; the decimal text of index + 1 while the names are unknown, for a
    // negative index, and when there is no value to show.
    CString getGroupName(int32_t index) const;

    int32_t getInternalChannelCount() const { return m_internalChannelCount; }
    int32_t getGroupCount() const { return m_groupCount; }
    int32_t getInputChannelCount() const { return m_inputChannelCount; }
    int32_t getOutputChannelCount() const { return m_outputChannelCount; }
    int32_t getSidechainChannelCount() const { return m_sidechainChannelCount; }
    double getSampleRate() const { return m_sampleRate; }
    const CMap<int32_t, CVizListenerEntry>& vizListeners() const { return m_vizListeners; }

    [[nodiscard]] CErrorList* onClearClient();
    [[nodiscard]] CErrorList* onStartViz();
    [[nodiscard]] CErrorList* onStopViz();
    [[nodiscard]] CErrorList* onUpdateInternalChannelCount();
    [[nodiscard]] CErrorList* onUpdateGroupCount();
    [[nodiscard]] CErrorList* onUpdateIoChannelCounts();
    [[nodiscard]] CErrorList* onUpdateSampleRate();
    [[nodiscard]] CErrorList* onVizData();
    [[nodiscard]] CErrorList* onExportSlotNames();
    [[nodiscard]] CErrorList* onImportChannelLabels();

private:
    void sendClientIdRequest(const char* event);

    int32_t m_sampleRateSeq = 0;
    int32_t m_vizListenerSeq = 0;
    CMap<int32_t, CVizListenerEntry> m_vizListeners;
    CAudioInterfaceVizProcessor* m_vizProcessor = nullptr;
    int32_t m_internalChannelCount = 2;
    int32_t m_groupCount = 2;
    int32_t m_inputChannelCount = 2;
    int32_t m_outputChannelCount = 2;
    int32_t m_sidechainChannelCount = 0;
    double m_sampleRate = 44100.0;
    CAudioParamInfo m_groupNamesInfo;
    CAudioParamStorage m_groupNamesValues;
    CGroupNamesParamListener m_groupNamesListener;
};

} // namespace tml
