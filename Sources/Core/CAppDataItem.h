#pragma once
// The cached state of one application data item: its type (a four-character code) and the data last
// read or written.
#include "Core/CMemoryBlock.h"

#include <cstdint>

namespace tml {

struct CAppDataItem {
    uint32_t type = 0;
    CMemoryBlock data;
};

} // namespace tml
