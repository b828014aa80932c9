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
