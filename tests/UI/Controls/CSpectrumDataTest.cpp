// The stored spectrum data set (levels, packing, versions, untrusted counts) and the display
// computation of the spectrum views: combining channels, the degenerate settings, the end of the
// spectrum, the width of a column, the level a pure tone reads at any zoom, the slope and FFT-size
// offsets and the mapping to pixels.
#include "UI/Controls/CSpectrumData.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CMemoryReader.h"
#include "Core/StreamTestSupport.h"
#include "UI/Controls/CSpectrumDisplayData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tml;
using tml::test::Bytes;
using tml::test::contentOf;
using tml::test::takeErrorText;

namespace spectrumdatatest {

// An "aspc" stream of version 1 with the given level count field and packed bytes.
Bytes aspcStream(int32_t levelCount, const Bytes& packed, int32_t version = 1) {
    CMemoryWriteBuffer out;
    EXPECT_EQ(takeErrorText(out.writeInt(version)), "");
    EXPECT_EQ(takeErrorText(out.writeDouble(48000.0)), "");
    EXPECT_EQ(takeErrorText(out.writeInt(4096)), "");
    EXPECT_EQ(takeErrorText(out.writeInt(2)), "");
    EXPECT_EQ(takeErrorText(out.writeDouble(0.25)), "");
    EXPECT_EQ(takeErrorText(out.writeString(CString("Main"))), "");
    EXPECT_EQ(takeErrorText(out.writeString(CString("L R"))), "");
    EXPECT_EQ(takeErrorText(out.writeInt(levelCount)), "");
    if (!packed.empty()) {
        EXPECT_EQ(takeErrorText(out.write(packed.data(), int(packed.size()))), "");
    }
    return contentOf(out);
}

std::string load(CSpectrumData& set, const Bytes& bytes) {
    CMemoryBlock block;
    block.assign(bytes.data(), int(bytes.size()));
    return takeErrorText(set.loadFromMemory(block));
}

TEST(SpectrumDataTest, ThreeLevelsReadFromFiveBytesAndWriteBackUnchanged) {
    // Levels 0x123, 0xFFF and 0 packed: 23 F1 FF, then 00 00 (the odd last one).
    const Bytes packed = {0x23, 0xF1, 0xFF, 0x00, 0x00};
    const Bytes stream = aspcStream(3, packed);
    CSpectrumData set;
    ASSERT_EQ(load(set, stream), "");
    EXPECT_EQ(set.getTypeId(), 0x63707361u);
    EXPECT_EQ(set.levelCount, 3);
    EXPECT_EQ(set.packedLevels.size(), 5);
    EXPECT_EQ(set.level(0), 0x123);
    EXPECT_EQ(set.level(1), 0xFFF);
    EXPECT_EQ(set.level(2), 0);
    EXPECT_EQ(set.fftSize, 4096);
    EXPECT_EQ(set.mode, 2);

    CAudioVizDataSpectrum record;
    CString group, channels;
    set.getVizData(record, group, channels);
    EXPECT_EQ(group, "Main");
    EXPECT_EQ(channels, "L R");
    EXPECT_EQ(record.sampleRate, 48000.0);
    EXPECT_EQ(record.fftSize, 4096);
    EXPECT_EQ(record.averagingTime, 0.25);
    ASSERT_EQ(record.count(), 3);
    EXPECT_NEAR(record.values()[1] / 100.0, 1.0, 1e-12) << "level 4095 is +20 dB";
    EXPECT_NEAR(record.values()[2] / 1e-18, 1.0, 1e-12) << "level 0 is -180 dB";
    EXPECT_NEAR(10.0 * std::log10(record.values()[0]), 0x123 * 200.0 / 4095.0 - 180.0, 1e-9);

    CMemoryWriteBuffer out;
    ASSERT_EQ(takeErrorText(set.write(out)), "");
    EXPECT_EQ(contentOf(out), stream);
}

TEST(SpectrumDataTest, AnotherVersionReadsAsNothing) {
    CSpectrumData set;
    ASSERT_EQ(load(set, aspcStream(3, {1, 2, 3, 4, 5}, 2)), "");
    EXPECT_EQ(set.levelCount, 0);
    EXPECT_EQ(set.packedLevels.size(), 0);
    EXPECT_EQ(set.sampleRate, 0.0);
    EXPECT_TRUE(set.groupName.isEmpty());
}

TEST(SpectrumDataTest, TruncatedStreamsAndHostileCountsFailBeforeAllocating) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"negative count", aspcStream(-1, {})},
        {"count 2^30 in a short stream", aspcStream(1 << 30, {1, 2, 3})},
        {"largest count", aspcStream(0x7FFFFFFF, {})},
        {"one byte of levels short", aspcStream(4, {1, 2, 3, 4, 5})},
        {"cut inside the header", Bytes{1, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSpectrumData set;
        EXPECT_NE(load(set, c.bytes), "");
        EXPECT_EQ(set.packedLevels.size(), 0);
        // Whatever was read, the record it gives stays within the bytes held.
        CAudioVizDataSpectrum record;
        CString group, channels;
        set.getVizData(record, group, channels);
        EXPECT_EQ(record.count(), 0);
    }
}

// ---- Display computation -------------------------------------------------------------------------

class SpectrumDisplayTest : public ::testing::Test {
protected:
    // A shown channel of count values (dB) at the rate.
    void addChannel(const std::vector<double>& decibels, double rate, int32_t mode = 0,
                    int32_t fftSize = 2048, bool shown = true) {
        const int32_t c = data.channelCount();
        data.setChannelCount(c + 1);
        CAudioVizDataSpectrum& record = *data.channels[c];
        record.setCount(int32_t(decibels.size()));
        for (size_t i = 0; i < decibels.size(); ++i) record.values()[i] = std::pow(10.0, decibels[i] / 10.0);
        record.sampleRate = rate;
        record.mode = mode;
        record.fftSize = fftSize;
        data.channelFlags[c] = shown ? 1 : 0;
    }
    // Pixels equal decibels: y = value for the range 0..100 dB drawn from y 100 (top) to 0.
    void identityMapping(double minFreq, double maxFreq, int32_t points) {
        data.minFreq = minFreq;
        data.maxFreq = maxFreq;
        data.pointCount = points;
        data.minDb = 0.0;
        data.maxDb = 100.0;
        data.top = 100.0;
        data.bottom = 0.0;
        data.originX = 10.0;
    }
    static std::vector<double> flat(int32_t count, double decibels) {
        return std::vector<double>(size_t(count), decibels);
    }
    CSpectrumDisplayData data;
};

TEST_F(SpectrumDisplayTest, NoShownChannelGivesNoPoints) {
    identityMapping(20.0, 20000.0, 100);
    data.computePoints();
    EXPECT_TRUE(data.points.isEmpty());
    addChannel(flat(1025, 30.0), 48000.0, 0, 2048, false);
    data.computePoints();
    EXPECT_TRUE(data.points.isEmpty());
    EXPECT_EQ(data.sampleRate, 0.0);
}

TEST_F(SpectrumDisplayTest, ShownChannelsCombineByMeanOrMaximumAndMismatchesAreLeftOut) {
    // Powers 1 and 3 (0 dB and 4.77 dB); a third channel of another bin count or rate, at 90 dB,
    // takes no part.
    const struct {
        int32_t mode;
        double expected;
    } cases[] = {{0, 2.0}, {1, 3.0}, {2, 2.0}, {3, 3.0}};
    for (const auto& c : cases)
        for (bool otherRate : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "mode " << c.mode << (otherRate ? " other rate" : " other count"));
            data.setChannelCount(0);
            addChannel(flat(9, 0.0), 16.0, c.mode);
            addChannel(flat(9, 10.0 * std::log10(3.0)), 16.0);
            addChannel(flat(otherRate ? 9 : 5, 90.0), otherRate ? 32.0 : 16.0);
            identityMapping(1.0, 4.0, 3);
            data.computePoints();
            ASSERT_EQ(data.points.count(), 3);
            for (const CPoint& p : data.points) EXPECT_NEAR(p.y, 10.0 * std::log10(c.expected), 1e-9);
        }
}

TEST_F(SpectrumDisplayTest, DegenerateSettingsGiveNoPoints) {
    const struct {
        const char* name;
        double minFreq, maxFreq, rate, minDb, maxDb;
        int32_t points;
    } cases[] = {
        {"min 20 Hz at a rate of 30 Hz", 20.0, 25.0, 30.0, 0.0, 100.0, 10},
        {"no level range", 20.0, 200.0, 48000.0, -30.0, -30.0, 10},
        {"one point", 20.0, 200.0, 48000.0, 0.0, 100.0, 1},
        {"no points", 20.0, 200.0, 48000.0, 0.0, 100.0, 0},
        {"min frequency 0", 0.0, 200.0, 48000.0, 0.0, 100.0, 10},
        {"max not above min", 200.0, 200.0, 48000.0, 0.0, 100.0, 10},
        {"max below min", 200.0, 100.0, 48000.0, 0.0, 100.0, 10},
        {"infinite max", 20.0, INFINITY, 48000.0, 0.0, 100.0, 10},
    };
    for (int32_t smoothing : {0, 4})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", smoothing " << smoothing);
            data.setChannelCount(0);
            addChannel(flat(1025, 30.0), c.rate);
            identityMapping(c.minFreq, c.maxFreq, c.points);
            data.minDb = c.minDb;
            data.maxDb = c.maxDb;
            data.smoothingIndex = smoothing;
            data.computePoints();
            EXPECT_EQ(data.points.count(), 0);
        }
}

TEST_F(SpectrumDisplayTest, TheCurveEndsWhereTheSpectrumEnds) {
    // 1025 bins at 48 kHz end one bin above 24 kHz (24023.4 Hz); smoothed, the grid ends one
    // column step above 24 kHz.
    const struct {
        int32_t smoothing;
        int32_t expected;
    } cases[] = {{0, 91}, {4, 92}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.smoothing);
        data.setChannelCount(0);
        addChannel(flat(1025, 30.0), 48000.0);
        identityMapping(20.0, 48000.0, 100);
        data.smoothingIndex = c.smoothing;
        data.computePoints();
        ASSERT_EQ(data.points.count(), c.expected);
        for (int32_t i = 0; i < data.points.count(); ++i) {
            EXPECT_EQ(data.points[i].x, 10.0 + i);
            EXPECT_TRUE(std::isfinite(data.points[i].y)) << i;
        }
    }
}

TEST_F(SpectrumDisplayTest, AColumnTakesInterpolationMaximumOrTheHigherOfBothByItsWidth) {
    // A ramp of k dB at bin k, bins one hertz apart; two columns a ratio of 1.21 apart make the
    // first column 0.190909 x its centre wide.
    std::vector<double> ramp(64);
    for (int32_t k = 0; k < 64; ++k) ramp[size_t(k)] = k;
    const struct {
        double width;
        double expected;
    } cases[] = {
        {1.0, 5.238095238095235}, // the interpolation at the centre, bin 5.238
        {2.5, 14.0},              // the higher of the maximum of bins 12 to 14 and the interpolation 13.095
        {6.0, 34.0},              // the maximum of bins 29 to 34, those in [28.57, 34.57)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        data.setChannelCount(0);
        addChannel(ramp, 126.0);
        const double minFreq = c.width * 1.1 / 0.21;
        identityMapping(minFreq, minFreq * 1.21, 2);
        data.computePoints();
        ASSERT_GE(data.points.count(), 1);
        EXPECT_NEAR(data.points[0].y, c.expected, 1e-9);
    }
}

// The bin levels (dB) of a sine of amplitude 1 at a bin position, analysed as the spectrum
// module does: N samples under a Hann window scaled so that a tone on a bin centre gives 1/2
// (-3.01 dB) in its bin, bins 0 to N/2.
std::vector<double> toneLevels(double bin, int32_t n) {
    const double pi = 3.14159265358979323846;
    std::vector<double> frame(size_t(n), 0.0);
    for (int32_t i = 0; i < n; ++i)
        frame[size_t(i)] = std::sin(2.0 * pi * bin * i / n) * (4.0 / std::sqrt(2.0)) / n * 0.5 *
                           (1.0 - std::cos(2.0 * pi * i / n));
    std::vector<double> cosines(static_cast<size_t>(n)), sines(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        cosines[size_t(i)] = std::cos(2.0 * pi * i / n);
        sines[size_t(i)] = std::sin(2.0 * pi * i / n);
    }
    std::vector<double> levels(size_t(n / 2 + 1), 0.0);
    for (int32_t k = 0; k <= n / 2; ++k) {
        double re = 0.0, im = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            const size_t phase = size_t((int64_t(k) * i) % n);
            re += frame[size_t(i)] * cosines[phase];
            im -= frame[size_t(i)] * sines[phase];
        }
        levels[size_t(k)] = 10.0 * std::log10(re * re + im * im + 1e-30);
    }
    return levels;
}

// A pure tone peaks at the level of its loudest bin at every zoom, in the column over that
// bin, and no column reads above it: columns narrower than a bin (zoomed in), about one bin
// and several bins wide, tones on a bin centre and between two bins. Smoothed, no column reads
// above the tone either.
TEST_F(SpectrumDisplayTest, APureToneReadsItsLevelAtEveryColumnWidth) {
    const double rate = 48000.0;
    const int32_t n = 2048;
    for (const double bin : {100.0, 100.5, 37.0, 250.0, 20.25}) {
        const std::vector<double> levels = toneLevels(bin, n);
        const auto top = std::max_element(levels.begin(), levels.end());
        const double loudest = *top;
        const double frequency = double(top - levels.begin()) * rate / n;
        const struct {
            double minFreq, maxFreq;
            int32_t points;
        } views[] = {{20.0, 16000.0, 141}, {20.0, 16000.0, 176},  {20.0, 16000.0, 220}, {20.0, 16000.0, 400},
                     {20.0, 16000.0, 800}, {20.0, 16000.0, 1600}, {400.0, 8000.0, 176}, {200.0, 7000.0, 500}};
        for (const auto& v : views) {
            SCOPED_TRACE(testing::Message() << "bin " << bin << ", " << v.points << " columns over "
                                            << v.minFreq << ".." << v.maxFreq << " Hz");
            data.setChannelCount(0);
            addChannel(levels, rate, 0, n);
            identityMapping(v.minFreq, v.maxFreq, v.points);
            data.minDb = -150.0;
            data.maxDb = 50.0;
            data.top = 50.0;
            data.bottom = -150.0;
            data.computePoints();
            ASSERT_GT(data.points.count(), 0);
            int32_t peak = 0;
            for (int32_t i = 1; i < data.points.count(); ++i)
                if (data.points[i].y > data.points[peak].y) peak = i;
            EXPECT_NEAR(data.points[peak].y, loudest, 1e-9);
            // The peak's column lies within a column of the loudest bin's.
            const double ratio = std::pow(v.maxFreq / v.minFreq, 1.0 / (v.points - 1));
            const double column = std::log(frequency / v.minFreq) / std::log(ratio);
            EXPECT_LE(std::fabs(peak - column), 1.5);
            for (int32_t smoothing = 1; smoothing <= CSpectrumDisplayData::kSmoothingRows; ++smoothing) {
                data.smoothingIndex = smoothing;
                data.computePoints();
                for (const CPoint& p : data.points)
                    ASSERT_LE(p.y, loudest + 1e-9) << "smoothing " << smoothing;
            }
            data.smoothingIndex = 0;
        }
    }
}

TEST_F(SpectrumDisplayTest, SlopeAndFftSizeOffsetTheCurve) {
    // 500, 1000 and 2000 Hz on a flat spectrum of 0 dB; the slope pivots at 1000 Hz.
    const struct {
        double slope;
        int32_t fftSize;
        double expected[3];
    } cases[] = {
        {3.0, 2048, {-3.0, 0.0, 3.0}},
        {3.0, 4096, {-3.0 + 3.0102999566398120, 3.0102999566398120, 3.0 + 3.0102999566398120}},
        {-6.0, 1024, {6.0 - 3.0102999566398120, -3.0102999566398120, -6.0 - 3.0102999566398120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slope << " dB/oct, FFT " << c.fftSize);
        data.setChannelCount(0);
        addChannel(flat(1025, 0.0), 48000.0, 0, c.fftSize);
        identityMapping(500.0, 2000.0, 3);
        data.minDb = -50.0;
        data.maxDb = 50.0;
        data.slope = c.slope;
        data.cachedMinFreq = -1.0;
        data.computePoints();
        ASSERT_EQ(data.points.count(), 3);
        for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(data.points[i].y - 50.0, c.expected[i], 1e-9) << i;
    }
}

TEST_F(SpectrumDisplayTest, AFlatSpectrumMapsEveryPointToItsLevel) {
    // Power 0.01 (-20 dB), FFT 4096 (+3.0103 dB), gain shift -2 dB, drawn over 200 pixels from
    // y 40 (+10 dB) to y 240 (-90 dB).
    addChannel(flat(2049, -20.0), 44100.0, 0, 4096);
    data.minFreq = 20.0;
    data.maxFreq = 16000.0;
    data.pointCount = 300;
    data.minDb = -90.0;
    data.maxDb = 10.0;
    data.top = 40.0;
    data.bottom = 240.0;
    data.originX = 5.0;
    data.gainShift = -2.0;
    data.computePoints();
    ASSERT_EQ(data.points.count(), 300);
    const double level = -20.0 + 10.0 * std::log10(2.0) - 2.0;
    for (int32_t i = 0; i < 300; ++i) {
        EXPECT_EQ(data.points[i].x, 5.0 + i);
        // y = 40 + 200 (1 - (level + 90) / 100) = 60 - 2 level.
        EXPECT_NEAR((60.0 - data.points[i].y) / 2.0, level, 1e-9) << i;
    }
}

TEST_F(SpectrumDisplayTest, WideSmoothedColumnsPastTheEndStayInsideTheGrid) {
    // Few columns over a range far beyond half the rate: every column's window starts inside the
    // smoothing grid (the sanitizers check the reads) and every point is a number.
    const struct {
        double minFreq, maxFreq, rate;
        int32_t points;
    } cases[] = {{1000.0, 100000.0, 8000.0, 2},
                 {1000.0, 1e6, 2000.0, 3},
                 {20.0, 1e7, 48000.0, 4},
                 {4000.0, 9000.0, 8000.0, 2}};
    for (int32_t smoothing = 1; smoothing <= CSpectrumDisplayData::kSmoothingRows; ++smoothing)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.minFreq << ".." << c.maxFreq << " smoothing " << smoothing);
            data.setChannelCount(0);
            addChannel(flat(65, 10.0), c.rate);
            identityMapping(c.minFreq, c.maxFreq, c.points);
            data.smoothingIndex = smoothing;
            data.computePoints();
            for (const CPoint& p : data.points) EXPECT_TRUE(std::isfinite(p.y));
        }
}

} // namespace spectrumdatatest
