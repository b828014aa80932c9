// CLevelMeter: the class, its configuration, the lamp and strip geometry with the rulers, the
// values and parameters that arrive, and the density accumulators.
#include "UI/Controls/CLevelMeter.h"

#include "Core/Application.h"
#include "Core/CAttrValue.h"
#include "Core/ObjectClass.h"
#include "Other/CImageLayer.h"
#include "UI/CLayoutExprStore.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CMinMax.h"
#include "UI/CRuler.h"
#include "UI/CUIParam.h"
#include "UI/CUIParamValue.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"
#include "UI/RenderClock.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace levelmeter {

// The fraction of the scale that stands for "no valid range".
constexpr double kNoFraction = -0.0001;

// The value's decibels as the meter shows a linear band value.
double bandDecibels(double value) {
    // The 1e-20 keeps the logarithm finite at silence: 0 gives 20 * log10(1e-20) = -400, the same
    // floor that onChannelValue puts in its reading. A value of 1 gives 0.
    return 20.0 * std::log10(std::fabs(value) + 1e-20);
}

// Puts a ruler's layout area on the layout's apply list once, marked changed.
void queueLayout(CViewArea* area) {
    // Callers pass the area of a ruler or of the meter unchecked, so null has to be accepted here.
    if (!area) return;
    area->markChanged();
    if (CLayoutExprStore* store = area->store()) store->addToApplyList(area);
}

} // namespace levelmeter

void CLevelMeter::describe(CClassBinder<CLevelMeter>& binder) {
    TML_BIND_ATTR(binder, "is-density-mode", attrIsDensityMode);
    TML_BIND_ATTR(binder, "is-flat", attrIsFlat);
    TML_BIND_EVENT(binder, "min-max-update", onMinMaxUpdate);
}

CLevelMeter::~CLevelMeter() {
    lampColors.clear();
    releaseImages();
    drawItems.clear();
    densityBins.clear();
}

// The four layers are owned through raw pointers. Each is set to null after its delete, so init
// and the destructor can call this in any state, even twice in a row.
void CLevelMeter::releaseImages() {
    for (CImageLayer*& image : columnImages) {
        delete image;
        image = nullptr;
    }
    for (CImageLayer*& image : lampImages) {
        delete image;
        image = nullptr;
    }
}

// ---- Configuration -------------------------------------------------------------------------------

CErrorList* CLevelMeter::init() {
    TML_CHECK_OWNER(CLevelMeterBase::init(), fullName());
    rulerChannels.init(this, CString(), CString(), nullptr, CString("ruler-channels"));
    rulerCorrFreqs.init(this, CString(), CString(), nullptr, CString("ruler-corr-freqs"));
    rulerScale.init(this, CString(), CString(), nullptr, CString("ruler-scale"));
    rulerScale.setReportMissing(true);

    paletteStamp = 0.0;
    isHalfLampMargin = getAttrBool(CString("is-half-lamp-margin"));
    isMinimal = getAttrBool(CString("is-minimal"));
    isMirroredZones = getAttrBool(CString("is-mirrored-zones"));
    isPeakShown = getAttrBool(CString("is-peak-shown"));
    isUpdateRulerScale = getAttrBool(CString("is-update-ruler-scale"));
    isVertical = getAttrBool(CString("is-vertical"));

    lampCount = 1;
    peakHoldTime = 1.0;
    zoneRed = getAttrReal(CString("zone-red"));
    zoneYellow = getAttrReal(CString("zone-yellow"));
    // A vertical meter starts at the bottom and a horizontal one at the left; an inverted scale
    // swaps the end in both cases.
    isFirstLampTopLeft = isVertical ? inverted : !inverted;

    // The range reference is bound only in initChilds, so the scale starts out collapsed and gets
    // its first real values from updateScaleFields there.
    isRangeValid = false;
    scaleMin = 0.0;
    scaleRange = -1.0;
    zeroPosition = redPosition = yellowPosition = 0.0;

    isDensityMode = getAttrBool(CString("is-density-mode"));
    for (CLevelMeterListener* listener : listeners) listener->resetBands();
    // Channel -1 is no reading but the signal to empty the density state. isDensityMode has to be
    // read before this call, which does nothing while the mode is off.
    onChannelValue(0, -1, 0.0);

    // Old layers go before new pointers are stored; otherwise a repeated init would leak them.
    releaseImages();
    for (CImageLayer*& image : lampImages) image = new CImageLayer();
    for (CImageLayer*& image : columnImages) image = new CImageLayer();

    meterCell = addCell();
    if (colorSlots) {
        colorSlots->setColorName(0, CString("Peak"));
        colorSlots->setColorName(1, CString("PeakRed"));
        colorSlots->setColorName(2, CString("Threshold"));
        colorSlots->setColorName(3, CString("ZoneGradient"));
    }
    return nullptr;
}

CErrorList* CLevelMeter::initChilds() {
    TML_CHECK_OWNER(CLevelMeterBase::initChilds(), fullName());
    minMax.init(this, CString(), CString(), nullptr, CString("min-max"));
    minMax.setReportMissing(true);
    minMax.listen(CString("min-max-update"), CString("min-max-update"));
    updateScaleFields();
    return nullptr;
}

CErrorList* CLevelMeter::handleViewAreaUpdate(const CRect& total, const CRect& clip) {
    TML_CHECK_OWNER(CLevelMeterBase::handleViewAreaUpdate(total, clip), fullName());
    isLayoutChanged = false;
    TML_CHECK_OWNER(rebuild(), fullName());
    return nullptr;
}

// ---- Scale ---------------------------------------------------------------------------------------

void CLevelMeter::updateScaleFields() {
    const CMinMax* range = minMax.resolve();
    scaleMin = range ? range->min : 0.0;
    const double d = range ? range->max - range->min : 0.0;
    // Written as a negated test so that a difference that is not a number also counts as
    // collapsed; scaleFraction can then divide by scaleRange without a check of its own. A maximum
    // below the minimum is accepted and gives a negative scaleRange.
    if (!(std::fabs(d) > kEps)) {
        scaleRange = -1.0;
        isRangeValid = false;
        zeroPosition = levelmeter::kNoFraction;
        return;
    }
    scaleRange = d;
    isRangeValid = true;
    // For a range of -60 to 12 zero lies at 60 / 72 = 0.83 of the scale, or at 0.17 when inverted.
    // The result is not clamped: a range of 10 to 20 gives -1.
    zeroPosition = (0.0 - scaleMin) / d;
    if (inverted) zeroPosition = 1.0 - zeroPosition;
}

// On a range of -60 to 0 the value -24 gives 36 / 60 = 0.6, or 0.4 when inverted. Values beyond
// the range give results below 0 or above 1, so callers that need a place on the meter must limit
// them.
double CLevelMeter::scaleFraction(double value) const {
    if (!isRangeValid) return levelmeter::kNoFraction;
    const double f = (value - scaleMin) / scaleRange;
    return inverted ? 1.0 - f : f;
}

double CLevelMeter::lampUnits(double value) {
    return lampUnits(rulerScale.resolve(), value);
}

double CLevelMeter::lampUnits(const CRuler* ruler, double value) const {
    const int32_t p = lampSize();
    // Without a ruler or a lamp size there is no unit to measure in. The result is then not a
    // number, which callers have to test for before they turn it into a lamp index.
    if (!ruler || p < 1) return std::nan("");
    const CRulerScale& scale = ruler->scale;
    if (!zeroBase) {
        const bool flip = !isFirstLampTopLeft;
        // The ruler's position is divided by the lamp size and moved back by 0.4 of a lamp:
        // position 100 with 8-pixel lamps gives 12.5 - 0.4 = 12.1, which falls in lamp 12.
        return scale.valueToPosition(value, flip, false) / p - 0.4;
    }
    // On a zero-based meter the distance is taken from the zero mark and then moved to the lamp
    // that holds zero. With 8-pixel lamps, zero at 100 and the value at 60, u is 5; with 21 lamps
    // and zeroPosition 0.5 the result is 5 + 10 = 15. When the first lamp is at the top or left
    // the sign turns and it is 5.
    const double pos = scale.valueToPosition(value, false, false);
    const double z = scale.valueToPosition(0.0, false, false);
    double u = (z - pos) / p;
    if (isFirstLampTopLeft) u = -u;
    return u + std::floor(lampCount * zeroPosition);
}

int32_t CLevelMeter::sourceCount() const {
    if (listeners.isEmpty()) return 0;
    const CLevelMeterListener* first = listeners[0];
    return multibandDisplay ? first->bandCount() : first->channelCount();
}

int32_t CLevelMeter::stripCount() const {
    return isMinimal ? 1 : sourceCount();
}

double CLevelMeter::axisLength() const {
    if (!viewArea) return 0.0;
    const CRect& total = viewArea->totalRect();
    return isVertical ? total.height : total.width;
}

double CLevelMeter::crossLength() const {
    if (!viewArea) return 0.0;
    const CRect& total = viewArea->totalRect();
    return isVertical ? total.width : total.height;
}

// ---- Geometry ------------------------------------------------------------------------------------

CErrorList* CLevelMeter::rebuild() {
    TML_CHECK_OWNER(updateLamps(), fullName());
    TML_CHECK_OWNER(updateChannelRulers(), fullName());
    TML_CHECK_OWNER(updateLampColors(), fullName());
    return nullptr;
}

CErrorList* CLevelMeter::updateLamps() {
    updateScaleFields();
    // No source yet is an ordinary state, not an error: the lamps keep their former geometry. A
    // minimal meter has its one strip whatever the sources are.
    if (!isMinimal && sourceCount() == 0) return nullptr;

    int32_t p0 = 1;
    if (!isFlat) {
        // A "lamp-size" of 4.4 at a UI scale of 1.5 is 6.6 and becomes 7 whole pixels. The upper
        // limit below keeps the conversion to an integer in range.
        const double size = roundHalfAway(getAttrReal(CString("lamp-size")) * uiScale);
        // A size that is not a number is no lamp either.
        p0 = size >= 1.0 ? int32_t(std::min(size, 65535.0)) : 0;
    }
    if (p0 < 1)
        return TML_ERROR(fullName(), "@tmlstr_CLevelMeter_updateLamps_BadLampHeight Invalid lamp height.");

    const int32_t w = layoutStrips(crossLength(), false);
    TML_CHECK_OWNER(buildLampImage(w, p0, 0), fullName());
    lampOffset = 0;

    // The limit keeps the integer arithmetic on lamp counts and pixels below from overflowing.
    const double length = std::clamp(axisLength(), 0.0, 1e6);
    const double last = length - 1.0;
    double s = 0.0;
    double e = 0.0;
    if (!zeroBase) {
        lampCount = std::max(1, int32_t(std::ceil(length / p0)));
        // The lamp count is set before this return because the density bins need it even when the
        // ruler's span is left alone. lampOffset then stays 0.
        if (!isUpdateRulerScale) return nullptr;
        // The last lamp may stick out over the end. Length 100 with 8-pixel lamps gives 13 lamps
        // and an excess of 4, more than 8 / 3 = 2, so the span stops at the last whole lamp (e =
        // 95) and lampOffset is 4. At length 102 the excess is only 2 and the span runs to the
        // end.
        const int32_t excess = p0 * lampCount - int32_t(std::floor(length));
        if (excess > p0 / 3) {
            e = (lampCount - 1) * p0 - 1;
            lampOffset = p0 - excess;
        } else {
            e = last;
        }
        if (isFirstLampTopLeft) {
            s = last - e;
            e = last;
        }
    } else {
        // The lamps are laid out around one in the middle: h pixels lie before it and a after it,
        // and b whole lamps fit on both sides. This keeps the count odd.
        const int32_t c = int32_t(roundHalfAway(roundHalfAway(5.0 * length) * 0.1));
        const int32_t h = c - p0 / 2;
        const int32_t a = int32_t(roundHalfAway(length)) - p0 - h;
        int32_t b = std::min(h, a) / p0;
        // One more lamp is added on each side when at least two thirds of it fit at both ends.
        // Length 100 with 8-pixel lamps gives h = a = 46 and b = 5; the 6 pixels left reach t = 6,
        // so b becomes 6 and the count 13. At length 90 only 1 pixel is left and the count is 11.
        const int32_t t = p0 - p0 / 3;
        if (t <= a - p0 * b && t <= h - p0 * b) ++b;
        lampCount = std::max(1, 2 * b + 1);
        if (!isUpdateRulerScale) return nullptr;
        s = std::max(0, h - p0 * b);
        e = std::min(last, double(h + p0 * (b + 1) - 1));
    }

    // Without a range or a value ruler there is no span to give.
    CRuler* ruler = rulerScale.resolve();
    if (!ruler || !minMax.resolve()) return nullptr;
    // s and e count from the bottom or right edge, the ruler's span from the top or left. With
    // last = 99, s = 0 and e = 95 become 4 and 99. A horizontal meter whose first lamp is at the
    // left gets the two ends exchanged, so its start is the larger number.
    double start = last - e;
    double end = last - s;
    if (isFirstLampTopLeft && !isVertical) {
        start = last - s;
        end = last - e;
    }
    ruler->scale.start = start;
    ruler->scale.end = end;
    ruler->isSpanFixed = true;
    levelmeter::queueLayout(ruler->viewArea);
    return nullptr;
}

// With isHalfLampMargin the first pass finds a strip width and the second divides a cross length
// enlarged by it: 100 pixels for 4 strips give 25, then 125 / 4 gives 31. Passing again as true
// leaves out the enlargement. A length that is not finite gives width 0.
int32_t CLevelMeter::layoutStrips(double cross, bool again) {
    const int32_t strips = stripCount();
    int32_t w = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const double width = strips > 1 && !isMinimal ? std::floor(cross / strips) : roundHalfAway(cross);
        w = std::isfinite(width) ? int32_t(std::clamp(width, 0.0, 65535.0)) : 0;
        if (!isHalfLampMargin || again || pass == 1) break;
        cross += w;
    }
    stripWiderFlags.setCount(std::max(0, strips));
    if (strips < 2) {
        if (strips == 1) stripWiderFlags[0] = 0;
        return w;
    }
    // Edges are rounded from the exact pitch, so rounding errors do not add up over the strips.
    // 100 pixels for 3 strips give w = 33 and edges at 33, 67 and 100; the middle strip is 34 wide
    // and gets flag 1. Since the nominal width is rounded down, a strip is either w or one pixel
    // more, and one flag is enough.
    const double pitch = std::floor(std::max(0.0, cross)) / strips;
    for (int32_t i = 0; i < strips; ++i) {
        const double width = roundHalfAway(pitch * (i + 1)) - roundHalfAway(pitch * i);
        stripWiderFlags[i] = width != double(w) ? 1 : 0;
    }
    return w;
}

CErrorList* CLevelMeter::updateChannelRulers() {
    CRuler* channels = rulerChannels.resolve();
    CRuler* corrFreqs = rulerCorrFreqs.resolve();
    if (!channels && !corrFreqs) return nullptr;
    if (channels)
        TML_CHECK_OWNER(
            channels->setAttribute(CString("is-hidden"), CString(isMinimal ? "true" : "false"), true),
            fullName());
    const double cross = crossLength();
    int32_t n = 1;
    double c = cross;
    if (!isMinimal) {
        n = stripCount();
        c = n < 1 ? 0.0 : cross / n;
    }
    // The span runs from the centre of the first strip to the centre of the last: 4 strips over
    // 120 pixels give c = 30 and a span of 15 to 105.
    double b = c * 0.5;
    double e = (n - 0.5) * c;
    // b and e are shared, so with a frequency ruler present the channel ruler gets this full-width
    // span too.
    if (isHalfLampMargin && corrFreqs) {
        b = 1.0;
        e = cross;
    }
    // The rulers' label-size is in the description's units, which their handler scales; the strip
    // pitch c is in pixels already.
    const double labelSize = uiScale > 0.0 ? c / uiScale : c;
    const CValueList* channelList = listeners.isEmpty() ? nullptr : listeners[0]->channelList;
    if (!isMinimal && channels && channelList) {
        channels->scale.start = b;
        channels->scale.end = e;
        channels->isSpanFixed = true;
        TML_CHECK_OWNER(channels->setAttrReal(CString("label-size"), labelSize, true), fullName());
        TML_CHECK_OWNER(channels->setAttribute(CString("titles"), channelList->fullName(), true), fullName());
        levelmeter::queueLayout(channels->viewArea);
    }
    if (corrFreqs) {
        corrFreqs->scale.start = b;
        corrFreqs->scale.end = e;
        corrFreqs->isSpanFixed = true;
        TML_CHECK_OWNER(corrFreqs->setAttrReal(CString("label-size"), labelSize, true), fullName());
        levelmeter::queueLayout(corrFreqs->viewArea);
    }
    return nullptr;
}

// ---- Parameters ----------------------------------------------------------------------------------

void CLevelMeter::performRegisterUIParam(CUIParam* param) {
    // The three pointers kept here are what updateParamState compares with, so an update of one of
    // these parameters has no effect in this class before it is registered. A later parameter of
    // the same name replaces the earlier one.
    const CString& name = param->getAttrString(CString("name"));
    if (name == "ui-param-zone-red")
        uiParamZoneRed = param;
    else if (name == "ui-param-zone-yellow")
        uiParamZoneYellow = param;
    else if (name == "ui-param-peaktime")
        uiParamPeakTime = param;
    else
        CLevelMeterBase::performRegisterUIParam(param);
}

CErrorList* CLevelMeter::updateParamState(CUIParam* param, int32_t first, int32_t count) {
    TML_CHECK_OWNER(CLevelMeterBase::updateParamState(param, first, count), fullName());
    if (!param) return nullptr;
    // An unregistered pointer is null and cannot match, because param has been checked above.
    if (param != uiParamPeakTime && param != uiParamZoneRed && param != uiParamZoneYellow) return nullptr;
    CUIParamValue value;
    const double v = param->getValue(value, 0, -1)[0];
    if (param == uiParamPeakTime) {
        peakHoldTime = v;
        return nullptr;
    }
    if (param == uiParamZoneRed)
        zoneRed = v;
    else
        zoneYellow = v;
    // The zone limits go into the lamp colours, which have to be made again before the redraw that
    // shows them.
    TML_CHECK_OWNER(updateLampColors(), fullName());
    requestRedraw();
    return nullptr;
}

// ---- Handlers ------------------------------------------------------------------------------------

CErrorList* CLevelMeter::attrIsDensityMode(CAttrValue* value) {
    isDensityMode = value && value->getBool();
    for (CLevelMeterListener* listener : listeners) listener->resetBands();
    // onChannelValue tests isDensityMode, so the flag has to be set first for this call to empty
    // the state. When the mode is switched off the call returns at once.
    onChannelValue(0, -1, 0.0);
    return nullptr;
}

CErrorList* CLevelMeter::attrIsFlat(CAttrValue* value) {
    const bool flat = value && value->getBool();
    // Setting the same value again must not throw away the collected density.
    if (flat == isFlat) return nullptr;
    isFlat = flat;
    for (CLevelMeterListener* listener : listeners) listener->resetBands();
    onChannelValue(0, -1, 0.0);
    // Before the children are set up the flag is only stored; the layout pass builds the lamps
    // later through handleViewAreaUpdate.
    if (initState() >= kChildsDone) TML_CHECK_OWNER(rebuild(), fullName());
    return nullptr;
}

CErrorList* CLevelMeter::onMinMaxUpdate() {
    // The scale fields come first, so that the values are handled against the new range. The
    // layout queued at the end runs rebuild, which fits the lamps and the ruler's span to it.
    updateScaleFields();
    TML_CHECK_OWNER(onValuesUpdated(), fullName());
    requestRedraw();
    levelmeter::queueLayout(viewArea);
    return nullptr;
}

// ---- Values --------------------------------------------------------------------------------------

CErrorList* CLevelMeter::onValuesUpdated() {
    TML_CHECK_OWNER(CLevelMeterBase::onValuesUpdated(), fullName());
    // Levels arrive at every idle call; most leave every lamp as it was.
    requestContentCheck();
    return nullptr;
}

// The arrays are emptied together. A time left over would count the whole pause as one step, and a
// last value left over would mark every lamp between the old level and the new one.
void CLevelMeter::clearDensity() {
    densityTimeSteps.clear();
    densityTimes.clear();
    densityLastValues.clear();
    densityBins.clear();
    requestRedraw();
}

void CLevelMeter::onBandValue(int32_t, int32_t band, double time) {
    if (!isDensityMode || !multibandDisplay) return;
    if (band < 0) {
        clearDensity();
        return;
    }
    if (listeners.isEmpty()) return;
    CLevelMeterListener* first = listeners[0];
    // A band the listener does not have keeps this floor and is not accepted, so its bins only
    // decay.
    double value = levelmeter::bandDecibels(0.0);
    bool accept = false;
    if (band < first->bandCount()) {
        value = first->bandFirstValues[band];
        if (!rawData) value = levelmeter::bandDecibels(value);
        accept = first->isBandLive(band);
    }
    // The order matters: the value is weighted with the step recorded by the call before, and only
    // then is the new step taken.
    addDensityValue(band, value, accept);
    recordDensityTime(band, time);
}

void CLevelMeter::onListenerResized(int32_t) {
    // Rebuilt while painting, the lamps would give the value ruler its span after the ruler had
    // been drawn with the old one, and the frame would show the old labels.
    levelmeter::queueLayout(viewArea);
}

// Counterpart of onBandValue for displays without bands. multibandDisplay lets only one of the two
// through, so both can use the same arrays, indexed by band or by channel.
void CLevelMeter::onChannelValue(int32_t, int32_t channel, double time) {
    if (!isDensityMode || multibandDisplay) return;
    if (channel < 0) {
        clearDensity();
        return;
    }
    if (listeners.isEmpty()) return;
    CMeterReading reading{true, -400.0};
    const bool accept = listeners[0]->getChannelReading(channel, false, reading);
    addDensityValue(channel, reading.value, accept);
    recordDensityTime(channel, time);
}

void CLevelMeter::addDensityValue(int32_t index, double value, bool accept) {
    if (!isDensityMode || index < 0 || index >= CLevelMeterListener::kMaxIndex) return;
    if (densityBins.count() < index + 1) densityBins.setCount(index + 1);
    CArray<double>& bins = *densityBins[index];
    // Bins belong to one lamp grid. When the lamp count changes they start again from zero, since
    // old entries would stand for other places on the scale.
    if (bins.count() != lampCount) {
        bins.setCount(lampCount);
        std::fill(bins.begin(), bins.end(), 0.0);
    }
    // Over one peakHoldTime a bin falls to a tenth. With a hold time of 1 and a step of 0.02 the
    // factor is 0.1^0.02 = 0.955 and the weight 0.2. The first value has no step yet: nothing
    // decays and nothing is added.
    const double dt = index < densityTimeSteps.count() ? densityTimeSteps[index] : 0.0;
    // A hold time of 0 or less (or one that is not a number) keeps nothing.
    const double decay = peakHoldTime > 0.0 ? std::pow(0.1, dt / peakHoldTime) : 0.0;
    const double weight = 10.0 * dt;
    for (double& bin : bins) bin = std::isfinite(bin * decay) ? bin * decay : 0.0;
    if (!accept) return;

    // The lamps between the previous and the present value are marked as well, so a fast jump
    // leaves no gap. The first value is its own predecessor.
    const double previous = index < densityLastValues.count() ? densityLastValues[index] : value;
    while (densityLastValues.count() < index + 1) densityLastValues.add(value);
    densityLastValues[index] = value;

    const CRuler* ruler = rulerScale.resolve();
    double lo = lampUnits(ruler, value);
    double hi = lampUnits(ruler, previous);
    // Units that are not finite (no ruler, a value that is no number) add nothing.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(weight)) return;
    if (lo - hi > kEps) std::swap(lo, hi);
    // The two end lamps get shares by distance. A level resting at 3.25 gives 0.75 to lamp 3 and
    // 0.25 to lamp 4; a move from 3.25 to 6.5 gives 0.75 to lamp 3, 1 to lamps 4 to 6 and 0.5 to
    // lamp 7. With isFlat the walk starts one lamp later, so the resting level marks lamp 4 alone.
    const double firstUnit = std::floor(lo) + (isFlat ? 1.0 : 0.0);
    const double lastUnit = std::floor(hi) + 1.0;
    if (firstUnit > lastUnit) return;
    // Only the lamps that exist are walked.
    const double from = std::max(firstUnit, 0.0);
    const double to = std::min(lastUnit, double(lampCount - 1));
    // The shares are chosen by the unclamped ends, so a move that comes in from below lamp 0 and
    // goes on past it gives lamp 0 a full share.
    for (double k = from; k <= to; k += 1.0) {
        double share = 1.0;
        if (k == firstUnit)
            share = 1.0 - (lo - std::floor(lo));
        else if (k == lastUnit)
            share = hi - std::floor(hi);
        bins[int32_t(k)] += share * weight;
    }
}

void CLevelMeter::recordDensityTime(int32_t index, double time) {
    if (index < 0 || index >= CLevelMeterListener::kMaxIndex) return;
    // A negative time asks for the render clock instead.
    const double t = time >= 0.0 ? time : renderClock();
    while (densityTimes.count() < index + 1) densityTimes.add(time);
    while (densityTimeSteps.count() < index + 1) densityTimeSteps.add(0.0);
    // A repeated call with the same time keeps the step found before instead of setting it to 0.
    // Times of 2.00 and then 2.02 give a step of 0.02, which the next value uses.
    if (std::fabs(t - densityTimes[index]) > kEps) {
        densityTimeSteps[index] = t - densityTimes[index];
        densityTimes[index] = t;
    }
}

} // namespace tml
