#include "SkinBrushes.h"

#include "SkinOutput.h"
#include "SkinXml.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace skin {

namespace {

// Samples per pixel side for the area coverage of a disc.
constexpr int kSamples = 16;

// The masks of a pen of diameter size x scale: for the phase (px, py) its centre lies at
// (radius + px / 2^bits, radius + py / 2^bits) from the mask's top-left corner, and each byte is
// the share of its pixel that the disc covers, 0..255.
void addVariant(tml::CBrush& brush, double scale) {
    const int bits = brush.subpixelBits();
    const int phases = 1 << bits;
    const double diameter = brush.size() * scale;
    const double radius = diameter / 2 + 0.5;
    const int extent = int(std::ceil(2 * radius)) + 1;
    tml::CBrushVariant& v = brush.variant(scale);
    v.extent = extent;
    v.radius = radius;
    v.data.setSize(extent * extent * phases * phases);
    uint8_t* out = v.data.data();
    const double r2 = diameter * diameter / 4;
    for (int py = 0; py < phases; ++py)
        for (int px = 0; px < phases; ++px) {
            const double cx = radius + double(px) / phases;
            const double cy = radius + double(py) / phases;
            for (int y = 0; y < extent; ++y)
                for (int x = 0; x < extent; ++x) {
                    int inside = 0;
                    for (int sy = 0; sy < kSamples; ++sy) {
                        const double dy = y + (sy + 0.5) / kSamples - cy;
                        for (int sx = 0; sx < kSamples; ++sx) {
                            const double dx = x + (sx + 0.5) / kSamples - cx;
                            if (dx * dx + dy * dy < r2) ++inside;
                        }
                    }
                    *out++ = uint8_t((inside * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
                }
        }
}

} // namespace

void buildBrushSet(const std::string& sourcePath, tml::CBrushSet& set) {
    std::ifstream in(sourcePath);
    if (!in) throw SkinError(sourcePath + ": cannot be read");
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const std::string where = sourcePath + ":" + std::to_string(lineNumber) + ": ";
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) continue;
        double size = 0;
        int bits = 0;
        std::string rest;
        if (keyword != "brush" || !(words >> size >> bits) || (words >> rest))
            throw SkinError(where + "expected \"brush SIZE SUBPIXEL-BITS\"");
        if (!(size >= 0 && size <= 16) || bits < 0 || bits > tml::CBrush::kMaxSubpixelBits)
            throw SkinError(where + "sizes are 0 to 16, sub-pixel bits 0 to " +
                            std::to_string(tml::CBrush::kMaxSubpixelBits));
        tml::CBrush* brush = set.addBrush();
        brush->setSize(size);
        brush->setSubpixelBits(bits);
        for (double scale : kScales) addVariant(*brush, scale);
    }
    if (set.brushes().count() == 0) throw SkinError(sourcePath + ": no brush");
}

} // namespace skin
