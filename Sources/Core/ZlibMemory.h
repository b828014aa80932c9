#pragma once
// What both zip streams hand to zlib and take from it: the work memory comes from the pool
// allocator, and zlib's own message text goes into their errors.
#include "Core/CPoolAllocator.h"
#include "Core/CString.h"

#include <cstring>

#include <zlib.h>

namespace tml {

// The product is taken in 64 bits.
inline voidpf zlibAlloc(voidpf, uInt items, uInt size) {
    return CPoolAllocator::allocate(size_t(items) * size);
}
inline void zlibFree(voidpf, voidpf address) {
    CPoolAllocator::free(address);
}

// Empties zlib for a new stream whose memory comes from the pool.
inline void resetZlibStream(z_stream& zlib) {
    std::memset(&zlib, 0, sizeof zlib);
    zlib.zalloc = zlibAlloc;
    zlib.zfree = zlibFree;
    zlib.opaque = nullptr;
}

// zlib's message text of its last failure; empty when it gave none.
inline CString zlibMessage(const z_stream& zlib) {
    return CString(zlib.msg ? zlib.msg : "");
}

} // namespace tml
