#pragma once
// The bridge of a shared attribute to its data item: notified on the writer's thread whenever the
// item is written, it posts "update" to its owner through the owner's event bridge, so that the
// owner re-reads the item later on that bridge's thread.
#include "Core/CApplicationDataBridge.h"

namespace tml {

class CSharedAttribute;

class CSharedAttributeBridge : public CApplicationDataBridge<CSharedAttribute> {
public:
    using CApplicationDataBridge<CSharedAttribute>::CApplicationDataBridge;
    ~CSharedAttributeBridge() override;

    // Ignores the notification and posts "update" (sender: the owner's full name, no arguments).
    void onBridgeNotify(const CBridgeNotification* notification) override;
};

} // namespace tml
