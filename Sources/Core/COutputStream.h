#pragma once
// The sink of bytes that every writer of the system's encodings works on (see CInputStream).
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryBlock.h"

#include <cstdint>

namespace tml {

class COutputStream : public CCheckedObject {
public:
    [[nodiscard]] virtual CErrorList* write(const void* bytes, int count) = 0;

    [[nodiscard]] CErrorList* writeInt(int32_t value);
    [[nodiscard]] CErrorList* writeDouble(double value);
    // A 32-bit byte count and the UTF-8 bytes; a string longer than readString accepts is refused.
    [[nodiscard]] CErrorList* writeString(const CString& text);
    // The text as UTF-8 with no length before it, and a single 0 byte after it when asked.
    [[nodiscard]] CErrorList* writeText(const CString& text, bool withTerminator);
    // A 32-bit byte count and the block's bytes.
    [[nodiscard]] CErrorList* writeMemoryBlock(const CMemoryBlock& block);
    // Writes one compressed data block of the block's bytes under a four-character identifier; a
    // block larger than readCompressedData accepts is refused.
    [[nodiscard]] CErrorList* writeCompressedData(const CMemoryBlock& block, uint32_t identifier);
};

} // namespace tml
