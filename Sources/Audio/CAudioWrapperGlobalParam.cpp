/*
 * Keeps one element of an audio parameter and one string item of a data store in step, by way of
 * text. bind() comes first: it sets the pointers that the other methods use without a null test.
 * Outward, onBridgeNotify() leaves formatted text in m_pendingText and writePendingText() moves it
 * to the store, at once or through automateParam(). Inward, the data bridge calls
 * applyStoredText(), which hands the item's text to applyText(). Both directions name this object
 * as the origin, and the source test in each handler stops the echo.
 */
#include "Audio/CAudioWrapperGlobalParam.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamBroadcast.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamLockScope.h"
#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"

namespace tml {

namespace {

// The parameter's first converter while its info is valid; the caller holds the parameter's lock.
const CAudioParamConverter* converterOf(const CAudioParam* param) {
    const CAudioParamInfo& info = param->info;
    return info.valid && !info.converters.isEmpty() ? info.converters[0] : nullptr;
}

} // namespace

CAudioWrapper::CGlobalParam::CGlobalParam() : m_dataBridge(this) {}

// Detaching here, while the members still exist, keeps a late notification from using destroyed
// strings or locks.
CAudioWrapper::CGlobalParam::~CGlobalParam() {
    m_dataBridge.detach();
    CBridge::detach();
}

void CAudioWrapper::CGlobalParam::bind(CAudioParamCollector* collector, const CString& parameterName,
                                       CApplicationData* store, const CString& itemName) {
    m_store = store;
    m_itemName = itemName;
    m_param = collector->getParam(parameterName);
    {
        CCriticalSectionLock guard(m_param->lock);
        if (const CAudioParamConverter* converter = converterOf(m_param)) {
            const CAudioParamStorage& values = m_param->values;
            // Without a template value the default is the text for 0.0; without a converter
            // m_defaultText stays as it was.
            const double value = values.templateElementCount() > 0 ? values.templateValues()[0] : 0.0;
            m_defaultText = converter->formatText(m_param->info, 0, value, values.data(), 0);
        }
    }
    attach(collector, int64_t(reinterpret_cast<intptr_t>(m_param)));
    applyStoredText();
    m_dataBridge.attachItem(m_store, m_itemName);
}

void CAudioWrapper::CGlobalParam::applyStoredText() {
    CString text;
    CApplicationData::getStringValue(m_store, text, m_itemName, m_defaultText);
    applyText(text);
}

void CAudioWrapper::CGlobalParam::applyText(const CString& text) {
    CAudioParamChange change;
    double values[1];
    {
        CCriticalSectionLock guard(m_param->lock);
        const CAudioParamConverter* converter = converterOf(m_param);
        if (!converter) return;
        bool ok = false;
        values[0] = converter->parseText(m_param->info, 0, text, &ok);
        const CAudioParamFormat& format = m_param->values.format();
        // Only a real format with one value per element fits the one-value array; otherwise, or
        // when the text doesn't parse, the parameter stays unchanged.
        if (!ok || format.dataType != CAudioParamFormat::kReal || format.elementSize != 1) return;
        change.format = format;
    }
    change.group = 0;
    change.firstElement = 0;
    change.elementCount = 1;
    change.resize = true;
    change.origin = this;
    change.values = values;
    CAudioParamLockScope scope(nullptr, m_param->collector ? &m_param->collector->controlLock : nullptr,
                               false);
    m_param->applyChange(change, &scope, CAudioParamChangeContext());
    scope.release();
}

void CAudioWrapper::CGlobalParam::onBridgeNotify(const CBridgeNotification* notification) {
    // The cast selects the CObject base, whose address may differ from that of the other bases.
    if (notification->source == static_cast<CObject*>(this)) return;
    CString text;
    {
        CCriticalSectionLock guard(m_param->lock);
        const CAudioParamConverter* converter = converterOf(m_param);
        const CAudioParamStorage& values = m_param->values;
        if (!converter || !values.isDefined() || values.groupCount() < 1 || values.elementCount(0) < 1)
            return;
        text = converter->formatText(m_param->info, 0, values.row(0)[0], values.data(), 0);
    }
    {
        CCriticalSectionLock guard(m_pendingLock);
        m_pendingText = text;
        // Changes merge: if texts A and B are noted before a write, the first write stores B and
        // lowers the flag, and the second finds nothing to do.
        m_hasPendingText = true;
    }
    // The item is written once the change has left its locks (the control lock included), so that
    // the other instances, which apply the item under their own control locks, are never reached
    // while this instance's is held.
    const auto* broadcast = static_cast<const CAudioParamBroadcast*>(notification);
    if (broadcast->scope)
        broadcast->scope->defer(this, 0, 0.0, true);
    else
        writePendingText();
}

void CAudioWrapper::CGlobalParam::automateParam(int32_t, double) {
    writePendingText();
}

void CAudioWrapper::CGlobalParam::writePendingText() {
    CString text;
    {
        // Text and flag are taken together, and the lock is left before the store runs other
        // objects' handlers.
        CCriticalSectionLock guard(m_pendingLock);
        if (!m_hasPendingText) return;
        text = m_pendingText;
        m_hasPendingText = false;
    }
    CMemoryWriteBuffer buffer;
    if (CErrorList* error = buffer.writeString(text)) {
        CErrorList::logAndDelete(error);
        return;
    }
    CMemoryBlock data;
    buffer.getData(data, true);
    m_store->writeData(m_itemName, data, this, CApplicationData::kTypeString);
}

void CAudioWrapper::CGlobalParam::CDataBridge::onBridgeNotify(const CBridgeNotification* notification) {
    if (notification->source == static_cast<CObject*>(owner())) return;
    // The item is read afresh from the store, so the notification's content isn't needed.
    owner()->applyStoredText();
}

} // namespace tml
