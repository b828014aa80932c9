#pragma once
// zlib's work memory comes from the pool allocator; both zip streams hand these to their z_stream.
#include "Core/CPoolAllocator.h"

#include <zlib.h>

namespace tml {

// The product is taken in 64 bits.
inline voidpf zlibAlloc(voidpf, uInt items, uInt size) {
    return CPoolAllocator::allocate(size_t(items) * size);
}
inline void zlibFree(voidpf, voidpf address) {
    CPoolAllocator::free(address);
}

} // namespace tml
