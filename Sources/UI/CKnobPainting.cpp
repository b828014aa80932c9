// CKnob: the geometry taken from the view area, and the painting of the value's frame.
#include "UI/CKnob.h"

#include "Core/Log.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "UI/CViewColorSlots.h"

namespace tml {

namespace knobpainting {

// Image alignment: left or top.
constexpr int32_t kAlignStart = 2;

} // namespace knobpainting

CErrorList* CKnob::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CView::handleViewAreaUpdate(total, clip), fullName());
    getAlignedImageCoords(0, true, knobpainting::kAlignStart, knobpainting::kAlignStart, totalCellIndex,
                          imageX, imageY);
    center = CPoint{total.width * centerXFraction, total.height * centerYFraction};
    // Both radii scale with the width only.
    innerRadius = total.width * innerRadiusFraction;
    outerRadius = total.width * outerRadiusFraction;
    firstFrame = 0;
    lastFrame = -1;
    if (imageSet) {
        const CString& name = drawImageRange.isEmpty() ? imageSetRange : drawImageRange;
        if (const CImageSetRange* range = imageSet->findRange(name)) {
            firstFrame = range->first;
            lastFrame = range->last;
        }
    }
    return nullptr;
}

void CKnob::paint() {
    const bool hasFrame = lastFrame >= firstFrame;
    // Clamped to [0, 1]; a value that is not a number shows the first frame.
    const double v = value > 0.0 ? (value < 1.0 ? value : 1.0) : 0.0;
    const int64_t offset = hasFrame ? int64_t(roundHalfAway(double(lastFrame - firstFrame) * v)) : 0;
    if (!imageSet) return;
    const CString& name = drawImageRange.isEmpty() ? imageSetRange : drawImageRange;
    int64_t start = 0;
    if (const CImageSetRange* range = imageSet->findRange(name))
        start = range->first;
    else if (!name.isEmpty())
        logLine("Range not found <%s>", name.narrowed().chars8());
    if (!hasFrame) return;
    const int64_t index = start + offset;
    if (index < 0 || index >= imageSet->images().count()) return;
    const CImage* frame = imageSet->image(int32_t(index));
    if (!frame || !colorSlots) return;
    for (const CImageLayer* layer : frame->layers())
        drawImageLayer(layer, imageX, imageY, totalCellIndex, tableColor(layer->colorSlot()), 1.0, false,
                       false);
}

const CColor* CKnob::tableColor(int32_t slot) {
    // The knob's table is read whole: entry slot of the current colour state's row, counted over
    // every row, so that only slots past the table's end are wrong.
    colorSlots->resolve();
    const int64_t at =
        int64_t(slot) + int64_t(colorSlots->currentColorState) * colorSlots->colorNames.count();
    if (slot < 0 || at >= colorSlots->resolvedColors.count()) {
        logLine("WRONG COLOR INDEX %i", slot);
        return colorSlots->fallbackColor();
    }
    return colorSlots->resolvedColors[int(at)];
}

} // namespace tml
