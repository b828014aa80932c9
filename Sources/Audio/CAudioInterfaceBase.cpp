/*
 * Answers client messages about visualisation, channel counts and sample rate, and passes edit
 * gestures on to the data provider. describe binds each event name to a handler, which reads its
 * payload from messageReader, checks it, and replies through sendMessage to the asking client.
 * Init must have found the collector before a visualisation handler runs, and setDataProvider
 * stores the provider before it opens the way for messages. Listener registrations live in
 * vizListeners, so that each listen at the collector can be undone by an unlisten message or by
 * deinit.
 */
#include "Audio/CAudioInterfaceBase.h"

#include "Audio/CAudioControlLock.h"
#include "Audio/CAudioParamCollector.h"
#include "Core/ObjectClass.h"
#include "Other/CParamInterfaceMessage.h"

namespace tml {

void CAudioInterfaceBase::describe(CClassBinder<CAudioInterfaceBase>& binder) {
    TML_BIND_EVENT(binder, "listen-viz", onListenViz);
    TML_BIND_EVENT(binder, "unlisten-viz", onUnlistenViz);
    TML_BIND_EVENT(binder, "request-viz-data", onRequestVizData);
    TML_BIND_EVENT(binder, "request-export-slot-names", onRequestExportSlotNames);
    TML_BIND_EVENT(binder, "request-internal-channel-count", onRequestInternalChannelCount);
    TML_BIND_EVENT(binder, "request-group-count", onRequestGroupCount);
    TML_BIND_EVENT(binder, "request-io-channel-counts", onRequestIoChannelCounts);
    TML_BIND_EVENT(binder, "request-sample-rate", onRequestSampleRate);
    TML_BIND_EVENT(binder, "import-channel-labels", onImportChannelLabels);
}

CAudioInterfaceBase::~CAudioInterfaceBase() {
    // The listener's destructor detaches it from the collector, so no notification can reach this
    // object through it afterwards.
    delete exportSlotNameListener;
}

CErrorList* CAudioInterfaceBase::init() {
    TML_CHECK_OWNER(CParamInterfaceBase::init(), fullName());
    TML_CHECK_OWNER(findObjectByAttr(vizCollector, CString("viz-collector"), true), fullName());
    // A repeated init drops the earlier listener first, which detaches it; otherwise one change of
    // names would be broadcast twice.
    delete exportSlotNameListener;
    exportSlotNameListener = new CExportSlotNameListener(this);
    exportSlotNameListener->attach(vizCollector, 0);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::deinit() {
    if (exportSlotNameListener) exportSlotNameListener->detach();
    // The entries stay in the map after their release, so the flag keeps a second deinit from
    // unlistening the same slots again.
    if (!m_vizListenersReleased)
        for (auto* node : vizListeners) releaseVizListener(node->value());
    m_vizListenersReleased = true;
    return CParamInterfaceBase::deinit();
}

void CAudioInterfaceBase::releaseVizListener(const CVizListenerEntry& entry) {
    // The collector is still null when init failed before finding it.
    if (!vizCollector) return;
    // An own slot is released by its stored pointer, an export slot by the same number and name it
    // was registered with.
    if (entry.exportSlot == -1)
        vizCollector->unlistenSlot(entry.slot);
    else
        vizCollector->unlistenExportSlot(entry.exportSlot, entry.vizName);
}

void CAudioInterfaceBase::beginParamEdit(CAudioParam* param, int32_t group, int32_t element) {
    if (dataProvider) dataProvider->beginParamEdit(param, group, element);
}

void CAudioInterfaceBase::endParamEdit(CAudioParam* param, int32_t group, int32_t element) {
    if (dataProvider) dataProvider->endParamEdit(param, group, element);
}

void CAudioInterfaceBase::userChangedParams(CAudioParam* param, int32_t group, int32_t first, int32_t count) {
    if (dataProvider) dataProvider->userChangedParams(param, group, first, count);
}

int32_t CAudioInterfaceBase::channelGroupCount() {
    return dataProvider ? dataProvider->getGroupCount() : CParamInterfaceBase::channelGroupCount();
}

void CAudioInterfaceBase::setDataProvider(CAudioInterfaceDataProvider* provider) {
    dataProvider = provider;
    // Messages can arrive as soon as the connector knows this object, so the provider is stored
    // before this call.
    if (connector) connector->setBaseObject(this);
}

// ---- Notices -------------------------------------------------------------------------------------

void CAudioInterfaceBase::sendClearClient() {
    CParamInterfaceMessage message("clear-client");
    // The client id -1 addresses every client.
    sendMessage(-1, message);
}

void CAudioInterfaceBase::sendStartViz(int32_t clientId) {
    CParamInterfaceMessage message("start-viz");
    sendMessage(clientId, message);
}

void CAudioInterfaceBase::sendStopViz(int32_t clientId) {
    CParamInterfaceMessage message("stop-viz");
    sendMessage(clientId, message);
}

void CAudioInterfaceBase::sendIoChannelCounts(int32_t clientId) {
    // Without a provider the notice is dropped silently; the request handlers call provider()
    // first, so that a client's request fails with an error instead.
    if (!dataProvider) return;
    CParamInterfaceMessage message("update-io-channel-counts");
    message.writeInt(dataProvider->getInputChannelCount());
    message.writeInt(dataProvider->getOutputChannelCount());
    message.writeInt(dataProvider->getSidechainChannelCount());
    sendMessage(clientId, message);
}

void CAudioInterfaceBase::sendSampleRate(int32_t clientId) {
    if (!dataProvider) return;
    // The lock is held from the increment until the message is queued. Otherwise two threads that
    // drew 5 and 6 could queue 6 first, and the older rate would arrive last.
    CCriticalSectionLock guard(deliveryLock);
    ++sampleRateSequence;
    CParamInterfaceMessage message("update-sample-rate");
    message.writeInt(sampleRateSequence);
    message.writeDouble(dataProvider->getSampleRate());
    sendMessage(clientId, message);
}

void CAudioInterfaceBase::CExportSlotNameListener::onBridgeNotify(const CBridgeNotification*) {
    CAudioInterfaceBase* base = owner();
    if (!base->vizCollector) return;
    CParamInterfaceMessage message("export-slot-names");
    // A notification has no caller to hand an error to, so it is logged and the message still goes
    // out with whatever was written.
    if (CErrorList* error = base->vizCollector->writeExportSlotNames(message.out()))
        CErrorList::logAndDelete(error);
    base->sendMessage(-1, message);
}

// ---- Requests ------------------------------------------------------------------------------------

CErrorList* CAudioInterfaceBase::readClientId(int32_t& clientId) {
    TML_CHECK_OWNER(messageReader.readInt(clientId), fullName());
    TML_CHECK_OWNER(checkClient(clientId), fullName());
    return nullptr;
}

CErrorList* CAudioInterfaceBase::provider() {
    // Null means success here: the provider exists and the caller may use dataProvider directly.
    if (dataProvider) return nullptr;
    return TML_ERROR(fullName(),
                     "@tmlstr_CAudioInterfaceBase_provider_NoDataProvider No data provider defined.");
}

CErrorList* CAudioInterfaceBase::onListenViz() {
    int32_t exportSlot = 0;
    CString vizName;
    int32_t id = 0;
    // The whole payload is read before a lock is taken or the map is touched, so a message that is
    // too short leaves no half-made entry.
    TML_CHECK_OWNER(messageReader.readInt(exportSlot), fullName());
    TML_CHECK_OWNER(messageReader.readString(vizName), fullName());
    TML_CHECK_OWNER(messageReader.readInt(id), fullName());
    // The first listener of a slot defines its enable parameter, which takes the control lock: it
    // comes before the undo lock, as everywhere in the parameter layer.
    CAudioControlLockGuard control(collector->controlLock);
    CCriticalSectionLock guard(lock);
    bool inserted = false;
    // A repeated id succeeds without a second listen at the collector. With id 7 registered twice,
    // a single unlisten for 7 therefore balances the one listen that was made.
    CVizListenerEntry& entry = vizListeners.findOrInsert(id, &inserted)->value();
    if (!inserted) return nullptr; // the first registration stays
    entry.owner = this;
    entry.exportSlot = exportSlot;
    entry.listenerId = id;
    if (exportSlot == -1) {
        // The slot pointer is kept in the entry, so the release needs no second lookup by name.
        entry.slot = vizCollector->getSlot(vizName);
        vizCollector->listenSlot(entry.slot);
    } else {
        entry.vizName = vizName;
        vizCollector->listenExportSlot(exportSlot, vizName);
    }
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onUnlistenViz() {
    int32_t id = 0;
    TML_CHECK_OWNER(messageReader.readInt(id), fullName());
    CAudioControlLockGuard control(collector->controlLock);
    CCriticalSectionLock guard(lock);
    // An id that is not registered is no error. The entry is released before the erase, because
    // the erase destroys the slot data that the release reads.
    if (auto* node = vizListeners.find(id)) {
        releaseVizListener(node->value());
        vizListeners.erase(node);
    }
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestVizData() {
    int32_t clientId = 0;
    TML_CHECK(readClientId(clientId));
    CParamInterfaceMessage message("viz-data");
    // A failure here returns before sendMessage, so the client gets no partial data; the export
    // slot names below are sent even after an error.
    TML_CHECK_OWNER(vizCollector->writeVizData(message.out()), fullName());
    sendMessage(clientId, message);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestExportSlotNames() {
    int32_t clientId = 0;
    TML_CHECK(readClientId(clientId));
    CParamInterfaceMessage message("export-slot-names");
    if (CErrorList* error = vizCollector->writeExportSlotNames(message.out()))
        CErrorList::logAndDelete(error);
    sendMessage(clientId, message);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestInternalChannelCount() {
    int32_t clientId = 0;
    TML_CHECK(readClientId(clientId));
    // The client id is checked before the provider, so an unknown client is reported as such even
    // when no provider is set.
    TML_CHECK(provider());
    CParamInterfaceMessage message("update-internal-channel-count");
    message.writeInt(dataProvider->getInternalChannelCount());
    sendMessage(clientId, message);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestGroupCount() {
    int32_t clientId = 0;
    TML_CHECK(readClientId(clientId));
    TML_CHECK(provider());
    CParamInterfaceMessage message("update-group-count");
    message.writeInt(dataProvider->getGroupCount());
    sendMessage(clientId, message);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestIoChannelCounts() {
    int32_t clientId = 0;
    TML_CHECK(readClientId(clientId));
    TML_CHECK(provider());
    // The shared sender builds the reply, so a requested answer and a notice from the plug-in core
    // have the same layout.
    sendIoChannelCounts(clientId);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestSampleRate() {
    int32_t clientId = 0;
    TML_CHECK(readClientId(clientId));
    TML_CHECK(provider());
    // A requested answer also raises the sequence number, so it takes its place in order among the
    // broadcast rate notices.
    sendSampleRate(clientId);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onImportChannelLabels() {
    // Unlike the queries, this event has no answer to give, so a missing provider is passed over
    // without an error.
    if (dataProvider) dataProvider->importChannelLabels();
    return nullptr;
}

} // namespace tml
