#pragma once
// What a bridge base hands its bridges: the object behind the change (or null) and the changed
// key. A notifier with more to say passes a larger record whose first two fields are these.
#include <cstdint>

namespace tml {

class CObject;

struct CBridgeNotification {
    CObject* source = nullptr;
    int64_t key = 0;
};

} // namespace tml
