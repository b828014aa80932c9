/*
 * Feeds CPicture an image it generates itself: a white band whose opacity rises to the middle row
 * and falls again. init builds the image set, and area updates redraw its layer when the height
 * has changed enough.
 */
#include "UI/Controls/CGradient.h"

#include "Core/CMemoryBlock.h"
#include "Other/CImageSet.h"

#include <algorithm>
#include <cstdlib>

namespace tml {

CGradient::~CGradient() {
    // This object owns the set; imageSet merely points to it.
    delete gradientImageSet;
}

CErrorList* CGradient::init() {
    TML_CHECK_OWNER(CPicture::init(), fullName());
    gradientRows = 0;
    delete gradientImageSet;
    gradientImageSet = new CImageSet();
    gradientLayer = gradientImageSet->addImage(0)->addLayer();
    imageSet = gradientImageSet;
    requestRedraw();
    return nullptr;
}

// Ignores the attribute, so the generated set stays in place.
CErrorList* CGradient::attrImageSet(CAttrValue*) {
    return nullptr;
}

void CGradient::fillBand(uint8_t* pixels, int32_t rows) {
    if (!pixels || rows < 1) return;
    const int32_t half = (rows + 1) / 2;
    // Four rows get alpha 0, 127, 255 and 127. Rounding the step down keeps the level within 32
    // bits.
    const uint32_t step = 0xFFFFFFFFu / uint32_t(half);
    uint32_t level = 0;
    for (int32_t row = 0; row < rows; ++row) {
        const uint8_t alpha = uint8_t(level >> 24);
        uint8_t* pixel = pixels + int64_t(row) * kBandWidth * 4;
        for (int32_t x = 0; x < kBandWidth; ++x, pixel += 4) {
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = alpha;
        }
        level = row < half ? level + step : level - step;
    }
}

CErrorList* CGradient::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CPicture::handleViewAreaUpdate(total, clip), fullName());
    if (!gradientLayer) return nullptr;
    // A height that rounds below one row (also a negative one) makes no band.
    const double height = std::clamp(roundHalfAway(total.height), 0.0, double(kMaxRows));
    const int32_t rows = height >= 0.0 ? int32_t(height) : 0; // NaN: no rows
    // Compared with the last height accepted, so single-row changes add up until they reach two.
    if (std::abs(rows - gradientRows) < 2) return nullptr;
    gradientRows = rows;
    if (rows < 1) {
        gradientLayer->clear();
        return nullptr;
    }
    CMemoryBlock pixels;
    pixels.setSize(rows * kBandWidth * 4);
    fillBand(pixels.data(), rows);
    gradientLayer->encodePixels(1.0, 0, pixels.data(), kBandWidth, rows, 32, 0, 0, 0, 0, double(kBandWidth),
                                2, false);
    return nullptr;
}

} // namespace tml
