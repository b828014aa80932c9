#pragma once
// The display record of a spectrum view: the last spectrum record of each audio channel, which of
// them are shown, the view's display settings, and the curve computePoints makes of them: one
// point per visible pixel column, x and y in window pixels.
//
// computePoints combines the shown channels that match the first shown one in bin count and
// sample rate (their mean, or their element-wise maximum when the first one's mode is 1 or 3),
// optionally smooths them over fractional octaves (smoothingIndex 1 to 11, on a 1/12-octave grid),
// tilts them by slope dB per octave about 1000 Hz (plus 10 log10(fftSize / 2048)), adds gainShift
// and maps minDb..maxDb to bottom..top. A column that spans less than one source value takes the
// interpolation, four or more their maximum, and between the two a blend. The curve ends at the
// first column whose centre lies at or above the spectrum's end. Degenerate settings (fewer than
// two points, a frequency not above 0, maxFreq not above minFreq, no level range, a sample rate
// below twice minFreq) give no points.
//
// Note that combined holds decibels, not power, after a computation that did not smooth.
//
// User-interface thread only.
#include "Core/CArray.h"
#include "Core/COwnedArray.h"
#include "UI/CPoint.h"

#include <cstdint>

namespace tml {

class CAudioVizDataSpectrum;

class CSpectrumDisplayData {
public:
    // Rows of the smoothing width table: indices 1 to kSmoothingRows.
    static constexpr int32_t kSmoothingRows = 11;

    CSpectrumDisplayData();
    CSpectrumDisplayData(const CSpectrumDisplayData&) = delete;
    CSpectrumDisplayData& operator=(const CSpectrumDisplayData&) = delete;
    ~CSpectrumDisplayData();

    void computePoints();
    // Resizes the per-channel records and flags together: new records are empty spectra, new flags
    // 0; shrinking deletes the records beyond count.
    void setChannelCount(int32_t count);
    int32_t channelCount() const { return channels.count(); }
    // The first shown channel, or -1.
    int32_t firstShownChannel() const;

    COwnedArray<CAudioVizDataSpectrum> channels;
    CArray<uint8_t, 32> channelFlags;
    CArray<CPoint, 2> points;
    double slope = 0.0;
    int32_t smoothingIndex = 0;
    double minFreq = 0.0;
    double maxFreq = 0.0;
    int32_t pointCount = 0;
    double minDb = 0.0;
    double maxDb = 0.0;
    double gainShift = 0.0;
    double originX = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    CArray<double, 4> slopeOffsets;
    int32_t cachedFftSize = 0;
    double cachedMinFreq = 0.0;
    double cachedMaxFreq = 0.0;
    double sampleRate = 0.0;
    int32_t binCount = 0;
    CAudioVizDataSpectrum* combined = nullptr;

private:
    // Combines the shown channels into combined; false when there is nothing to show.
    bool combineChannels();
    void updateSlopeOffsets(double ratio);
    // The smoothed 1/12-octave grid of combined into source; its index of frequency f in gridIndex.
    void smoothIntoGrid(int32_t a, int32_t b);

    // The source values of the columns (dB) and the temporary of the smoothing.
    CArray<double, 4> source;
};

} // namespace tml
