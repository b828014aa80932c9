// libFuzzer target: arbitrary bytes read as a compressed data block and as a sequence of stream
// strings. Neither may crash, hang or read out of bounds, and whatever reads successfully must
// write back and read again to the same value.
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tml;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool sameUnits(const CString& a, const CString& b) {
    if (a.length() != b.length()) return false;
    for (int i = 0; i < a.length(); ++i)
        if (a.unitAt(i) != b.unitAt(i)) return false;
    return true;
}

void fuzzBlock(const uint8_t* data, int size) {
    // The identifier is taken from the input itself so that the search gets past the first check.
    uint32_t identifier = 0;
    for (int i = 0; i < 4 && i < size; ++i) identifier |= uint32_t(data[i]) << (8 * i);

    CMemoryReader in(data, size);
    CMemoryBlock block;
    CErrorList* error = in.readCompressedData(block, identifier);
    if (error) {
        delete error;
        return;
    }
    CMemoryWriteBuffer out;
    require(out.writeCompressedData(block, identifier) == nullptr);
    CMemoryBlock written;
    out.getData(written, true);
    CMemoryReader again(written.data(), written.size());
    CMemoryBlock back;
    require(again.readCompressedData(back, identifier) == nullptr);
    require(back == block);
}

void fuzzStrings(const uint8_t* data, int size) {
    CMemoryReader in(data, size);
    for (int i = 0; i < 1000; ++i) {
        CString text;
        if (i & 1) text.makeWide();
        if (CErrorList* error = in.readString(text)) {
            delete error;
            return;
        }
        CMemoryWriteBuffer out;
        require(out.writeString(text) == nullptr);
        CMemoryBlock written;
        out.getData(written, true);
        CMemoryReader again(written.data(), written.size());
        CString back;
        require(again.readString(back) == nullptr);
        require(sameUnits(back, text));
        int64_t position;
        require(in.getPosition(position) == nullptr);
        if (position >= size) return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    fuzzBlock(data, int(size));
    fuzzStrings(data, int(size));
    return 0;
}
