#pragma once
// The light overlay (class tag "ui:overlay-global-light"): a picture placed relative to the whole
// window, its centre near the fractions "pos-x" and "pos-y" of the root view's width and height,
// so that every overlay of a window shows one common light.
#include "UI/Controls/CPicture.h"

namespace tml {

class CGlobalTexture : public CPicture {
    TML_OBJECT_CLASS(CGlobalTexture)

public:
    CGlobalTexture() = default;
    ~CGlobalTexture() override = default;

    // The picture's init; then reads "pos-x" and "pos-y" once (missing: 0).
    [[nodiscard]] CErrorList* init() override;
    // The picture's hand-over; then moves the image so that its centre lies at the anchor in the
    // root view, shifted by a quarter of the view's own position.
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;

    // "pos-x" and "pos-y".
    double posX = 0.0;
    double posY = 0.0;
};

} // namespace tml
