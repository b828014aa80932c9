#pragma once
// The picture view (class tag "ui:picture"): shows image 0 of its image set's current range,
// aligned in the view or in an inset ("crop") cell, optionally repeated along x and y (textures,
// scroll-bar backgrounds, the window blocker). The base of the overlays and the knob labels. The
// view's description serves it unchanged.
#include "UI/CIntPoint.h"
#include "UI/CView.h"

#include <cstdint>

namespace tml {

class CPicture : public CView {
    TML_OBJECT_CLASS(CPicture)

public:
    CPicture() = default;
    ~CPicture() override = default;

    // CView's init; then reads the alignment, "crop" (a separate cell unless the text is exactly
    // "0"; its insets scaled by the interface scale) and the tiling flags once.
    [[nodiscard]] CErrorList* init() override;
    // CView's hand-over; then the crop cell and the image's aligned position.
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;
    // Image 0 at its position in the picture cell, repeated as the tiling flags say.
    void paint() override;
    // Publishes image 0's size in layout units as "compact-width" and "compact-height" (0 and 0
    // without an image).
    [[nodiscard]] CErrorList* measureContent() override;

    // Where the image's top-left corner lands after alignment in the picture cell (window pixels).
    CIntPoint imagePos;
    // "pic-alignment-h" and "pic-alignment-v": 0 centre, 1 right (bottom), -1 left (top).
    int32_t alignH = 0;
    int32_t alignV = 0;
    // "crop", in the border syntax: the insets of the picture cell, window pixels.
    double cropBottom = 0.0;
    double cropLeft = 0.0;
    double cropRight = 0.0;
    double cropTop = 0.0;
    // The picture draws in a cell of its own reduced by the crop insets.
    bool isCropped = false;
    bool isTilingX = false;
    bool isTilingY = false;
    // The cell the image is aligned in and clipped to.
    int32_t pictureCell = 0;
};

} // namespace tml
