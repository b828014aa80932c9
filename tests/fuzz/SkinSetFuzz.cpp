// libFuzzer target: arbitrary bytes read as one of the skin's data sets, chosen by the first byte:
// an image set, a font, a palette or a brush set, each referenced in place as the embedded skin is.
// No input may crash, hang or allocate beyond what its bytes can hold; what is read must answer as
// its users ask (every palette name and group position gives a colour) and write out into a stream
// that reads back to the same numbers, ranges, names and counts.
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Other/CBrushSet.h"
#include "Other/CFont.h"
#include "Other/CPalette.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

using namespace tml;

namespace {

void require(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "SkinSetFuzz.cpp:%d: expectation broken\n", line);
    std::abort();
}

// Reads the set from the bytes; false (the error dropped) when they are refused.
bool readFrom(CDataSet& set, const uint8_t* data, int size) {
    CMemoryReader in(data, size);
    CErrorList* error = set.read(in);
    delete error;
    return error == nullptr;
}

// Writes the set and reads the result into again, which must succeed.
void writeAndReadBack(const CDataSet& set, CDataSet& again, CMemoryBlock& bytes) {
    CMemoryWriteBuffer out;
    require(set.write(out) == nullptr, __LINE__);
    out.getData(bytes, true);
    require(readFrom(again, bytes.data(), bytes.size()), __LINE__);
}

void checkImageSets(const CImageSet& set, const CImageSet& again) {
    require(set.images().count() <= CImageSet::kMaxImageNumber + 1, __LINE__);
    require(set.ranges().count() == again.ranges().count(), __LINE__);
    for (int n = 0; n < set.images().count(); ++n) {
        require((set.image(n) == nullptr) == (again.image(n) == nullptr), __LINE__);
        if (set.image(n))
            require(set.image(n)->layers().count() == again.image(n)->layers().count(), __LINE__);
    }
}

void fuzzPalette(const uint8_t* data, int size) {
    CPalette palette;
    readFrom(palette, data, size);
    for (auto it = palette.colors().begin(); it; ++it)
        require(palette.findColor(it->key(), 0.0) != nullptr, __LINE__);
    for (auto it = palette.groups().begin(); it; ++it)
        for (double position : {0.0, 0.5, 1.0, -1.0, 1e300, std::nan("")})
            require(palette.findColor(it->key(), position) != nullptr, __LINE__);
    require(palette.findColor(CString("NoSuchColour"), 0.0) == &palette.defaultColor(), __LINE__);
    CPalette again;
    CMemoryBlock bytes;
    writeAndReadBack(palette, again, bytes);
    require(again.colors().count() == palette.colors().count(), __LINE__);
    require(again.groups().count() == palette.groups().count(), __LINE__);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const uint8_t selector = data[0] % 4;
    const uint8_t* body = data + 1;
    const int bodySize = int(size - 1);
    CMemoryBlock bytes;
    switch (selector) {
    case 0: {
        CImageSet set;
        readFrom(set, body, bodySize);
        CImageSet again;
        writeAndReadBack(set, again, bytes);
        checkImageSets(set, again);
        break;
    }
    case 1: {
        CFont font;
        readFrom(font, body, bodySize);
        CFont again;
        writeAndReadBack(font, again, bytes);
        checkImageSets(font, again);
        require(again.lineHeight == font.lineHeight && again.descent == font.descent, __LINE__);
        break;
    }
    case 2:
        fuzzPalette(body, bodySize);
        break;
    default: {
        CBrushSet set;
        readFrom(set, body, bodySize);
        CBrushSet again;
        writeAndReadBack(set, again, bytes);
        require(again.brushes().count() == set.brushes().count(), __LINE__);
        break;
    }
    }
    return 0;
}
