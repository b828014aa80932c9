#pragma once
// The cached state of one application data item: its type (a four-character code) and the data last
// read or written, and where it came from.
#include "Core/CMemoryBlock.h"

#include <cstdint>

namespace tml {

struct CAppDataItem {
    uint32_t type = 0;
    CMemoryBlock data;
    // The data is that of the item's file in the user's folder (read from it or written to it).
    bool fromUserFile = false;
};

} // namespace tml
