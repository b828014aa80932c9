#pragma once
// The gradient overlay (class tag "ui:overlay-gradient"): a picture whose image it makes itself, a
// band 32 pixels wide and as tall as the view that fades in from the top and out toward the
// bottom. The image set it makes is its own and stays its image set: "image-set" has no effect on
// it.
#include "UI/Controls/CPicture.h"

#include <cstdint>

namespace tml {

class CImageLayer;
class CImageSet;

class CGradient : public CPicture {
    TML_OBJECT_CLASS(CGradient)

public:
    CGradient() = default;
    // Deletes the gradient's own image set (with its image and layer) when there is one.
    ~CGradient() override;

    // The picture's init; then the gradient's own image set with one empty layer becomes the view's
    // image set.
    [[nodiscard]] CErrorList* init() override;
    // The picture's hand-over (the image aligned as it was), then the band made again when the
    // view's height in whole pixels (0 to kMaxRows) moved by 2 or more from the band's.
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;

    // Fills rows x 32 white pixels (blue, green, red, alpha). Alpha climbs in a straight line from
    // 0 at the top to 255 at row ceil(rows / 2), then drops again; rows below 1 fill nothing. The
    // pixels hold rows x 32 x 4 bytes.
    static void fillBand(uint8_t* pixels, int32_t rows);

    // The band's width in pixels and its most rows.
    static constexpr int32_t kBandWidth = 32;
    static constexpr int32_t kMaxRows = 512;

    // Keeps the gradient's own image set: does nothing and succeeds.
    [[nodiscard]] CErrorList* attrImageSet(CAttrValue* value) override;

    // The single layer of the band's image; owned through the image set.
    CImageLayer* gradientLayer = nullptr;
    // The gradient's own image set: one image with that layer. Owned.
    CImageSet* gradientImageSet = nullptr;
    // The height in pixels of the band made last (at most 512); 0 before the first.
    int32_t gradientRows = 0;
};

} // namespace tml
