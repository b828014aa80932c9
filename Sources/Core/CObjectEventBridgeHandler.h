#pragma once
// Where an event bridge delivers: the bridge calls this object on the bridge's thread with each
// posted argument list. A list names the object to run the event in "listener" (full name) and
// "listener-id", and the event itself in "listener-proc".
#include "Core/CObject.h"

namespace tml {

class CObjectEventBridgeHandler : public CObject {
public:
    [[nodiscard]] virtual CErrorList* handleBridgedEvent(CAttrMap& arguments) = 0;
};

} // namespace tml
