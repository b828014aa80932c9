#pragma once
// The receiving end of an event bridge: an object that the bridge calls, on its own thread, with
// each argument list posted to it. Posted lists carry "listener" (the full name of the object that
// is to run the event), "listener-id" (its listener id) and "listener-proc" (the event to run).
#include "Core/CObject.h"

namespace tml {

class CObjectEventBridgeHandler : public CObject {
public:
    [[nodiscard]] virtual CErrorList* handleBridgedEvent(CAttrMap& arguments) = 0;
};

} // namespace tml
