#pragma once
#include <cstdint>

namespace tml {

// What a list source recorded about one item of one of its lists while it listed the items; an
// item without a record has these defaults.
struct CDynListItemInfo {
    // Shown, but cannot be chosen.
    bool isUnavailable = false;
    // The number the item stands for (a value list puts the item's value here); -1 for none.
    int32_t number = -1;
};

} // namespace tml
