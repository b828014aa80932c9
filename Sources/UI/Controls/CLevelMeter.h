#pragma once
// The lamp level meter (class tag "ui:level-meter"): each shown channel (each band, on a multiband
// display) gets a strip of lamps along the meter's axis, lit from the scale's base to the present
// level, plus a peak lamp and a threshold bar; lamp colours come from the zone
// gradient and an optional density display (per lamp, how long the level recently stayed there).
// On top of CLevelMeterBase, which owns the listeners, the threshold table and the combined values.
//
// Geometry (CLevelMeter.cpp): the lamp size is "lamp-size" x the UI scale (1 pixel with "is-flat"),
// the lamp count fills the axis, the strips share the cross length, and the value ruler
// ("ruler-scale") gets the span of the lamp grid so that its labels stand at the lamps. Values are
// placed through that ruler's scale in lamp units: lamp k covers units k to k + 1.
//
// Drawing (CLevelMeterLamps.cpp): a tintable lamp image and a full-colour column image (every lamp
// in its zone colour) for the nominal strip width and for one pixel more; each render pass builds
// a display list of clipped column draws, one per run of equal intensity, then peak lamps and
// threshold bars, which paint replays. A meter without a resolvable range or value ruler, or whose
// strip table is stale, paints nothing.
//
// Threshold dragging (CLevelMeterDrag.cpp): with "target-knob" and a threshold table, pointer
// events go to that knob ("<target-knob>.knob-base"), and after a release the pointer is put at
// the threshold's position on the meter.
//
// Palette names through the colour attribute ("LevelMeter"): "Peak", "PeakRed", "Threshold" and
// the gradient group "ZoneGradient". User-interface thread only; no lock.
#include "Core/CArray.h"
#include "Core/COwnedArray.h"
#include "Core/CTarget.h"
#include "UI/CLevelMeterBase.h"

#include <cstdint>

namespace tml {

class CColor;
class CImageLayer;
class CKnob;
class CMinMax;
class CRuler;
class CUIParam;

// One entry of the meter's display list.
struct CLevelMeterDrawItem {
    double opacity = 1.0;
    // The rectangle of the meter cell, relative to the view's total rectangle (inMeterCell).
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    const CColor* colour = nullptr;
    // Where the layer is drawn, window pixels.
    int32_t imageX = 0;
    int32_t imageY = 0;
    // Null: the cell is filled.
    const CImageLayer* layer = nullptr;
    bool inMeterCell = false;
};

class CLevelMeter : public CLevelMeterBase {
    TML_OBJECT_CLASS(CLevelMeter)

public:
    // The smallest real step the meter tells apart (2^-52).
    static constexpr double kEps = 2.220446049250313e-16;
    // The lamp index that stands for a strip's own origin in getLampPosition.
    static constexpr int32_t kStripOrigin = -999;

    static void describe(CClassBinder<CLevelMeter>& binder);

    CLevelMeter() = default;
    ~CLevelMeter() override;

    // ---- Configuration, geometry and values (CLevelMeter.cpp) ---------------------------------

    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* initChilds() override;
    [[nodiscard]] CErrorList* handleViewAreaUpdate(const CRect& total, const CRect& clip) override;

    [[nodiscard]] virtual CErrorList* attrIsDensityMode(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* attrIsFlat(CAttrValue* value);
    [[nodiscard]] virtual CErrorList* onMinMaxUpdate();

    [[nodiscard]] CErrorList* onValuesUpdated() override;
    void onBandValue(int32_t listenerIndex, int32_t band, double time) override;
    void onChannelValue(int32_t listenerIndex, int32_t channel, double time) override;
    // New strips are laid out by the next layout pass, with the value ruler's span they give.
    void onListenerResized(int32_t listenerIndex) override;

    void performRegisterUIParam(CUIParam* param) override;
    [[nodiscard]] CErrorList* updateParamState(CUIParam* param, int32_t first, int32_t count) override;

    // Lamps, rulers and colours for the current size.
    [[nodiscard]] CErrorList* rebuild();
    // Lamp size, strips, lamp count and the value ruler's span; "Invalid lamp height." for a lamp
    // under one pixel.
    [[nodiscard]] CErrorList* updateLamps();
    // The nominal strip width for the cross length; fills stripWiderFlags.
    int32_t layoutStrips(double crossLength, bool again);
    // Hides or labels the channel ruler and spans the cross-axis rulers over the strips.
    [[nodiscard]] CErrorList* updateChannelRulers();
    // Decays source index's accumulators and, when accepted, adds the value's lamps.
    void addDensityValue(int32_t index, double value, bool accept);
    void recordDensityTime(int32_t index, double time);
    // Empties the density state and redraws.
    void clearDensity();
    // Scale fields from the range (an unresolved range counts as collapsed).
    void updateScaleFields();
    // The value's fraction of the scale (-0.0001 without a valid range).
    double scaleFraction(double value) const;
    // The value in lamp units through the value ruler's scale; NaN without the ruler. The first
    // form looks the ruler up; the second takes the one its caller looked up once for many values.
    double lampUnits(double value);
    double lampUnits(const CRuler* ruler, double value) const;
    // Strips shown: 1 when minimal, else the first listener's bands or channels.
    int32_t stripCount() const;
    // The first listener's band or channel count.
    int32_t sourceCount() const;

    // ---- Lamps and drawing (CLevelMeterLamps.cpp) ---------------------------------------------

    [[nodiscard]] CErrorList* buildLampImage(int32_t stripWidth, int32_t lampSize, int32_t index);
    [[nodiscard]] CErrorList* buildColumnImage(int32_t index);
    [[nodiscard]] CErrorList* updateLampColors();
    // The top-left point of a lamp (or of the strip for kStripOrigin), view or window pixels.
    void getLampPosition(int32_t strip, int32_t lamp, bool absolute, int32_t& x, int32_t& y) const;
    // The draw items of the current levels, placed through the value ruler: the one given (looked
    // up once per frame by isPaintable), else the one the reference resolves now.
    void buildDrawList(const CRuler* ruler = nullptr);
    void addLampRun(int32_t strip, int32_t first, int32_t last, double intensity);
    void addPeakMarker(const CRuler* ruler, int32_t strip, double peak);
    void addThresholdMarker(const CRuler* ruler, int32_t strip);
    void addBar(const CRuler* ruler, int32_t strip, double value);
    void addDensityRuns(int32_t strip, const CArray<double>& bins);
    // Colour entry index of the current colour state; the fallback with "WRONG COLOR INDEX".
    const CColor* tableColor(int32_t index);
    bool isPaintable(int32_t pass) override;
    // Whether the current levels give another display list than the one last built (new colours,
    // a new geometry and a meter without a usable scale count as changed).
    bool isContentChanged() override;
    // The lamps, markers and fills whose entries of the display list differ, old and new places.
    bool contentChangeRect(CRect& rect) override;
    void paint() override;

    // ---- Threshold dragging (CLevelMeterDrag.cpp) ---------------------------------------------

    [[nodiscard]] CErrorList* onMouseEnter() override;
    [[nodiscard]] CErrorList* onMouseExit() override;
    [[nodiscard]] CErrorList* onMouseMove(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMousePress(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMousePressR(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseRelease(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseReleaseR(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseWheel(CAttrMap* arguments) override;
    [[nodiscard]] CErrorList* onMouseXButtonRelease(CAttrMap* arguments) override;
    // The knob "<target-knob>.knob-base" while the meter shows a threshold; else null.
    CKnob* findTargetKnob();
    // Puts the pointer at the shown channel's threshold on the meter.
    void placeCursorAtThreshold();

    // ---- Fields -------------------------------------------------------------------------------

    CArray<double> densityTimeSteps;
    CArray<double> densityTimes;
    CArray<double> densityLastValues;
    COwnedArray<CArray<double>> densityBins;
    COwnedArray<CLevelMeterDrawItem> drawItems;
    // Where the last content check found the display list changed (contentChangeRect); empty when
    // it could not tell.
    CRect changedRect;
    int32_t meterCell = 0;
    bool isFirstLampTopLeft = false;
    bool isDensityMode = false;
    bool isFlat = false;
    bool isHalfLampMargin = false;
    bool isMinimal = false;
    bool isRangeValid = false;
    bool isMirroredZones = false;
    bool isPeakShown = false;
    bool isUpdateRulerScale = false;
    bool isVertical = false;
    CImageLayer* lampImages[2] = {nullptr, nullptr};
    CArray<int32_t, 8> stripWiderFlags;
    CImageLayer* columnImages[2] = {nullptr, nullptr};
    int32_t lampImageWidth = 0;
    int32_t lampImageHeight = 0;
    double paletteStamp = 0.0;
    CTarget<CMinMax*> minMax;
    double scaleMin = 0.0;
    double scaleRange = -1.0;
    double zeroPosition = 0.0;
    double redPosition = 0.0;
    double yellowPosition = 0.0;
    int32_t lampCount = 1;
    double peakHoldTime = 1.0;
    int32_t lampOffset = 0;
    CTarget<CRuler*> rulerChannels;
    CTarget<CRuler*> rulerCorrFreqs;
    CTarget<CRuler*> rulerScale;
    CUIParam* uiParamPeakTime = nullptr;
    CUIParam* uiParamZoneRed = nullptr;
    CUIParam* uiParamZoneYellow = nullptr;
    CArray<const CColor*> lampColors;
    double zoneRed = 0.0;
    double zoneYellow = 0.0;

private:
    // Axis length L and cross length X of the total rectangle.
    double axisLength() const;
    double crossLength() const;
    // Lamp size along the axis.
    int32_t lampSize() const { return isVertical ? lampImageHeight : lampImageWidth; }
    void releaseImages();
};

} // namespace tml
