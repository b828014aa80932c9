#pragma once
// What a bridge base passes to its bridges: the object that caused the change (may be null) and
// the key that changed. A notifier may pass a longer record that begins with these two fields.
#include <cstdint>

namespace tml {

class CObject;

struct CBridgeNotification {
    CObject* source = nullptr;
    int64_t key = 0;
};

} // namespace tml
