#include "Core/COutputStream.h"

#include "Core/CInputStream.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/COutputZipStream.h"
#include "Core/Utf.h"

#include <bit>

namespace tml {

namespace {

constexpr int kStagingSize = 128;

// Encodes the text's units up to its first zero unit as UTF-8, staged in 128 bytes that go to flush
// in runs. A high and a low surrogate make one 4-byte sequence; a lone surrogate becomes U+FFFD.
// With the terminator flag the zero unit is encoded too. Returns flush's first error.
template <class Flush>
[[nodiscard]] CErrorList* encodeText(const CString& text, bool withTerminator, Flush&& flush) {
    uint8_t stage[kStagingSize];
    int used = 0;
    for (int i = 0;; ++i) {
        const unsigned u = text.unitAt(i); // the unit after the last one is always zero
        if (u < 0x80) {
            if (u == 0 && !withTerminator) break;
            if (used == kStagingSize) {
                if (CErrorList* error = flush(stage, used)) return error;
                used = 0;
            }
            stage[used++] = uint8_t(u);
            if (u == 0) break;
            continue;
        }
        if (kStagingSize - used < 4) {
            if (CErrorList* error = flush(stage, used)) return error;
            used = 0;
        }
        unsigned codePoint;
        i += decodeUTF16(u, text.unitAt(i + 1), codePoint) - 1;
        used += encodeUTF8(codePoint, stage + used);
    }
    if (used > 0) return flush(stage, used);
    return nullptr;
}

} // namespace

CErrorList* COutputStream::writeInt(int32_t value) {
    const uint32_t v = uint32_t(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    TML_CHECK(write(b, 4));
    return nullptr;
}

CErrorList* COutputStream::writeDouble(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(bits >> (8 * i));
    TML_CHECK(write(b, 8));
    return nullptr;
}

CErrorList* COutputStream::writeString(const CString& text) {
    CMemoryWriteBuffer encoded;
    TML_CHECK(encodeText(text, false, [&](const uint8_t* bytes, int n) { return encoded.write(bytes, n); }));
    // A longer string could be written but never read back.
    if (encoded.size() > CInputStream::kMaxStringBytes)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_COutputStream_writeString_StringDataTooLong String length %1 too long in "
                         "writeString().",
                         CString::fromInt(encoded.size()));
    TML_CHECK(writeInt(encoded.size()));
    TML_CHECK(encoded.writeTo(*this));
    return nullptr;
}

CErrorList* COutputStream::writeText(const CString& text, bool withTerminator) {
    TML_CHECK(
        encodeText(text, withTerminator, [this](const uint8_t* bytes, int n) { return write(bytes, n); }));
    return nullptr;
}

CErrorList* COutputStream::writeMemoryBlock(const CMemoryBlock& block) {
    TML_CHECK(writeInt(block.size()));
    if (block.size() > 0) TML_CHECK(write(block.data(), block.size()));
    return nullptr;
}

CErrorList* COutputStream::writeCompressedData(const CMemoryBlock& block, uint32_t identifier) {
    if (block.size() > CInputStream::kMaxDataBytes)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_COutputStream_writeCompressedData_TooLarge Data size %1 too large for a "
                         "compressed data block.",
                         CString::fromInt(block.size()));
    TML_CHECK(writeInt(int32_t(identifier)));
    CMemoryWriteBuffer header;
    TML_CHECK(header.writeInt(block.size()));
    TML_CHECK(header.writeTo(*this));
    TML_CHECK(writeInt(int32_t(header.computeAdler32())));

    COutputZipStream zip;
    TML_CHECK(zip.open(*this, -1));
    TML_CHECK(zip.write(block.data(), block.size()));
    TML_CHECK(zip.close());
    return nullptr;
}

} // namespace tml
