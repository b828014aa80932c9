#pragma once
// An owned bridge meant for an application data store: attached to one data item by its name, it
// is notified whenever that item is written. Concrete subclasses implement onBridgeNotify and call
// detach() in their destructors.
#include "Core/CApplicationData.h"
#include "Core/COwnedBridge.h"

namespace tml {

template <typename T> class CApplicationDataBridge : public COwnedBridge<T> {
public:
    using COwnedBridge<T>::COwnedBridge;

    // Attaches the bridge to the item of that name in the store; a null store detaches it. The
    // name is only read during the call.
    void attachItem(CApplicationData* store, const CString& name) {
        this->attach(store, CApplicationData::itemKeySource(name));
    }
};

} // namespace tml
