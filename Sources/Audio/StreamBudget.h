#pragma once
// What a reader of stored parameter data may still expect: the bytes left in its positioned
// stream. Every count read from stored data is checked against it before the count makes the
// reader allocate or loop, so that damaged or hostile data cannot ask for more than it holds.
#include "Core/CErrorList.h"
#include "Core/CPosInputStream.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

// The bytes from the stream's position to its end (0 when the position lies beyond the end).
[[nodiscard]] inline CErrorList* bytesLeft(CPosInputStream& in, int64_t& left) {
    int64_t position = 0;
    int64_t size = 0;
    TML_CHECK(in.getPosition(position));
    TML_CHECK(in.getSize(size));
    left = size > position ? size - position : 0;
    return nullptr;
}

// Whether count units of unitBytes each fit into left bytes; a negative count never fits.
inline bool fitsInto(int64_t count, int64_t unitBytes, int64_t left) {
    return count >= 0 && count <= left / unitBytes;
}

// A byte count for a message.
inline CString bytesText(int64_t bytes) {
    return CString::fromInt64(bytes);
}

} // namespace tml
