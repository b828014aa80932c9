#pragma once
// The sending end of an event bridge: it takes argument lists on any thread and hands each, once,
// to its handler (a CObjectEventBridgeHandler) on the thread that created the bridge.
#include "Core/CAttrMap.h"
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"

namespace tml {

class CObjectEventBridge : public CCheckedObject {
public:
    ~CObjectEventBridge() override = default;

    // Queues a copy of the arguments for the bridge's thread. Any thread.
    [[nodiscard]] virtual CErrorList* post(CAttrMap& arguments) = 0;
};

} // namespace tml
