// CLevelMeter: the lamp and column images, the lamp colours from the zone gradient, the display
// list of each render pass and its painting.
#include "UI/Controls/CLevelMeter.h"

#include "Core/CMemoryBlock.h"
#include "Core/Log.h"
#include "Other/CImageLayer.h"
#include "Other/CPalette.h"
#include "UI/CDynamicPalette.h"
#include "UI/CIntRect.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CLinearBitmap.h"
#include "UI/CMinMax.h"
#include "UI/CRuler.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"

#include <algorithm>
#include <cmath>

namespace tml {

namespace levelmeterlamps {

// Ramp positions of a lamp's rim and of its body's first line.
constexpr uint8_t kRim = 160;
// The largest image side the meter builds.
constexpr int32_t kMaxSide = 65535;

// A real rounded to a tenth of a pixel, then to a pixel.
double roundTenth(double value) {
    // The two steps can differ from a single rounding: 2.46 becomes 24.6, then 25, then 2.5, and
    // ends as 3, where rounding once would give 2.
    return roundHalfAway(roundHalfAway(value * 10.0) * 0.1);
}

// Infinities are limited to plus or minus 1e9, which fits an int32_t, and NaN passes through the
// clamp and becomes 0. The cast cuts toward zero, so callers that want rounding do it first.
int32_t toPixel(double value) {
    const double v = std::clamp(value, -1e9, 1e9);
    return std::isfinite(v) ? int32_t(v) : 0;
}

} // namespace levelmeterlamps

// ---- Images --------------------------------------------------------------------------------------

CErrorList* CLevelMeter::buildLampImage(int32_t stripWidth, int32_t lampSize, int32_t index) {
    using namespace levelmeterlamps;
    // lampSize runs along the meter and stripWidth across it, so the two change places with the
    // orientation.
    const int32_t width = isVertical ? stripWidth : lampSize;
    const int32_t height = isVertical ? lampSize : stripWidth;
    // Only image 0 is compared with the stored size. Image 1 is built from the call for image 0,
    // which has stored the new size by then.
    if (index == 0 && width == lampImageWidth && height == lampImageHeight) return nullptr;
    CImageLayer* layer = lampImages[index];
    if (!layer) return nullptr;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        layer->clear();
    } else {
        CMemoryBlock pixels;
        pixels.setSize(width * height * 4);
        uint8_t* data = pixels.data();
        // The whole image starts as rim, and the loop below paints the body over it. The bytes of
        // a pixel are equal apart from alpha, so the image is a grey ramp that takes its tint when
        // drawn.
        std::fill(data, data + int64_t(width) * height * 4, kRim);
        for (int64_t i = 0; i < int64_t(width) * height; ++i) data[i * 4 + 3] = 255;

        // The body takes one line less than the lamp, which leaves one rim line as the gap to the
        // next lamp. A lamp of size 1 is all body.
        const int32_t lines = std::max(1, lampSize - 1);
        // Chooses the end that holds the rim line: with first = 1 it is the top or left line,
        // otherwise the bottom or right one.
        const bool startsAfterRim = lampSize >= 3 && !zeroBase && (isVertical ? inverted : !inverted);
        const int32_t first = startsAfterRim ? 1 : 0;
        const uint32_t turn = lampSize >= 3 ? uint32_t(std::ceil((lampSize - 2) * 0.99)) : 2u;
        // Fixed-point ramp over the full 32 bits. With lampSize 6, turn is 4 and step 1073741823,
        // so the five lines get the levels 255, 240, 224, 208 and 192. The top six bits of m give
        // 0 to 63, which keeps the body between 192 and 255, brighter than the rim.
        const uint32_t step = uint32_t(0xFFFFFFFFu / turn);
        uint32_t m = 0;
        for (int32_t k = 0; k < lines; ++k) {
            const uint8_t level = uint8_t(255 - (m >> 26));
            const int32_t line = first + k;
            if (isVertical) {
                // The first and last pixel across the strip stay rim, so a strip of one or two
                // pixels shows no body.
                for (int32_t x = 1; x < width - 1 && line < height; ++x)
                    std::fill_n(data + (int64_t(line) * width + x) * 4, 3, level);
            } else {
                for (int32_t y = 1; y < height - 1 && line < width; ++y)
                    std::fill_n(data + (int64_t(y) * width + line) * 4, 3, level);
            }
            // m grows for the first turn lines and shrinks after them. At most turn steps are
            // added, so it cannot wrap past 32 bits.
            m = uint32_t(k) <= turn - 1 ? m + step : m - step;
        }
        layer->encodePixels(1.0, 0, data, width, height, 32, 0, 0, 0, 0, double(width), 2, false);
    }
    // Image 1 ends here, which stops the recursion; the work below belongs to image 0.
    if (index != 0) return nullptr;
    // Stored before the column images are built, because buildColumnImage and getLampPosition take
    // the lamp size from these fields.
    lampImageWidth = width;
    lampImageHeight = height;
    // Image 1 is one pixel wider across the strip, for the strips marked in stripWiderFlags.
    TML_CHECK_OWNER(buildLampImage(stripWidth + 1, lampSize, 1), fullName());
    TML_CHECK_OWNER(buildColumnImage(0), fullName());
    requestRedraw();
    return nullptr;
}

// Draws a whole strip at full brightness into one image, each lamp tinted with its entry of
// lampColors. Painting then shows parts of this image at different opacities instead of drawing
// lamp by lamp. Index 1 is the variant for wider strips.
CErrorList* CLevelMeter::buildColumnImage(int32_t index) {
    using namespace levelmeterlamps;
    CImageLayer* column = columnImages[index];
    if (!column) return nullptr;
    const CRect total = viewArea ? viewArea->totalRect() : CRect{};
    const double width = isVertical ? lampImageWidth + index : roundHalfAway(total.width);
    const double height = isVertical ? roundHalfAway(total.height) : lampImageHeight + index;
    // The negated comparisons are true for NaN as well, so a size that is no number clears the
    // image instead of reaching the casts.
    if (lampColors.isEmpty() || !(width >= 1.0) || !(height >= 1.0) || width > kMaxSide ||
        height > kMaxSide) {
        column->clear();
    } else {
        CLinearBitmap bitmap;
        TML_CHECK_OWNER(bitmap.resize(int32_t(width), int32_t(height)), fullName());
        // The alpha pass at the end takes a pixel without colour for a gap, so leftover bytes here
        // would turn up as opaque specks.
        std::fill(bitmap.pixels(), bitmap.pixels() + int64_t(bitmap.stride()) * bitmap.height(), uint8_t(0));
        const CIntRect clip{0, 0, bitmap.width(), bitmap.height()};
        const int32_t z = toPixel(roundTenth(zeroPosition * (lampCount - 1)));
        const CImageLayer* lamp = lampImages[index];
        for (int32_t j = 0; j < lampCount && lamp; ++j) {
            int32_t colourIndex = j;
            // Lamps at equal distance from the zero lamp z share a colour. With z = 5, lamp 6
            // gives 6 - 1 = 5 and lamp 4 gives 10 - 4 - 1 = 5. The clamp below catches indices
            // that fall outside the table.
            if (isMirroredZones) colourIndex = (j > z ? j : 2 * z - j) - 1;
            colourIndex = std::clamp(colourIndex, 0, lampColors.count() - 1);
            const CColor* colour = lampColors[colourIndex];
            if (!colour) continue;
            int32_t x = 0;
            int32_t y = 0;
            // Strip 0 and relative coordinates give the place inside the image, by the same rule
            // that later places lamps in the view.
            getLampPosition(0, j, false, x, y);
            if (zeroBase && isFirstLampTopLeft && isVertical) --y;
            bitmap.drawImageLayer(*lamp, x, y, clip, *colour, 1.0, false);
        }
        // Lamp pixels are opaque, the gaps transparent.
        uint8_t* p = bitmap.pixels();
        // Alpha comes from the colour bytes alone, so a pixel whose three colour bytes are 0
        // counts as a gap.
        for (int64_t i = 0, n = int64_t(bitmap.width()) * bitmap.height(); i < n; ++i, p += 4)
            p[3] = (p[0] | p[1] | p[2]) ? 255 : 0;
        column->encodePixels(1.0, 0, bitmap.pixels(), bitmap.width(), bitmap.height(), 32, 0, 0, 0, 0,
                             double(bitmap.width()), 4, false);
    }
    // As with the lamp images, index 0 goes on to build index 1, and only index 0 asks for the
    // redraw.
    if (index != 0) return nullptr;
    TML_CHECK_OWNER(buildColumnImage(1), fullName());
    requestRedraw();
    return nullptr;
}

// ---- Colours -------------------------------------------------------------------------------------

const CColor* CLevelMeter::tableColor(int32_t index) {
    if (!colorSlots) return nullptr;
    colorSlots->resolve();
    // The table holds one block of colorNames.count() entries per state. With 5 names and state 2,
    // index 1 is read at 1 + 2 * 5 = 11.
    const int64_t at =
        int64_t(index) + int64_t(colorSlots->currentColorState) * colorSlots->colorNames.count();
    if (index < 0 || at >= colorSlots->resolvedColors.count()) {
        logLine("WRONG COLOR INDEX %i", index);
        return colorSlots->fallbackColor();
    }
    return colorSlots->resolvedColors[int(at)];
}

// Gives each lamp a place on the zone gradient from 0 to 1, based on where it lies relative to the
// yellow and red limits, then rebuilds the column images, which have the colours drawn into them.
CErrorList* CLevelMeter::updateLampColors() {
    lampColors.clear();
    // The gradient's colour at a position, or the fallback when the table lacks its entry.
    const auto gradient = [this](double position) -> const CColor* {
        constexpr int32_t kGradientIndex = 3;
        if (!colorSlots) return nullptr;
        colorSlots->resolve();
        const int64_t at =
            kGradientIndex + int64_t(colorSlots->currentColorState) * colorSlots->colorNames.count();
        if (at >= colorSlots->resolvedColors.count()) {
            logLine("WRONG COLOR INDEX %i", kGradientIndex);
            return colorSlots->fallbackColor();
        }
        CString name = colorSlots->prefix;
        name.append("ZoneGradient");
        if (colorSlots->palette) return colorSlots->palette->findColor(name, position);
        if (colorSlots->dynamicPalette) return colorSlots->dynamicPalette->getColor(name, position);
        return colorSlots->fallbackColor();
    };
    // The lamp fraction below divides by lampCount - 1, so one lamp or none is handled here with
    // the start of the gradient.
    if (lampCount <= 1) {
        lampColors.add(gradient(0.0));
        return nullptr;
    }
    if (isRangeValid) {
        // Limits become fractions of the scale. With scaleMin -60 and scaleRange 60, a yellow
        // limit of -20 gives 40 / 60 = 0.667, or 0.333 when inverted.
        redPosition = (zoneRed - scaleMin) / scaleRange;
        yellowPosition = (zoneYellow - scaleMin) / scaleRange;
        if (inverted) {
            redPosition = 1.0 - redPosition;
            yellowPosition = 1.0 - yellowPosition;
        }
    } else {
        // Equal limits make the test for coinciding zones hold; without zeroBase each lamp then
        // gets gradient position 1.
        redPosition = yellowPosition = -0.0001;
    }
    const double r = redPosition;
    const double y = yellowPosition;
    const bool together = std::fabs(y - r) <= kEps;
    for (int32_t i = 0; i < lampCount; ++i) {
        const double c = double(i) / (lampCount - 1);
        double d = 0.0;
        bool upper = false;
        if (r > y) {
            // Red above yellow: the lower half of the gradient runs up to yellow, the upper half
            // from yellow to red, and lamps from red on stay at its end. With yellow 0.6 and red
            // 0.8, c = 0.3 gives d = 0.5 and position 0.125, c = 0.7 gives 0.625, and c = 0.9
            // gives 1.
            if (c < y || together) {
                d = std::fabs(y) <= kEps ? 0.0 : c / y;
            } else {
                upper = true;
                d = c < r ? (c - y) / (r - y) : 1.0;
            }
        } else if (zeroBase) {
            // Here the red limit lies at or below yellow. The position falls from 1 at the scale's
            // start to 0.5 at red, then to 0 at yellow, and stays 0 beyond, because d keeps its
            // initial 0.
            if (c < r || together) {
                upper = true;
                d = std::fabs(r) <= kEps ? 1.0 : 1.0 - c / r;
            } else if (c < y) {
                const double q = 1.0 - (c - r) / (y - r);
                // The mean of the square root and the fourth root is 1 at red and 0 at yellow, so
                // the curve meets its neighbours without a jump. For q = 0.0625 it is (0.25 + 0.5)
                // / 2 = 0.375.
                d = (std::sqrt(q) + std::sqrt(std::sqrt(q))) * 0.5;
            }
        } else {
            // The mirrored case: position 1 up to red, down to 0.5 at yellow and to 0 at the end
            // of the scale. With red 0.2 and yellow 0.4, c = 0.3 gives 0.625 and c = 0.7 gives
            // 0.125.
            if (c < r || together) {
                upper = true;
                d = 1.0;
            } else if (c < y) {
                upper = true;
                d = 1.0 - (c - r) / (y - r);
            } else {
                d = std::fabs(1.0 - y) <= kEps ? 1.0 : 1.0 - (c - y) / (1.0 - y);
            }
        }
        // Squaring d makes the colour change slowly at the start of each half and faster toward
        // its end.
        double position = d * d * 0.5 + (upper ? 0.5 : 0.0);
        if (!std::isfinite(position)) position = 0.0;
        lampColors.add(gradient(position));
    }
    TML_CHECK_OWNER(buildColumnImage(0), fullName());
    return nullptr;
}

// ---- Positions -----------------------------------------------------------------------------------

void CLevelMeter::getLampPosition(int32_t strip, int32_t lamp, bool absolute, int32_t& x, int32_t& y) const {
    using namespace levelmeterlamps;
    const int32_t crossStep = isVertical ? lampImageWidth : lampImageHeight;
    const int32_t p = isVertical ? lampImageHeight : lampImageWidth;
    // Wider strips push the later ones along. With a step of 10 and flags 1, 0, 1, strip 3 starts
    // at 30 + 2 = 32. The sums use 64 bits and are limited to int32_t only at the end.
    int64_t cross = int64_t(strip) * crossStep;
    for (int32_t i = 0; i < strip && i < stripWiderFlags.count(); ++i) cross += stripWiderFlags[i];
    const double length = std::clamp(isVertical ? (viewArea ? viewArea->totalRect().height : 0.0)
                                                : (viewArea ? viewArea->totalRect().width : 0.0),
                                     0.0, 1e6);
    const int64_t lr = int64_t(roundHalfAway(length));
    // Lamp 0 sits at the top or left edge, or else at the far end. With length 100 and lamp size
    // 6, the second case puts lamp 0 at 94 and lamp 1 at 88. Lamps just outside the scale, such as
    // -1, follow the same line.
    const auto axisOf = [&](int64_t k) { return isFirstLampTopLeft ? k * p : lr - p * (k + 1); };
    int64_t axis = 0;
    // kStripOrigin leaves the axis at 0, the start of the strip, which is where the column image
    // is placed.
    if (lamp != kStripOrigin) {
        axis = axisOf(lamp);
        if (zeroBase && zeroPosition > kEps && zeroPosition < 1.0 - kEps) {
            // Moves all lamps together so that the lamp holding the value 0 is centred on its
            // pixel. With length 100, size 6, 16 lamps from the top and zeroPosition 0.5, lamp 8
            // moves from 48 to 48 - 48 - 3 + 50 = 47 and covers 47 to 53 around pixel 50.
            const int64_t zl = int64_t(std::floor(lampCount * zeroPosition));
            // The pixel of the value 0 counted from the axis origin (the top or the left edge):
            // zeroPosition counts from lamp 0's end of the scale.
            const double fromOrigin = isFirstLampTopLeft ? zeroPosition : 1.0 - zeroPosition;
            const int64_t zp = int64_t(roundTenth(fromOrigin * length));
            axis = axis - axisOf(zl) - p / 2 + zp;
        }
    }
    if (absolute && viewArea) {
        const CRect& total = viewArea->totalRect();
        const int64_t left = toPixel(roundHalfAway(total.x));
        const int64_t top = toPixel(roundHalfAway(total.y));
        if (isVertical) {
            cross += left;
            axis += top;
        } else {
            axis += left;
            cross += top;
        }
        if (isHalfLampMargin) cross -= crossStep / 2;
    }
    const int32_t c = int32_t(std::clamp<int64_t>(cross, INT32_MIN, INT32_MAX));
    const int32_t a = int32_t(std::clamp<int64_t>(axis, INT32_MIN, INT32_MAX));
    x = isVertical ? c : a;
    y = isVertical ? a : c;
}

// ---- Display list --------------------------------------------------------------------------------

bool CLevelMeter::isPaintable(int32_t) {
    if (colorSlots && colorSlots->rootColors) {
        colorSlots->resolve();
        const double stamp = colorSlots->rootColors->resolveTime;
        // The stamp is stored before the colours are updated, so one palette change leads to one
        // update.
        if (stamp > paletteStamp) {
            paletteStamp = stamp;
            CErrorList::logAndDelete(updateLampColors());
        }
    }
    if (isLayoutChanged) {
        // Cleared before the rebuild, so a failure is logged once and not repeated on each pass.
        // The three steps run in order, and the first error skips the rest.
        isLayoutChanged = false;
        CErrorList* error = updateLamps();
        if (!error) error = updateChannelRulers();
        if (!error) error = updateLampColors();
        CErrorList::logAndDelete(error);
    }
    // A table left from an earlier layout (a rebuild that failed) is not used. The value ruler is
    // looked up once here and serves every strip of the frame.
    const CRuler* ruler = rulerScale.resolve();
    if (!minMax.resolve() || !isRangeValid || stripWiderFlags.isEmpty() ||
        stripWiderFlags.count() != stripCount() || lampImageWidth == 0 || lampImageHeight == 0 || !ruler) {
        // Nothing is painted, and the next content check compares with nothing.
        drawItems.clear();
        return false;
    }
    buildDrawList(ruler);
    return true;
}

// Compares the list last built with a fresh one and gathers the area that differs. The fresh list
// stays in drawItems afterwards.
bool CLevelMeter::isContentChanged() {
    changedRect = CRect{};
    // New colours or a new geometry repaint; so does a meter that cannot build its list now.
    if (isLayoutChanged) return true;
    if (colorSlots && colorSlots->rootColors) {
        colorSlots->resolve();
        if (colorSlots->rootColors->resolveTime > paletteStamp) return true;
    }
    const CRuler* ruler = rulerScale.resolve();
    if (!minMax.resolve() || !isRangeValid || stripWiderFlags.isEmpty() ||
        stripWiderFlags.count() != stripCount() || lampImageWidth == 0 || lampImageHeight == 0 || !ruler)
        return true;
    COwnedArray<CLevelMeterDrawItem> painted;
    // The old entries have to be set aside first, because buildDrawList clears drawItems.
    painted.assign(drawItems);
    buildDrawList(ruler);
    // Entries are compared by index, so lists of different length cannot be paired, and no area is
    // given.
    if (painted.count() != drawItems.count()) return true;
    // Opacities that give a layer the same weight draw the same pixels; a fill takes none.
    auto same = [this](const CLevelMeterDrawItem& a, const CLevelMeterDrawItem& b) {
        if (a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height || a.colour != b.colour ||
            a.imageX != b.imageX || a.imageY != b.imageY || a.layer != b.layer ||
            a.inMeterCell != b.inMeterCell)
            return false;
        if (a.opacity == b.opacity || !a.layer) return true;
        const double colorOpacity = a.colour ? a.colour->opacity : 1.0;
        return CLinearBitmap::layerWeight(colorOpacity, cumulativeDrawOpacity * a.opacity) ==
               CLinearBitmap::layerWeight(colorOpacity, cumulativeDrawOpacity * b.opacity);
    };
    // The pixels an entry can reach: its cell, or for a marker outside it the lamp image at its
    // place; a pixel more on each side for the rounding of fractional edges.
    const CRect total = viewArea ? viewArea->totalRect() : CRect{};
    auto reach = [&total](const CLevelMeterDrawItem& item) {
        CRect r{item.x, item.y, item.width, item.height};
        if (!item.inMeterCell) {
            // Image places are absolute while cells are relative to the view, so the view's origin
            // is taken off to make both comparable.
            r = item.layer ? CRect{item.imageX - total.x, item.imageY - total.y,
                                   double(item.layer->fullWidth()), double(item.layer->fullHeight())}
                           : CRect{0.0, 0.0, total.width, total.height};
        }
        return CRect{r.x - 1.0, r.y - 1.0, r.width + 2.0, r.height + 2.0};
    };
    bool changed = false;
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    for (int i = 0; i < painted.count(); ++i) {
        if (same(*painted[i], *drawItems[i])) continue;
        // Both places count: the old one has to be erased and the new one drawn.
        for (const CRect& r : {reach(*painted[i]), reach(*drawItems[i])}) {
            // changedRect is set only after the loop, so this return reports a change without an
            // area.
            if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) ||
                !std::isfinite(r.height))
                return true;
            if (!changed) {
                left = r.x;
                top = r.y;
                right = r.x + r.width;
                bottom = r.y + r.height;
                changed = true;
            } else {
                left = std::min(left, r.x);
                top = std::min(top, r.y);
                right = std::max(right, r.x + r.width);
                bottom = std::max(bottom, r.y + r.height);
            }
        }
    }
    if (changed) changedRect = CRect{left, top, right - left, bottom - top};
    return changed;
}

// Gives the area found by the last isContentChanged, which has to run first. On false, rect is
// left as it was.
bool CLevelMeter::contentChangeRect(CRect& rect) {
    if (changedRect.isEmpty()) return false;
    rect = changedRect;
    return true;
}

// Entries are painted in the order they are added, so for each strip the bar or density comes
// first, then the peak marker, then the threshold line on top.
void CLevelMeter::buildDrawList(const CRuler* ruler) {
    if (!ruler) ruler = rulerScale.resolve();
    drawItems.clear();
    if (sourceCount() == 0 || listeners.isEmpty()) return;
    // The minimal form has a single strip 0, fed by the summed value and peak instead of by
    // channels.
    if (isMinimal) {
        if (activeChannelCount <= 0) {
            addLampRun(0, -1, lampCount, 0.0);
        } else if (isDensityMode) {
            if (densityBins.isEmpty()) densityBins.setCount(1);
            addDensityRuns(0, *densityBins[0]);
        } else {
            addBar(ruler, 0, sumValue.value);
        }
        if (activeChannelCount > 0 && isPeakShown) addPeakMarker(ruler, 0, sumPeak.value);
        if (hasThreshold) addThresholdMarker(ruler, 0);
        return;
    }
    CLevelMeterListener* first = listeners[0];
    const int32_t strips = stripCount();
    for (int32_t i = 0; i < strips; ++i) {
        const auto isLive = [&](int32_t k) {
            return multibandDisplay ? first->isBandLive(k) : first->isChannelLive(k);
        };
        const auto groupOf = [&](int32_t k) {
            return k >= 0 && k < first->channelGroups.count() ? first->channelGroups[k] : -1;
        };
        int32_t c = -1;
        if (isLive(i)) {
            c = i;
        } else {
            // A strip without a live source borrows the first live one before it, within its own
            // channel group unless bands are shown. If strip 1 is dead and strip 0 is live in the
            // same group, both show channel 0.
            for (int32_t k = 0; k < i; ++k)
                if (isLive(k) && (multibandDisplay || groupOf(k) == groupOf(i))) {
                    c = k;
                    break;
                }
        }
        double value = -400.0;
        bool active = false;
        if (c >= 0) {
            if (!multibandDisplay) {
                // The first readings hold several entries per channel. With 8 of them and 2 second
                // readings, per is 4 and channel 1 starts at index 4.
                const int32_t seconds = first->channelSecondReadings.count();
                const int32_t per = seconds > 0 ? first->channelFirstReadings.count() / seconds : 1;
                const int64_t at = int64_t(per) * c;
                if (at < first->channelFirstReadings.count())
                    value = first->channelFirstReadings[int(at)].value;
                active = first->isChannelLive(c);
            } else if (c < first->bandCount()) {
                value = first->bandFirstValues[c];
                // Turns a linear value into decibels: 0.5 gives about -6. The added 1e-20 keeps
                // the logarithm away from 0 and sets the floor at -400, the same as the starting
                // value.
                if (!rawData) value = 20.0 * std::log10(std::fabs(value) + 1e-20);
                active = first->isBandLive(c);
            }
        }
        if (c < 0 || !active) {
            addLampRun(i, -1, lampCount, 0.0);
        } else if (isDensityMode) {
            // Grown before the access, since the bins are indexed by source c, which can differ
            // from strip i.
            if (densityBins.count() < c + 1) densityBins.setCount(c + 1);
            addDensityRuns(i, *densityBins[c]);
        } else {
            addBar(ruler, i, value);
        }
        if (c >= 0 && isPeakShown) {
            double peak = -400.0;
            if (!multibandDisplay) {
                if (c < first->channelSecondReadings.count()) peak = first->channelSecondReadings[c].value;
            } else {
                const double linear = c < first->bandSecondValues.count() ? first->bandSecondValues[c] : 1.0;
                peak = 20.0 * std::log10(std::fabs(linear) + 1e-20);
            }
            addPeakMarker(ruler, i, peak);
        }
        // Looked up by the strip, not by the source it shows, so a strip with a borrowed source
        // keeps its own threshold.
        if (hasThreshold) addThresholdMarker(ruler, i);
    }
}

// Lights the lamps between the value and a base: 0 with zeroBase, otherwise the low end of the
// scale. A value at or below that end is its own base, which gives the bar no length.
void CLevelMeter::addBar(const CRuler* ruler, int32_t strip, double value) {
    double base = value;
    if (zeroBase)
        base = 0.0;
    else if (isRangeValid && scaleFraction(value) > 0.0)
        base = inverted ? scaleMin + scaleRange : scaleMin;
    double lo = lampUnits(ruler, value);
    double hi = lampUnits(ruler, base);
    // A value that is no number, or infinite, lights nothing.
    if (!std::isfinite(value) || !std::isfinite(lo) || !std::isfinite(hi)) {
        addLampRun(strip, -1, lampCount, 0.0);
        return;
    }
    if (lo - hi > kEps) std::swap(lo, hi);
    // Limits both ends to just outside the scale, so the casts to int32_t cannot overflow.
    lo = std::clamp(lo, -1.0, double(lampCount) + 1.0);
    hi = std::clamp(hi, -1.0, double(lampCount) + 1.0);
    const int32_t t = int32_t(std::floor(lo));
    const int32_t u = int32_t(std::floor(hi));
    // Five runs cover the strip without overlap, and the lamps at the two ends are lit in part.
    // With 10 lamps, lo 2.25 and hi 5.5, lamps 0 and 1 are unlit, lamp 2 gets 0.75, lamps 3 to 5
    // get 1, lamp 6 gets 0.5, and 7 to 9 are unlit. Runs that come out empty are dropped by
    // addLampRun.
    addLampRun(strip, 0, t - 1, 0.0);
    addLampRun(strip, t, t, 1.0 - (lo - t));
    addLampRun(strip, t + 1, u, 1.0);
    addLampRun(strip, u + 1, u + 1, hi - u);
    addLampRun(strip, u + 2, lampCount - 1, 0.0);
}

void CLevelMeter::addDensityRuns(int32_t strip, const CArray<double>& bins) {
    int32_t start = -1;
    double current = 0.0;
    // Joins neighbouring lamps of nearly equal intensity into one entry. Bins 0, 0, 0.5, 0.5, 0
    // with 5 lamps give the runs -1 to 1 at 0, 2 to 3 at 0.5 and 4 to 5 at 0. Missing bins and
    // values that are not finite count as 0.
    for (int32_t j = 0; j <= lampCount; ++j) {
        double v = j < bins.count() ? bins[j] : 0.0;
        v = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
        // Measured against the start of the run, not the previous lamp, so a slow drift still
        // begins a new run once it exceeds 0.001.
        if (std::fabs(v - current) <= 0.001) continue;
        addLampRun(strip, start, j - 1, current);
        start = j;
        current = v;
    }
    addLampRun(strip, start, lampCount, current);
}

// Adds one entry that shows lamps first to last of the strip's column image. The cell selects the
// part to show, and the intensity sets its opacity.
void CLevelMeter::addLampRun(int32_t strip, int32_t first, int32_t last, double intensity) {
    if (last < first || !viewArea || strip < 0 || strip >= stripWiderFlags.count()) return;
    const CRect total = viewArea->totalRect();
    const int32_t p = lampSize();
    int32_t px = 0;
    int32_t py = 0;
    // The cell starts at its top or left lamp, which is the last of the run when lamp 0 lies at
    // the far end.
    getLampPosition(strip, isFirstLampTopLeft ? first : last, true, px, py);
    const double n = double(last) - first + 1.0;
    CRect rect{px - total.x, py - total.y, 0.0, 0.0};
    if (isVertical) {
        rect.width = total.width;
        rect.height = p * n;
    } else {
        rect.width = p * n;
        rect.height = total.height;
    }
    if (isDensityMode && lampOffset > 0 && rect.width >= 1e-5 && rect.height >= 1e-5) {
        // The partial lamp at the column's far end stays empty.
        CRect region{0.0, 0.0, total.width, total.height};
        // With height 100 and lampOffset 4, the usable region is 0 to 96 when lamp 0 is at the top
        // and 4 to 100 otherwise. The run is cut to it; one that lies outside gets size 0 but is
        // still added.
        if (isVertical) {
            region.height = total.height - lampOffset;
            if (!isFirstLampTopLeft) region.y = lampOffset;
        } else {
            region.width = total.width - lampOffset;
            if (!isFirstLampTopLeft) region.x = lampOffset;
        }
        if (region.width < 1e-5 || region.height < 1e-5) {
            rect.width = rect.height = 0.0;
        } else {
            const double left = std::max(rect.x, region.x);
            const double top = std::max(rect.y, region.y);
            const double right = std::min(rect.x + rect.width, region.x + region.width);
            const double bottom = std::min(rect.y + rect.height, region.y + region.height);
            rect = CRect{left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
        }
    }
    CLevelMeterDrawItem* item = drawItems.addNew();
    // Unlit lamps keep a tenth of the opacity so the column stays visible. Intensity 0.5 gives
    // 0.55, times drawOpacity, and a quarter of that while the meter is disabled.
    item->opacity =
        std::clamp(intensity * 0.9 + 0.1, 0.0, 1.0) * drawOpacity * (isDisabledInChain() ? 0.25 : 1.0);
    item->x = rect.x;
    item->y = rect.y;
    item->width = rect.width;
    item->height = rect.height;
    if (colorSlots) {
        colorSlots->resolve();
        item->colour = colorSlots->disabledColor ? colorSlots->disabledColor : colorSlots->fallbackColor();
    }
    // The image stays at the strip's origin for every run, so only the cell moves and the lamps
    // line up across runs.
    getLampPosition(strip, kStripOrigin, true, item->imageX, item->imageY);
    item->layer = columnImages[stripWiderFlags[strip] ? 1 : 0];
    item->inMeterCell = true;
}

void CLevelMeter::addPeakMarker(const CRuler* ruler, int32_t strip, double peak) {
    using namespace levelmeterlamps;
    if (!viewArea || strip < 0 || strip >= stripWiderFlags.count()) return;
    double a = lampUnits(ruler, peak);
    if (!std::isfinite(a)) return;
    a = std::clamp(a, -1.0, double(lampCount) + 1.0);
    const int32_t f = int32_t(std::floor(a));
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    getLampPosition(strip, f, true, ax, ay);
    getLampPosition(strip, f + 1, true, bx, by);
    // Interpolates between two neighbouring lamps, so the marker glides instead of jumping. With
    // lamps at 60 and 66 and a peak halfway between, it is drawn at 63.
    const double along = a - f;
    const double aAxis = isVertical ? ay : ax;
    const double bAxis = isVertical ? by : bx;
    double axis = roundTenth(aAxis * (1.0 - along) + bAxis * along);
    const CRect& total = viewArea->totalRect();
    const double origin = isVertical ? total.y : total.x;
    const double length = isVertical ? total.height : total.width;
    // Keeps the marker whole at the high end of the scale. With origin 0, length 100 and lamp size
    // 6, it stops at 94 when lamp 0 is at the top or left, and at 0 otherwise.
    if (isFirstLampTopLeft)
        axis = std::min(axis, roundTenth(origin + length - lampSize()));
    else
        axis = std::max(axis, roundTenth(origin));
    const double fraction = scaleFraction(peak);
    // A peak exactly on the red limit counts as red, and kEps absorbs rounding in the two
    // fractions.
    const bool red = fraction > redPosition || std::fabs(fraction - redPosition) <= kEps;
    CLevelMeterDrawItem* item = drawItems.addNew();
    item->opacity = 1.0;
    item->colour = tableColor(red ? 1 : 0);
    item->imageX = isVertical ? ax : toPixel(axis);
    item->imageY = isVertical ? toPixel(axis) : ay;
    item->layer = lampImages[stripWiderFlags[strip] ? 1 : 0];
    // The marker has no cell of its own: paint draws it through the total cell, and
    // isContentChanged works out its reach from the image place.
    item->inMeterCell = false;
}

void CLevelMeter::addThresholdMarker(const CRuler* ruler, int32_t strip) {
    if (!viewArea || strip < 0 || strip >= stripWiderFlags.count()) return;
    const auto* entry = thresholds.find(strip);
    if (!entry || !ruler) return;
    const double pos = ruler->scale.valueToPosition(entry->value(), false, true);
    int32_t px = 0;
    int32_t py = 0;
    // Lamp 0 serves only for the coordinate across the strip; the place along the meter comes from
    // the ruler.
    getLampPosition(strip, 0, true, px, py);
    const CImageLayer* lamp = lampImages[stripWiderFlags[strip] ? 1 : 0];
    const CRect& total = viewArea->totalRect();
    CLevelMeterDrawItem* item = drawItems.addNew();
    if (isVertical)
        *item = CLevelMeterDrawItem{1.0, px - total.x, pos, double(lamp ? lamp->fullWidth() : 0), 2.0};
    else
        *item = CLevelMeterDrawItem{1.0, pos, py - total.y, 2.0, double(lamp ? lamp->fullHeight() : 0)};
    item->colour = tableColor(2);
    // Without a layer, paint fills the cell with the colour, which makes this a line two pixels
    // thick across the strip.
    item->layer = nullptr;
    item->inMeterCell = true;
}

void CLevelMeter::paint() {
    for (const CLevelMeterDrawItem* item : drawItems) {
        int32_t cell = totalCellIndex;
        if (item->inMeterCell) {
            cell = meterCell;
            // One meter cell is shared by all entries, so its rectangle has to be set right before
            // the entry that uses it is drawn.
            setCellRect(meterCell, CRect{item->x, item->y, item->width, item->height});
        }
        if (item->layer)
            drawImageLayer(item->layer, item->imageX, item->imageY, cell, item->colour, item->opacity, false,
                           false);
        else if (item->colour)
            fillCell(cell, item->colour, 255);
    }
}

} // namespace tml
