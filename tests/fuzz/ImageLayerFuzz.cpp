// libFuzzer target: arbitrary bytes read as an image (its layers referenced in place), every layer
// of an accepted image drawn into a 128 x 128 bitmap at full and partial opacity, at places and
// clips that cut it on every side. Reading must refuse whatever drawing could not trust: no input
// may crash, hang or touch memory outside the data and the bitmap.
//
// The same bytes are also taken as 32-bit pixels for the encoder: what it makes must read back as
// the same bytes and geometry and draw like any read layer.
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Other/CColor.h"
#include "Other/CImage.h"
#include "UI/CLinearBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tml;

namespace {

void require(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "ImageLayerFuzz.cpp:%d: expectation broken\n", line);
    std::abort();
}

struct Canvas {
    CLinearBitmap bitmap;
    CColor color;

    Canvas() {
        require(bitmap.resize(128, 128) == nullptr, __LINE__);
        uint8_t ramp[CColor::kRampBytes];
        for (int i = 0; i < CColor::kRampBytes; ++i) ramp[i] = uint8_t(i * 7);
        color.assignRamp(ramp);
    }

    void draw(const CImageLayer& layer) {
        const CIntRect clips[] = {{0, 0, 128, 128}, {10, 20, 30, 40}, {127, 127, 1, 1}};
        const int32_t places[][2] = {{0, 0}, {15, 25}, {-3, 100}, {120, -2}};
        for (const CIntRect& clip : clips)
            for (const auto& place : places) {
                bitmap.drawImageLayer(layer, place[0], place[1], clip, color, 1.0, false);
                bitmap.drawImageLayer(layer, place[0], place[1], clip, color, 0.37, false);
            }
    }
};

Canvas& canvas() {
    static Canvas c;
    return c;
}

void fuzzImage(const uint8_t* data, int size) {
    CImage image;
    CMemoryReader in(data, size);
    if (CErrorList* error = image.read(in)) {
        require(image.layers().count() == 0, __LINE__);
        delete error;
        return;
    }
    for (const CImageLayer* layer : image.layers()) {
        require(layer->encodedData() == nullptr || layer->isInPlace(), __LINE__);
        require(layer->rampPosition() >= 0 && layer->rampPosition() <= 255, __LINE__);
        canvas().draw(*layer);
    }
}

// Input: width (1 byte, 1 to 64), output bytes per pixel (1 byte, 1, 2 or 4), then pixels.
void fuzzEncoder(const uint8_t* data, int size) {
    if (size < 2) return;
    const int32_t width = 1 + data[0] % 64;
    const int32_t outputBytes = (data[1] % 3 == 0) ? 1 : (data[1] % 3 == 1) ? 2 : 4;
    const int32_t height = (size - 2) / (4 * width);
    if (height < 1) return;
    CImageLayer source;
    source.encodePixels(1.0, 1, data + 2, width, height, 32, -1, 2, 3, 0, 1.5, outputBytes, true);
    CMemoryWriteBuffer out;
    require(source.write(out) == nullptr, __LINE__);
    CMemoryBlock written;
    out.getData(written, true);
    CImageLayer back;
    CMemoryReader in(written.data(), written.size());
    require(back.read(in) == nullptr, __LINE__);
    const CImageLayerVariant& v = source.variants().find(1.0)->value();
    require(back.encodedSize() == v.data.size(), __LINE__);
    require(std::memcmp(back.encodedData(), v.data.data(), size_t(v.data.size())) == 0, __LINE__);
    require(back.dataWidth() == width && back.dataHeight() == height, __LINE__);
    canvas().draw(back);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    fuzzImage(data, int(size));
    fuzzEncoder(data, int(size));
    return 0;
}
