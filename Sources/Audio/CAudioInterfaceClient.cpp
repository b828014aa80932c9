/*
 * Mirrors the channel counts, sample rate and group names for the user interface, and relays
 * visualisation traffic to the attached processor. init stores defaults, sends the requests and
 * starts listening to the group names; the answers come back as events, which describe routes to
 * the handlers. An update handler reads its payload from messageReader, stores the values and then
 * raises an event, so whoever reacts can read the new state through the getters. Viz listeners
 * stay in a map by id, from which deinit withdraws them.
 */
#include "Audio/CAudioInterfaceClient.h"

#include "Audio/CAudioParamConverter.h"
#include "Core/ObjectClass.h"
#include "Other/CParamInterfaceMessage.h"

namespace tml {

void CAudioInterfaceClient::describe(CClassBinder<CAudioInterfaceClient>& binder) {
    TML_BIND_EVENT(binder, "start-viz", onStartViz);
    TML_BIND_EVENT(binder, "stop-viz", onStopViz);
    TML_BIND_EVENT(binder, "clear-client", onClearClient);
    TML_BIND_EVENT(binder, "update-internal-channel-count", onUpdateInternalChannelCount);
    TML_BIND_EVENT(binder, "update-group-count", onUpdateGroupCount);
    TML_BIND_EVENT(binder, "update-io-channel-counts", onUpdateIoChannelCounts);
    TML_BIND_EVENT(binder, "update-sample-rate", onUpdateSampleRate);
    TML_BIND_EVENT(binder, "viz-data", onVizData);
    TML_BIND_EVENT(binder, "export-slot-names", onExportSlotNames);
    TML_BIND_EVENT(binder, "import-channel-labels", onImportChannelLabels);
}

CErrorList* CAudioInterfaceClient::init() {
    // The base class goes first: an error from it ends init before any request is sent.
    TML_CHECK_OWNER(CParamInterfaceClient::init(), fullName());
    // The answers can arrive while the requests are still being sent: the defaults come first.
    m_internalChannelCount = 2;
    m_groupCount = 2;
    m_inputChannelCount = 2;
    m_outputChannelCount = 2;
    m_sampleRate = 44100.0;
    m_sidechainChannelCount = 0;
    sendClientIdRequest("request-internal-channel-count");
    sendClientIdRequest("request-group-count");
    sendClientIdRequest("request-io-channel-counts");
    sendClientIdRequest("request-sample-rate");
    const CString groupNames = getAttrString(CString("group-names-param"));
    if (!groupNames.isEmpty()) {
        // Set before listenParam, because the listener's callbacks use owner without a null test.
        m_groupNamesListener.owner = this;
        listenParam(groupNames, &m_groupNamesListener);
    }
    return nullptr;
}

CErrorList* CAudioInterfaceClient::deinit() {
    // The withdrawals go out before the base class shuts down, as send comes from it.
    for (auto it = m_vizListeners.begin(); it != m_vizListeners.end(); ++it) {
        CParamInterfaceMessage m("unlisten-viz");
        m.writeInt(it->key());
        send(m);
    }
    return CParamInterfaceClient::deinit();
}

void CAudioInterfaceClient::sendClientIdRequest(const char* event) {
    CParamInterfaceMessage m(event);
    m.writeInt(clientId);
    send(m);
}

int32_t CAudioInterfaceClient::listenViz(int32_t exportSlot, const CString& vizName) {
    // Shifted as unsigned, so that a large client id cannot overflow a signed value. Client 3
    // gives 3 << 16 | 1 = 196609 for its first listener and 196610 for the second; the sequence
    // only goes up, so an id given back is not handed out again.
    const int32_t id = int32_t(uint32_t(clientId) << 16 | 1u) + m_vizListenerSeq;
    ++m_vizListenerSeq;
    // The entry is in the map before the message leaves, so unlistenViz and deinit know the id
    // from then on.
    CVizListenerEntry& entry = m_vizListeners.findOrInsert(id)->value();
    entry.exportSlot = exportSlot;
    entry.vizName = vizName;
    CParamInterfaceMessage m("listen-viz");
    m.writeInt(exportSlot);
    m.writeString(vizName);
    m.writeInt(id);
    send(m);
    return id;
}

void CAudioInterfaceClient::unlistenViz(int32_t id) {
    // Unknown ids, and a second call with the same id, send nothing.
    if (!m_vizListeners.find(id)) return;
    CParamInterfaceMessage m("unlisten-viz");
    m.writeInt(id);
    send(m);
    // Looked up anew: a node kept across send could be gone if the map changed meanwhile.
    if (auto* node = m_vizListeners.find(id)) m_vizListeners.erase(node);
}

void CAudioInterfaceClient::requestVizData() {
    sendClientIdRequest("request-viz-data");
}

void CAudioInterfaceClient::requestExportSlotNames() {
    sendClientIdRequest("request-export-slot-names");
}

// ---- Group names ---------------------------------------------------------------------------------

CErrorList* CAudioInterfaceClient::CGroupNamesParamListener::onUpdateParamInfo(CPosInputStream& in) {
    TML_CHECK(owner->m_groupNamesInfo.load(in));
    return nullptr;
}

void CAudioInterfaceClient::CGroupNamesParamListener::onUpdateParam(const CAudioParamChange& change) {
    const CAudioParamInfo& info = owner->m_groupNamesInfo;
    // Values are taken only in the format of the info last loaded; a change in another format, or
    // one that comes before a valid info, is dropped without an error.
    if (!info.valid || !(change.format == info.format)) return;
    // The callback returns nothing, so an error ends here: it is logged under the owner's name and
    // deleted.
    if (CErrorList* error = owner->m_groupNamesValues.applyChange(change))
        CErrorList::logAndDelete(TML_PASS(error, owner->fullName()));
}

CString CAudioInterfaceClient::getGroupName(int32_t index) const {
    const CString decimal = CString::fromInt(index + 1);
    if (!m_groupNamesInfo.valid || index < 0) return decimal;
    const int32_t esize = m_groupNamesValues.format().elementSize;
    if (esize <= 0 || m_groupNamesInfo.converters.count() == 0 || !m_groupNamesInfo.converters[0])
        return decimal;
    const CAudioParamValueArray& templ = m_groupNamesValues.templateValues();
    double value = 0.0;
    if (m_groupNamesValues.isDefined() && m_groupNamesValues.groupCount() > 0 &&
        m_groupNamesValues.elementCount(0) > index) {
        // An element takes esize numbers: with esize 2, index 3 starts at number 6. The product is
        // formed in 64 bits, so it cannot overflow.
        value = m_groupNamesValues.row(0)[int64_t(index) * esize];
    } else if (index < templ.count() / esize) {
        value = templ[index * esize];
    } else if (templ.count() > 0) {
        // An index beyond the template shows its first element: with 4 elements, index 6 gives
        // element 0.
        value = templ[0];
    } else {
        return decimal; // neither values nor template values: nothing to show
    }
    // For a string parameter the value is only an index into the storage's data, hence data() goes
    // along.
    return m_groupNamesInfo.converters[0]->formatText(m_groupNamesInfo, 0, value, m_groupNamesValues.data(),
                                                      0);
}

// ---- Handlers ------------------------------------------------------------------------------------

CErrorList* CAudioInterfaceClient::onClearClient() {
    if (m_vizProcessor) m_vizProcessor->onClearClient();
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onStartViz() {
    if (m_vizProcessor) m_vizProcessor->onStartViz();
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onStopViz() {
    if (m_vizProcessor) m_vizProcessor->onStopViz();
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onUpdateInternalChannelCount() {
    int32_t count = 0;
    // Read into a local first, so a failed read leaves the old count; stored before the event, so
    // that listeners already get the new one.
    TML_CHECK_OWNER(messageReader.readInt(count), fullName());
    m_internalChannelCount = count;
    TML_CHECK_OWNER(notifyEvent(CString("update-internal-channel-count"), false), fullName());
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onUpdateGroupCount() {
    int32_t count = 0;
    TML_CHECK_OWNER(messageReader.readInt(count), fullName());
    m_groupCount = count;
    TML_CHECK_OWNER(notifyEvent(CString("update-group-count"), false), fullName());
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onUpdateIoChannelCounts() {
    // All three are read before any is stored: a cut message changes nothing.
    int32_t input = 0;
    int32_t output = 0;
    int32_t sidechain = 0;
    TML_CHECK_OWNER(messageReader.readInt(input), fullName());
    TML_CHECK_OWNER(messageReader.readInt(output), fullName());
    TML_CHECK_OWNER(messageReader.readInt(sidechain), fullName());
    m_inputChannelCount = input;
    m_outputChannelCount = output;
    m_sidechainChannelCount = sidechain;
    // One event for the three counts, raised once all are stored, so no listener sees new inputs
    // beside old outputs.
    TML_CHECK_OWNER(notifyEvent(CString("update-io-channel-counts"), false), fullName());
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onUpdateSampleRate() {
    int32_t sequence = 0;
    double rate = 0.0;
    TML_CHECK_OWNER(messageReader.readInt(sequence), fullName());
    TML_CHECK_OWNER(messageReader.readDouble(rate), fullName());
    // An equal sequence is accepted: after 5, a message with 4 is dropped without an event, while
    // 5 and 6 are taken.
    if (sequence < m_sampleRateSeq) return nullptr; // older than the rate already shown
    m_sampleRateSeq = sequence;
    m_sampleRate = rate;
    TML_CHECK_OWNER(notifyEvent(CString("update-sample-rate"), false), fullName());
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onVizData() {
    // Without a processor the payload stays unread and the message still counts as handled.
    if (!m_vizProcessor) return nullptr;
    TML_CHECK_OWNER(m_vizProcessor->onVizData(messageReader), fullName());
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onExportSlotNames() {
    if (!m_vizProcessor) return nullptr;
    TML_CHECK_OWNER(m_vizProcessor->onExportSlotNames(messageReader), fullName());
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onImportChannelLabels() {
    // Passes the event on as a message of the same name, without payload.
    CParamInterfaceMessage m("import-channel-labels");
    send(m);
    return nullptr;
}

} // namespace tml
