#include "Core/CInputStream.h"

#include "Core/CInputZipStream.h"
#include "Core/CMemoryReader.h"
#include "Core/LittleEndian.h"
#include "Core/Utf.h"

#include <bit>
#include <zlib.h>

namespace tml {

CErrorList* CInputStream::readStreamed(void* buffer, int* count) {
    TML_CHECK(read(buffer, *count));
    return nullptr;
}

CErrorList* CInputStream::readInt(int32_t& out) {
    uint8_t b[4];
    TML_CHECK(read(b, 4));
    out = int32_t(loadU32LE(b));
    return nullptr;
}

CErrorList* CInputStream::readDouble(double& out) {
    uint8_t b[8];
    TML_CHECK(read(b, 8));
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    out = std::bit_cast<double>(bits);
    return nullptr;
}

CErrorList* CInputStream::readString(CString& out) {
    out.setLength(0, false);
    int32_t n;
    TML_CHECK(readInt(n));
    if (n > kMaxStringBytes)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CInputStream_readString_StringDataTooLong String length %1 too long in "
                         "readString().",
                         CString::fromInt(n));
    if (n <= 0) return nullptr;

    uint8_t small[32];
    uint8_t* bytes =
        n <= int(sizeof small) ? small : static_cast<uint8_t*>(CPoolAllocator::allocate(size_t(n)));
    if (CErrorList* error = read(bytes, n)) {
        if (bytes != small) CPoolAllocator::free(bytes);
        return TML_PASS(error, CString::empty());
    }

    // Sized once from a counting pass, so that long texts are not grown unit by unit.
    int count = 0;
    unsigned widest = 0;
    decodeUTF8Text(bytes, size_t(n), [&](unsigned unit) {
        ++count;
        if (unit > widest) widest = unit;
    });
    if (widest > 0xFF && !out.isWide()) out.makeWide();
    out.setLength(count, false);
    int index = 0;
    decodeUTF8Text(bytes, size_t(n), [&](unsigned unit) { out.setUnitAt(index++, unit); });

    if (bytes != small) CPoolAllocator::free(bytes);
    return nullptr;
}

CErrorList* CInputStream::readMemoryBlock(CMemoryBlock& out) {
    int32_t n;
    TML_CHECK(readInt(n));
    out.clear();
    if (n < 0 || n > kMaxDataBytes)
        return TML_ERROR(CString::empty(), "@tmlstr_CInputStream_readMemoryBlock_Size Invalid block size %1.",
                         CString::fromInt(n));
    out.setSize(n);
    if (n > 0) TML_CHECK(read(out.data(), n));
    return nullptr;
}

CErrorList* CInputStream::skipMemoryBlock() {
    int32_t n;
    TML_CHECK(readInt(n));
    if (n < 0)
        return TML_ERROR(CString::empty(), "@tmlstr_CInputStream_skipMemoryBlock_Size Invalid block size %1.",
                         CString::fromInt(n));
    TML_CHECK(consume(n));
    return nullptr;
}

CErrorList* CInputStream::readCompressedData(CMemoryBlock& out, uint32_t identifier) {
    int32_t read4cc;
    TML_CHECK(readInt(read4cc));
    if (uint32_t(read4cc) != identifier)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading "
            "compressed data (expected %1, read %2).",
            CString::fromInt(int32_t(identifier)), CString::fromInt(read4cc));

    uint8_t header[4];
    TML_CHECK(read(header, 4));
    int32_t stored;
    TML_CHECK(readInt(stored));
    const uint32_t computed = uint32_t(adler32(adler32(0, nullptr, 0), header, 4));
    if (uint32_t(stored) != computed)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading "
            "compressed data (expected %1, read %2).",
            CString::fromInt(stored), CString::fromInt(int32_t(computed)));

    CMemoryReader headerReader(header, 4);
    int32_t n;
    TML_CHECK(headerReader.readInt(n));
    // The size comes from outside: nothing is allocated for a size that no writer produces.
    if (n < 0 || n > kMaxDataBytes)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CInputStream_readCompressedData_InvalidSize Invalid data size %1 encountered "
            "when reading compressed data.",
            CString::fromInt(n));
    // Damaged data never reaches the caller: the block is emptied when anything fails.
    if (CErrorList* error = inflateInto(out, n)) {
        out.clear();
        return TML_PASS(error, CString::empty());
    }
    return nullptr;
}

CErrorList* CInputStream::inflateInto(CMemoryBlock& out, int32_t n) {
    // The stated size is only a claim: the block starts small and doubles each time inflated bytes
    // have filled it, so it never holds much more than twice what the data really inflates to.
    // Growth stops at n, which leaves the block exactly n bytes long.
    out.setSize(n < kFirstInflateStep ? n : kFirstInflateStep);
    CInputZipStream zip;
    TML_CHECK(zip.open(*this));
    for (int filled = 0;;) {
        TML_CHECK(zip.read(out.data() + filled, out.size() - filled));
        filled = out.size();
        if (filled == n) break;
        out.resize(n - filled < filled ? n : 2 * filled);
    }
    // The zlib stream must end right after the n bytes; reaching its end also checks its checksum.
    bool atEnd;
    TML_CHECK(zip.readEnd(atEnd));
    if (!atEnd)
        return TML_ERROR(
            CString::empty(),
            "@tmlstr_CInputStream_readCompressedData_Corrupt Compressed data is damaged (it holds more "
            "than %1 bytes).",
            CString::fromInt(n));
    TML_CHECK(zip.close());
    return nullptr;
}

} // namespace tml
