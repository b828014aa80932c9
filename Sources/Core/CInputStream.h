#pragma once
// The source of bytes that every reader of the system's encodings works on: integers are 4 bytes
// least significant first, reals the 8 bytes of an IEEE-754 double least significant first,
// strings a 32-bit byte count followed by UTF-8.
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryBlock.h"

#include <cstdint>

namespace tml {

class CInputStream : public CCheckedObject {
public:
    // The longest string byte count that readString accepts.
    static constexpr int kMaxStringBytes = 61440;
    // The largest data size that readCompressedData and readMemoryBlock accept; larger sizes in
    // stored data are refused before anything is allocated.
    static constexpr int kMaxDataBytes = 64 << 20;

    // Where the next byte lies, for a stream held wholly in memory; null for other streams.
    virtual const uint8_t* getDataPointer() { return nullptr; }
    // Skips count bytes; fails when fewer are left.
    [[nodiscard]] virtual CErrorList* consume(int count) = 0;
    // Reads exactly count bytes or fails.
    [[nodiscard]] virtual CErrorList* read(void* buffer, int count) = 0;
    // Reads up to *count bytes and stores the number read; the end is not an error.
    [[nodiscard]] virtual CErrorList* readStreamed(void* buffer, int* count);

    [[nodiscard]] CErrorList* readInt(int32_t& out);
    [[nodiscard]] CErrorList* readDouble(double& out);
    // A 32-bit byte count and that many bytes of UTF-8. Code points above U+FFFF become surrogate
    // pairs, encoded surrogates and values beyond U+10FFFF become U+FFFD.
    [[nodiscard]] CErrorList* readString(CString& out);
    // A 32-bit byte count and that many bytes.
    [[nodiscard]] CErrorList* readMemoryBlock(CMemoryBlock& out);
    // Passes over what readMemoryBlock reads: the 32-bit byte count (refused when negative), then
    // that many bytes.
    [[nodiscard]] CErrorList* skipMemoryBlock();
    // Reads one compressed data block with the expected four-character identifier. The zlib stream
    // must hold exactly the stated number of bytes and pass its own checks. The stream's position
    // is undefined afterwards: a block is the last thing read from its stream.
    [[nodiscard]] CErrorList* readCompressedData(CMemoryBlock& out, uint32_t identifier);

private:
    // The size of the block that readCompressedData starts inflating into, before the data shows
    // that it needs more.
    static constexpr int kFirstInflateStep = 4096;

    // Inflates the zlib stream that follows a block header into out, which ends up n bytes long.
    [[nodiscard]] CErrorList* inflateInto(CMemoryBlock& out, int32_t n);
};

} // namespace tml
