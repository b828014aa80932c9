#pragma once
// The skin's 2.5-pixel brush at scale 1.0 for the drawing benchmarks: 16 x 16 sub-pixel phases of
// disc masks, written and read back from bytes (which must outlive the brush) so that the masks
// are loaded as the skin loads them. Errors are logged.
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Other/CBrush.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace benchbrush {

inline void makeSkinBrush(tml::CBrush& brush, std::vector<uint8_t>& bytes) {
    using namespace tml;
    CBrush source;
    constexpr double kSize = 2.5;
    constexpr int kBits = 4;
    const double radius = kSize / 2 + 0.5;
    const int extent = int(std::ceil(2 * radius)) + 1;
    source.setSize(kSize);
    source.setSubpixelBits(kBits);
    CBrushVariant& v = source.variant(1.0);
    v.extent = extent;
    v.radius = radius;
    v.data.setSize(extent * extent << (2 * kBits));
    uint8_t* out = v.data.data();
    for (int py = 0; py < 1 << kBits; ++py)
        for (int px = 0; px < 1 << kBits; ++px)
            for (int y = 0; y < extent; ++y)
                for (int x = 0; x < extent; ++x) {
                    const double d = std::hypot(x + 0.5 - radius - px / 16.0, y + 0.5 - radius - py / 16.0);
                    *out++ = uint8_t(std::lround(255 * std::fmin(1.0, std::fmax(0.0, kSize / 2 + 0.5 - d))));
                }
    CMemoryWriteBuffer buffer;
    if (CErrorList* error = source.write(buffer)) CErrorList::logAndDelete(error);
    CMemoryBlock block;
    buffer.getData(block, true);
    bytes.assign(block.data(), block.data() + block.size());
    CMemoryReader in(bytes.data(), int(bytes.size()));
    if (CErrorList* error = brush.read(in)) CErrorList::logAndDelete(error);
}

} // namespace benchbrush
