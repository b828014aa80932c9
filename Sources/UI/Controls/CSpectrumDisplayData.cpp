#include "UI/Controls/CSpectrumDisplayData.h"

#include "Audio/CAudioVizDataSpectrum.h"

#include <cmath>

namespace tml {

namespace spectrumdisplaydata {

// Smoothing widths in octaves, by smoothing index 1 to 11.
constexpr double kSmoothingOctaves[CSpectrumDisplayData::kSmoothingRows] = {
    1.0 / 6.0, 1.0 / 5.0, 1.0 / 4.0, 1.0 / 3.0, 1.0 / 2.0, 2.0 / 3.0, 3.0 / 4.0, 1.0, 1.5, 2.0, 2.5};
constexpr double kTiny = 1e-20;
constexpr double kPi = 3.14159265358979323846;
constexpr double kNoRange = 0x1p-52;
// The level of a grid point that lies beyond the spectrum, or whose band has no weight.
constexpr double kSilence = -200.0;
// Bands of at least this many bins are averaged over the bins, narrower ones over 12 samples.
constexpr int64_t kDirectBins = 12;
constexpr double kSamplesPerBand = 12.0;

// Catmull-Rom interpolation of values[0 .. count - 1] at x, indices clamped to the ends, with its
// tangents limited as in a monotone cubic (Fritsch-Carlson): zero at a peak or a dip, at most three
// times the steeper-side slope elsewhere. Between two values the curve then stays between them
// and a peak is drawn at its value; the plain cubic swings tens of decibels past a bin next to
// the -200 dB floor. On smooth data the tangents are the Catmull-Rom ones.
double catmullRom(const double* values, int32_t count, double x) {
    if (count <= 0) return 0.0;
    double k = std::floor(x);
    if (!(k > -2.0)) k = -2.0;
    if (k > double(count) + 1.0) k = double(count) + 1.0;
    const double u = x - k;
    const int64_t base = int64_t(k);
    auto at = [&](int64_t i) { return values[i < 0 ? 0 : (i >= count ? count - 1 : i)]; };
    const double p0 = at(base - 1), p1 = at(base), p2 = at(base + 1), p3 = at(base + 2);
    auto tangent = [](double before, double after) {
        if (!(before * after > 0.0)) return 0.0;
        const double bound = 3.0 * std::fmin(std::fabs(before), std::fabs(after));
        const double t = 0.5 * (before + after);
        return t > bound ? bound : t < -bound ? -bound : t;
    };
    const double m1 = tangent(p1 - p0, p2 - p1);
    const double m2 = tangent(p2 - p1, p3 - p2);
    const double u2 = u * u;
    const double u3 = u2 * u;
    return (2.0 * u3 - 3.0 * u2 + 1.0) * p1 + (u3 - 2.0 * u2 + u) * m1 + (3.0 * u2 - 2.0 * u3) * p2 +
           (u3 - u2) * m2;
}

double toDb(double power) {
    return 10.0 * std::log10(std::fabs(power) + kTiny);
}

} // namespace spectrumdisplaydata

using namespace spectrumdisplaydata;

CSpectrumDisplayData::CSpectrumDisplayData() = default;

CSpectrumDisplayData::~CSpectrumDisplayData() {
    delete combined;
    combined = nullptr;
    channels.clear();
}

void CSpectrumDisplayData::setChannelCount(int32_t count) {
    if (count < 0) count = 0;
    const int32_t old = channelFlags.count();
    channels.setCount(count);
    channelFlags.setCount(count);
    for (int32_t c = old; c < count; ++c) channelFlags[c] = 0;
}

int32_t CSpectrumDisplayData::firstShownChannel() const {
    const int32_t n = channelFlags.count() < channels.count() ? channelFlags.count() : channels.count();
    for (int32_t c = 0; c < n; ++c)
        if (channelFlags[c]) return c;
    return -1;
}

bool CSpectrumDisplayData::combineChannels() {
    const int32_t first = firstShownChannel();
    if (first < 0) {
        combined->setCount(0);
        return false;
    }
    const CAudioVizDataSpectrum& lead = *channels[first];
    sampleRate = lead.sampleRate;
    combined->sampleRate = lead.sampleRate;
    combined->fftSize = lead.fftSize;
    combined->mode = lead.mode;
    combined->averagingTime = lead.averagingTime;
    binCount = lead.count();
    const bool maximum = lead.mode == 1 || lead.mode == 3;
    if (binCount == 0) {
        combined->setCount(0);
        return false;
    }
    combined->setCount(binCount);
    double* out = combined->values();
    int32_t participants = 0;
    const int32_t n = channelFlags.count() < channels.count() ? channelFlags.count() : channels.count();
    for (int32_t c = first; c < n; ++c) {
        if (!channelFlags[c]) continue;
        const CAudioVizDataSpectrum& channel = *channels[c];
        if (channel.count() != binCount || channel.sampleRate != sampleRate) continue;
        const double* in = channel.values();
        if (participants == 0) {
            for (int32_t i = 0; i < binCount; ++i) out[i] = in[i];
        } else if (maximum) {
            for (int32_t i = 0; i < binCount; ++i)
                if (in[i] > out[i]) out[i] = in[i];
        } else {
            for (int32_t i = 0; i < binCount; ++i) out[i] += in[i];
        }
        ++participants;
    }
    if (!maximum && participants > 1) {
        const double scale = 1.0 / participants;
        for (int32_t i = 0; i < binCount; ++i) out[i] *= scale;
    }
    return true;
}

void CSpectrumDisplayData::updateSlopeOffsets(double ratio) {
    const int32_t fftSize = combined->fftSize;
    if (slopeOffsets.count() == pointCount && minFreq == cachedMinFreq && maxFreq == cachedMaxFreq &&
        fftSize == cachedFftSize)
        return;
    slopeOffsets.setCount(pointCount);
    cachedMinFreq = minFreq;
    cachedMaxFreq = maxFreq;
    cachedFftSize = fftSize;
    // A record without an FFT size adds no size term rather than -inf.
    const double sizeTerm = fftSize > 0 ? 10.0 * std::log10(double(fftSize) / 2048.0) : 0.0;
    double f = minFreq;
    for (int32_t i = 0; i < pointCount; ++i) {
        slopeOffsets[i] = slope * std::log2(f / 1000.0) + sizeTerm;
        f *= ratio;
    }
}

void CSpectrumDisplayData::smoothIntoGrid(int32_t a, int32_t b) {
    const int32_t gridCount = a + b + 4;
    const double w = kSmoothingOctaves[smoothingIndex - 1];
    const double toBin = 2.0 * double(binCount - 1) / sampleRate;
    const double* v = combined->values();
    // The interpolated bands read the bins in dB (amplitude); made once for all grid points.
    CArray<double, 4> amplitudeDb;
    amplitudeDb.setCount(binCount);
    for (int32_t i = 0; i < binCount; ++i) amplitudeDb[i] = 20.0 * std::log10(std::fabs(v[i]) + kTiny);
    const double halfBand = std::pow(2.0, 1.5 * w);
    const double step = std::pow(2.0, 1.0 / 12.0);
    source.setCount(gridCount);
    double frequency = 1000.0 / std::pow(2.0, double(a + 1) / 12.0);
    for (int32_t j = 0; j < gridCount; ++j, frequency *= step) {
        const double lo = frequency / halfBand * toBin;
        const double c = frequency * toBin;
        const double hi = 2.0 * c - lo;
        const double d = hi - lo;
        const double firstBin = std::ceil(lo);
        if (firstBin >= double(binCount) || !(d > 0.0)) {
            source[j] = kSilence;
            continue;
        }
        const int64_t first = int64_t(firstBin < 0.0 ? 0.0 : firstBin);
        double lastBin = std::floor(hi);
        if (lastBin < double(first)) lastBin = double(first);
        if (lastBin >= double(binCount)) lastBin = double(binCount - 1);
        const int64_t last = int64_t(lastBin);
        auto weight = [&](double x) {
            const double r = (1.0 - std::cos(2.0 * kPi * (x - lo) / d)) / 2.0;
            return r * r;
        };
        double sum = 0.0;
        double weights = 0.0;
        if (last - first >= kDirectBins) {
            for (int64_t x = first; x <= last; ++x) {
                const double wx = weight(double(x));
                sum += wx * v[x];
                weights += wx;
            }
        } else {
            for (int32_t m = 0;; ++m) {
                const double x = lo + double(m) * d / kSamplesPerBand;
                if (!(x < hi) || std::floor(x) >= double(binCount)) break;
                const double wx = weight(x);
                sum += wx * std::pow(10.0, catmullRom(amplitudeDb.data(), binCount, x) / 20.0);
                weights += wx;
            }
        }
        source[j] = weights > 0.0 ? toDb(sum / weights) : kSilence;
    }
}

void CSpectrumDisplayData::computePoints() {
    points.clear();
    if (!combined) combined = new CAudioVizDataSpectrum();
    sampleRate = 0.0;
    binCount = 0;
    const bool hasData = combineChannels();

    // Settings outside the geometry's domain draw nothing (no NaN counts or positions).
    if (!hasData || pointCount < 2 || !(minFreq > 0.0) || !(maxFreq > minFreq) || !std::isfinite(maxFreq))
        return;
    if (2.0 * minFreq > sampleRate) return;

    const double ratio = std::exp(std::log(maxFreq / minFreq) / double(pointCount - 1));
    updateSlopeOffsets(ratio);

    // Source values S (dB) and the columns' centres and edges in S's index space.
    int32_t sourceCount = 0;
    const double* values = nullptr;
    double centre = 0.0;
    double left = 0.0;
    double step = 0.0;
    double limit = 0.0;
    const bool smoothed = smoothingIndex >= 1 && smoothingIndex <= kSmoothingRows;
    if (!smoothed) {
        double* bins = combined->values();
        for (int32_t i = 0; i < binCount; ++i) bins[i] = toDb(bins[i]);
        values = bins;
        sourceCount = binCount;
        centre = minFreq * 2.0 * double(binCount - 1) / sampleRate;
        left = centre / std::sqrt(ratio);
        limit = double(sourceCount);
    } else {
        const int32_t a = int32_t(std::ceil(12.0 * std::log2(1000.0 / minFreq)));
        const int32_t b = int32_t(std::ceil(12.0 * std::log2(maxFreq / 1000.0)));
        smoothIntoGrid(a, b);
        values = source.data();
        sourceCount = source.count();
        auto gridIndex = [a](double f) { return double(a) + 1.0 + 12.0 * std::log2(f / 1000.0); };
        centre = gridIndex(minFreq);
        step = (gridIndex(maxFreq) - centre) / double(pointCount - 1);
        left = centre - step / 2.0;
        limit = gridIndex(sampleRate / 2.0) + step;
    }

    if (std::fabs(maxDb - minDb) <= kNoRange) return;

    const double firstCentre = centre;
    points.setCount(pointCount);
    const double span = maxDb - minDb;
    for (int32_t i = 0; i < pointCount; ++i) {
        if (!(centre < limit)) {
            points.setCount(i);
            return;
        }
        const double right = smoothed ? left + step : left * ratio;
        const double width = right - left;
        double maximum = 0.0;
        if (width >= 1.0) {
            // The values whose index lies in [left, right): those the column covers. The window
            // starts inside S, also where a wide column's left edge lies past its end.
            double from = std::ceil(left);
            if (from < 0.0) from = 0.0;
            if (from > double(sourceCount - 1)) from = double(sourceCount - 1);
            double to = std::ceil(right);
            if (to > double(sourceCount)) to = double(sourceCount);
            const int64_t begin = int64_t(from);
            const int64_t end = int64_t(to);
            maximum = values[begin];
            for (int64_t k = begin + 1; k < end; ++k)
                if (values[k] > maximum) maximum = values[k];
        }
        // A column never shows less than the loudest value it covers, so a pure tone peaks at its
        // level whatever the zoom: narrower than one value, the interpolation at its centre,
        // raised to a value that lies inside the column; up to four values wide, the higher of the
        // maximum and the interpolation; wider, the maximum.
        double value = maximum;
        if (width < 4.0) {
            const double interpolated = catmullRom(values, sourceCount, centre);
            if (width < 1.0) {
                value = interpolated;
                const double inside = std::ceil(left);
                if (inside < right && inside >= 0.0 && inside < double(sourceCount) &&
                    values[int64_t(inside)] > value)
                    value = values[int64_t(inside)];
            } else if (interpolated > value) {
                value = interpolated;
            }
        }
        value += slopeOffsets[i] + gainShift;
        points[i] = CPoint{originX + double(i), top + (bottom - top) * (1.0 - (value - minDb) / span)};
        if (smoothed) {
            centre = firstCentre + double(i + 1) * step;
            left = centre - step / 2.0;
        } else {
            centre *= ratio;
            left = right;
        }
    }
}

} // namespace tml
