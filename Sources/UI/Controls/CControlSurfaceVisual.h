#pragma once
// The painting side of the control surface. After every layout (and, in slider mode, before a
// paint the model flagged) the drawn items are rebuilt from the layer records: one marker per shown
// point (the last layer's first, so that the first layer's points lie on top), a segment between
// neighbouring points of layers that drag segments, one slider bar per editable point in slider
// mode (at most kMaxSliderBars) and, with "max-point-number-shown" above 0, point-number labels
// from the run-time template "point-num-tag". A layer takes its own colour swatch, else the
// surface's; with neither the rebuild fails with "Unable to locate color swatch".
//
// The area update fits the plot into the surface (in slider mode inside the margins that keep the
// knobs whole), stretches the rulers' scales over it when it moved, and in slider mode keeps one
// hairlines child ("hairlines-tag", its rulers "ruler1" and "ruler2") centred on each bar's knob.
//
// Painting draws from those lists into the sector in progress: slider bars, or the crosshair and
// the segments (the hovered one with the 4.5 brush, the others with 3), then per point its anchor
// line, shadow and image under the point's colour name ("_Hover" while hovered or freeform drawing
// runs), then the selection markers and the rubber band; the colour prefix is restored afterwards.
// The check before a paint runs what the model deferred: the visual rebuild, the current graph
// point, the selection context, a pending current band and the level-difference read-out.
//
// CControlSurface, the class of the tag "ui:control-surface", completes the chain.
//
// User-interface thread only.
#include "Core/COwnedArray.h"
#include "Core/CTarget.h"
#include "UI/Controls/CControlSurfaceEvents.h"
#include "UI/Controls/CControlSurfaceSliderBar.h"

namespace tml {

class CControlSurfaceVisual : public CControlSurfaceEvents {
    TML_OBJECT_CLASS(CControlSurfaceVisual)

public:
    // The slider bars a surface draws at most; further points get markers only.
    static constexpr int32_t kMaxSliderBars = 30;

    CControlSurfaceVisual() = default;
    ~CControlSurfaceVisual() override = default;

    // ---- Visual items (CControlSurfaceVisualItems.cpp) ------------------------------------------

    // Rebuilds the markers, segments, slider bars and point-number labels; then the read-outs.
    // "slider-count-changed" goes to the listeners when the number of bars changed.
    [[nodiscard]] CErrorList* rebuildVisualItems();
    // The model's hook: rebuildVisualItems, its error logged.
    void updatePointLabels() override;

    // ---- Area update (CControlSurfaceArea.cpp) --------------------------------------------------

    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;
    // Slider mode: one hairlines child per slider bar, each centred on its knob.
    [[nodiscard]] CErrorList* updateHairlines();
    // Stretches every ruler's scale over the plot.
    void updateRulers();

    // ---- Painting (CControlSurfacePaint.cpp) ----------------------------------------------------

    void paint() override;
    bool isPaintable(int32_t pass) override;
    // The brush of the brush set nearest to size (the first of equal distance) becomes the
    // view's; none without a brush set.
    void selectBrush(double size);

    CControlSurfaceSliderBar sliderBars[kMaxSliderBars];
    int32_t sliderCount = 0;
    // The point-number label children; the list only grows.
    COwnedArray<CTarget<CView*>> pointNumberLabels;
    // One hairlines child per slider bar.
    COwnedArray<CTarget<CView*>> hairlines;
    // sortLayerPoints found the pressed segment's ends changed.
    bool isSegmentChanged() const { return segmentMismatch != 0; }

private:
    // Assigns the colour prefix when it differs from the present one.
    void setColorPrefix(const CString& prefix);
};

class CControlSurface : public CControlSurfaceVisual {
    TML_OBJECT_CLASS(CControlSurface)

public:
    CControlSurface() = default;
    ~CControlSurface() override = default;
};

} // namespace tml
