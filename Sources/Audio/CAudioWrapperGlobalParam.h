#pragma once
// A global parameter of the plug-in core: an audio parameter tied both ways to one 'dstr' item of a
// per-user data store (CGlobalData or CLocalData). Every instance in the process shares it, and
// the stored item keeps it when the host quits.
//
// A change of the parameter (heard through the collector's bridge base) is formatted with the
// parameter's first converter under the parameter's lock; the item is written, and the other
// instances notified, after that lock has been left, and after the change's control lock too: the
// write is deferred on the change's lock scope like a host notice (the object is the notice's
// receiver), so no thread ever holds the control locks of two instances. The store's write runs the data
// bridges of the other instances, which parse the item and apply it (origin their own global parameter, so
// that they write nothing back). Each instance ignores its own write.
#include "Audio/CAudioWrapper.h"
#include "Core/CApplicationDataBridge.h"
#include "Core/CBridge.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Platform/CCriticalSection.h"

namespace tml {

class CApplicationData;
class CAudioParam;
class CAudioParamCollector;

class CAudioWrapper::CGlobalParam : public CObject, public CBridge, private CAudioExtParamHostBridge {
public:
    TML_POOL_OBJECT

    // Hears writes of the item by other instances.
    class CDataBridge : public CApplicationDataBridge<CGlobalParam> {
    public:
        using CApplicationDataBridge::CApplicationDataBridge;
        ~CDataBridge() override { detach(); }
        void onBridgeNotify(const CBridgeNotification* notification) override;
    };

    CGlobalParam();
    // Detaches both bridges.
    ~CGlobalParam() override;

    // Binds the parameter of that name to the store's item: the default text from the parameter's
    // template value, the item (or the default) applied, then both bridges attached.
    void bind(CAudioParamCollector* collector, const CString& parameterName, CApplicationData* store,
              const CString& itemName);

    // A change of the parameter: writes the item (not for the object's own changes).
    void onBridgeNotify(const CBridgeNotification* notification) override;

    CAudioParam* param() const { return m_param; }
    CApplicationData* store() const { return m_store; }
    const CString& itemName() const { return m_itemName; }
    const CString& defaultText() const { return m_defaultText; }

private:
    // The deferred write: the text formatted last goes into the item.
    void automateParam(int32_t hostIndex, double normValue) override;
    void writePendingText();
    // Parses the item's text (the default text when the item is absent) and applies it, queued.
    void applyStoredText();
    // Parses text with the first converter and applies it to element 0 of group 0; under the lock.
    void applyText(const CString& text);

    CDataBridge m_dataBridge;
    CAudioParam* m_param = nullptr;
    CApplicationData* m_store = nullptr;
    CString m_itemName;
    CString m_defaultText;
    // The text formatted by the last change and not yet written.
    CCriticalSection m_pendingLock;
    CString m_pendingText;
    bool m_hasPendingText = false;
};

} // namespace tml
