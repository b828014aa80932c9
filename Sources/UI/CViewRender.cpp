// CView: drawing the view into one sector of its window, and the paintability asked once per
// render pass.
#include "UI/CView.h"

#include "UI/CLinearBitmap.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"

#include <algorithm>

namespace tml {

namespace {

// A state of a cross-fade weighing this little is not painted.
constexpr double kNegligibleMorphWeight = 0.01;

} // namespace

void CView::render(CLinearBitmap* target, int32_t column, int32_t row, const CIntRect& clip) {
    if (!target || !viewArea) return;
    const CRect& area = viewArea->clipRect();
    if (area.width <= 0.1 || area.height <= 0.1 || cumulativeOpacity < 0.001) return;

    renderTarget = target;
    sectorColumn = column;
    sectorRow = row;
    sectorOriginX = column * CViewCell::kSectorSize;
    sectorOriginY = row * CViewCell::kSectorSize;
    // The clip, held inside the target: every copy and blend below stays within the bitmap.
    const int32_t left = std::clamp(clip.x, 0, target->width());
    const int32_t top = std::clamp(clip.y, 0, target->height());
    const int32_t right = std::clamp(clip.x + clip.width, left, target->width());
    const int32_t bottom = std::clamp(clip.y + clip.height, top, target->height());
    renderClip = CIntRect{left, top, right - left, bottom - top};

    // A view that is not opaque draws into a copy of the sector, blended in at the end.
    const bool throughLayer = cumulativeOpacity < 0.999 && opacityLayer;
    if (throughLayer) {
        opacityLayer->copyRect(*target, renderClip);
        renderTarget = opacityLayer;
    }
    disabledInChain = isDisabledInChain();

    auto selectColorState = [this](const CString& name) {
        // The owner of shared colour slots selects their state.
        if (!sharesColorSlots && colorSlots) colorSlots->selectColorState(name);
    };
    CLinearBitmap* composed = renderTarget;
    if (isVisualMorphing && morphFromLayer && morphToLayer) {
        const double progress = morphBlend;
        morphFromLayer->copyRect(*composed, renderClip);
        renderTarget = morphFromLayer;
        drawImageRange = fromVisual.imageSetRange;
        if (1.0 - progress > kNegligibleMorphWeight) {
            selectColorState(fromVisual.colorState);
            paint();
            composed->blendFrom(*morphFromLayer, 1.0 - progress, renderClip);
        }
        morphToLayer->copyRect(*composed, renderClip);
        renderTarget = morphToLayer;
        drawImageRange = toVisual.imageSetRange;
        if (progress > kNegligibleMorphWeight) {
            selectColorState(toVisual.colorState);
            paint();
            composed->blendFrom(*morphToLayer, progress, renderClip);
        }
        renderTarget = composed;
    } else {
        drawImageRange = fromVisual.imageSetRange;
        selectColorState(fromVisual.colorState);
        paint();
    }

    if (isDebugArea && totalCellIndex >= 0 && totalCellIndex < cells.count() && renderClip.width > 0 &&
        renderClip.height > 0) {
        if (const CIntRect* cell = cells[totalCellIndex]->sectorClip(column, row);
            cell && cell->width > 0 && cell->height > 0) {
            const int32_t l = std::clamp(cell->x, renderClip.x, renderClip.x + renderClip.width);
            const int32_t r =
                std::clamp(cell->x + cell->width, renderClip.x, renderClip.x + renderClip.width);
            const int32_t t = std::clamp(cell->y, renderClip.y, renderClip.y + renderClip.height);
            const int32_t b =
                std::clamp(cell->y + cell->height, renderClip.y, renderClip.y + renderClip.height);
            const CIntRect highlight{l, t, r - l, b - t};
            if (renderTarget->contains(highlight)) renderTarget->xorRect(highlight, 255, 255, 255, 64);
        }
    }

    if (throughLayer) target->blendFrom(*opacityLayer, cumulativeOpacity, renderClip);

    // Drawing outside a render call finds no target: the sector bitmap of this call may be gone
    // by then (a smaller window deletes sectors).
    renderTarget = nullptr;
    renderClip = CIntRect();
}

bool CView::isPaintableCached(int32_t pass) {
    if (pass > lastPaintPass) {
        lastPaintPass = pass;
        paintableCached = isPaintable(pass);
    }
    return paintableCached;
}

} // namespace tml
