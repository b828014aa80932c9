// The filter response: curves computed lazily on a logarithmic grid that stops at half the
// processing rate, the stages of the generator array evaluated at seven sub-points per grid point
// (references computed here from the generated coefficients), curve counts, spline names, band
// weights and the summary.
#include "FilterResponseTestSupport.h"

#include "Audio/Filters/CAudioFilterStageList.h"

#include <cmath>
#include <complex>
#include <limits>

namespace filterresponsetest2 {

using namespace tml;
using namespace tml::filterresponsetest;

constexpr double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// |H(e^jw)|^2 of a stage, b over 1 + a.
double stagePower(const CAudioFilterStage& stage, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w);
    std::complex<double> num = 0.0, den = 1.0, zk = 1.0;
    for (int m = 0; m < stage.b.count(); ++m, zk *= z1) num += stage.b[m] * zk;
    zk = z1;
    for (int k = 0; k < stage.a.count(); ++k, zk *= z1) den += stage.a[k] * zk;
    return std::norm(num / den);
}

class FilterResponseTest : public FilterResponseTestBase {
protected:
    // The stages the fixture's array generates for band e at the rate.
    void generate(CAudioFilterStageList& stages, int32_t e, double rate) {
        auto* array = find<CAudioFilterGenArray>("keyfilters");
        ASSERT_NE(array, nullptr);
        CUIParamValue v;
        const double type = uiParam("filter-response.filter-type-param")->getValue(v, e, -1)[0];
        CAudioFilterGen* gen = array->getItemGen(int32_t(type));
        ASSERT_NE(gen, nullptr);
        // The values as the response hands them over: by the position of their genname.
        double values[4] = {0, 0, 0, 0};
        const char* params[4][2] = {
            {"freq", "freq-param"}, {"gain", "gain-param"}, {"bw", "bw-param"}, {"length", "length-param"}};
        for (const auto& [genname, param] : params) {
            const auto* node = response->valueIndexMap.find(CString(genname));
            ASSERT_NE(node, nullptr) << genname;
            const std::string path = std::string("filter-response.") + param;
            values[node->value()] = uiParam(path.c_str())->getValue(v, e, -1)[0];
        }
        gen->generate(stages, rate, values, 4, response->valueIndexMap, nullptr, nullptr);
    }
};

TEST_F(FilterResponseTest, NothingIsComputedBeforeARangeAndARepeatedRangeRaisesOnce) {
    TestEventCounter* updates = countEvents(response, "update");
    for (int32_t i = 0; i < response->getCurveCount(); ++i) {
        EXPECT_EQ(response->getFilterCurve(i), nullptr) << i;
        EXPECT_EQ(response->getWeightedCurve(i), nullptr) << i;
    }
    EXPECT_EQ(response->getSummaryCurve(), nullptr);
    EXPECT_EQ(response->getFilterCurve(-1), nullptr);
    EXPECT_EQ(response->getFilterCurve(4), nullptr);

    response->setFrequencyRange(20.0, 20000.0, 50);
    response->setFrequencyRange(20.0, 20000.0, 50);
    EXPECT_EQ(updates->count, 1);
    EXPECT_EQ(response->getCurveLength(0), 0) << "computed only when asked";
    EXPECT_NE(response->getFilterCurve(0), nullptr);
    // A NaN end is never equal to itself.
    response->setFrequencyRange(kNaN, 20000.0, 50);
    response->setFrequencyRange(kNaN, 20000.0, 50);
    EXPECT_EQ(updates->count, 3);
    // A new rate marks every curve again.
    response->setFrequencyRange(20.0, 20000.0, 50);
    ASSERT_NE(response->getSummaryCurve(), nullptr);
    sendRate(96000.0);
    EXPECT_EQ(updates->count, 5);
    EXPECT_TRUE(response->curve(3)->needsUpdate);
}

// The grid: ratio 2 from 100 Hz; the points stop below half the rate, and a grid without a sound
// span, point count or rate gives no values.
TEST_F(FilterResponseTest, TheGridStopsAtHalfTheRateAndDegenerateGridsGiveNoValues) {
    struct Case {
        const char* name;
        double low, high;
        int32_t points;
        double rate;
        int32_t expected;
    };
    const Case cases[] = {
        {"up to 12800 Hz below 24000", 100, 102400, 11, 48000, 8},
        {"all points below 48000", 100, 102400, 11, 96000, 9},
        {"one point", 100, 1000, 1, 48000, 0},
        {"no points", 100, 1000, 0, 48000, 0},
        {"negative count", 100, 1000, -5, 48000, 0},
        {"reversed", 1000, 100, 11, 48000, 0},
        {"equal ends", 1000, 1000, 11, 48000, 0},
        {"NaN low", kNaN, 1000, 11, 48000, 0},
        {"NaN high", 100, kNaN, 11, 48000, 0},
        {"infinite high", 100, std::numeric_limits<double>::infinity(), 11, 48000, 0},
        {"zero low", 0, 1000, 11, 48000, 0},
        {"negative low", -10, 1000, 11, 48000, 0},
        {"rate twice the low end", 24000, 30000, 11, 48000, 0},
        {"rate below twice the low end", 30000, 40000, 11, 48000, 0},
        // ln(pi / wlo) / ln r: 0.94 at 44100 Hz, 1.06 at 48000 Hz.
        {"unknown rate is 44100", 11500, 11500 * 64.0, 7, -1, 1},
        {"known rate", 11500, 11500 * 64.0, 7, 48000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sendRate(c.rate);
        response->setFrequencyRange(c.low, c.high, c.points);
        (void)response->getSummaryCurve();
        // Band 3 is the bypass: a flat curve over the grid.
        EXPECT_EQ(response->getCurveLength(3), c.expected);
        EXPECT_EQ(response->getSummaryLength(), c.expected);
        const double* flat = response->getFilterCurve(3);
        EXPECT_EQ(flat != nullptr, c.expected > 0);
        for (int32_t i = 0; i < c.expected && flat; ++i) {
            EXPECT_EQ(flat[i], 0.0);
            EXPECT_EQ(response->curve(3)->powerValues[i], 1.0);
        }
    }
}

TEST_F(FilterResponseTest, WithoutAMonitorCurvesAreComputedAt44100) {
    auto* orphan = find<CFilterResponse>("no-monitor");
    ASSERT_NE(orphan, nullptr);
    ASSERT_EQ(orphan->getCurveCount(), 1);
    setBand("fr-type", 0, 0);
    orphan->setFrequencyRange(11500, 11500 * 64.0, 7);
    EXPECT_EQ(levels(orphan, 0), std::vector<double>{0.0});
}

// Each level is compared with 10 log10 |H|^2 at the seven sub-points of its grid point: the largest
// where all are boosts, the smallest where all are cuts, their mean where they are mixed.
TEST_F(FilterResponseTest, BiquadStagesShowTheirExtremeOrMeanSubValue) {
    struct Case {
        const char* name;
        int32_t band;
        int minBoostPoints, minCutPoints, minMixedPoints;
    };
    // Band 0: peaking +12 dB at 1 kHz; band 1: a cut of 0.02 octave at 300 Hz, narrower than the
    // grid's spacing; band 2 as a resonant low-pass at 5 kHz, whose response crosses 0 dB.
    setBand("fr-type", 2, 4);
    const int32_t N = 300;
    const double r = std::exp(std::log(1000.0) / (N - 1));
    // Half-way between grid points 117 and 118.
    setBand("fr-freq", 1, 20.0 * std::pow(r, 117.5));
    const Case cases[] = {
        {"peaking boost", 0, 100, 0, 0}, {"narrow cut", 1, 0, 20, 0}, {"low-pass", 2, 1, 1, 1}};
    response->setFrequencyRange(20.0, 20000.0, N);
    const double d = std::pow(r, 1.0 / 7);
    const double wlo = 2 * kPi * 20.0 / 48000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioFilterStageList stages;
        generate(stages, c.band, 48000.0);
        ASSERT_EQ(stages.stages.count(), 1);
        const CAudioFilterStage& stage = *stages.stages[0];
        ASSERT_EQ(stage.a.count(), 2);
        const std::vector<double> got = levels(response, c.band);
        ASSERT_EQ(int32_t(got.size()), N);
        int boosts = 0, cuts = 0, mixed = 0;
        double deepestCentre = 0.0;
        for (int32_t i = 0; i < N; ++i) {
            double sub[7], sum = 0.0, hi = 0.0, lo = 1e300;
            bool anyBoost = false, anyCut = false;
            for (int j = 0; j < 7; ++j) {
                sub[j] = stagePower(stage, wlo * std::pow(r, i) * std::pow(d, j - 3));
                sum += sub[j];
                hi = std::max(hi, sub[j]);
                lo = std::min(lo, sub[j]);
                (sub[j] > 1.0 ? anyBoost : anyCut) = true;
            }
            deepestCentre = std::min(deepestCentre, 10 * std::log10(sub[3]));
            double expected;
            if (anyBoost && anyCut) {
                expected = 10 * std::log10(sum / 7);
                ++mixed;
            } else if (anyBoost) {
                expected = 10 * std::log10(hi);
                ++boosts;
            } else {
                expected = 10 * std::log10(lo);
                ++cuts;
            }
            EXPECT_NEAR(got[i], expected, 1e-9) << "point " << i;
            EXPECT_NEAR(response->curve(c.band)->powerValues[i], std::pow(10.0, expected / 10), 1e-9);
        }
        EXPECT_GE(boosts, c.minBoostPoints);
        EXPECT_GE(cuts, c.minCutPoints);
        EXPECT_GE(mixed, c.minMixedPoints);
        if (c.band == 1) {
            // The notch lies between grid points: their centres miss most of its depth.
            const double deepest = *std::min_element(got.begin(), got.end());
            EXPECT_LT(deepest, deepestCentre - 1.0) << deepest << " " << deepestCentre;
        }
    }
}

TEST_F(FilterResponseTest, FirStagesAreEvaluatedOnceThreeSubPointsBelowEachGridPoint) {
    setBand("fr-type", 2, 2);
    const int32_t N = 120;
    response->setFrequencyRange(50.0, 20000.0, N);
    CAudioFilterStageList stages;
    generate(stages, 2, 48000.0);
    ASSERT_EQ(stages.stages.count(), 1);
    const CAudioFilterStage& fir = *stages.stages[0];
    ASSERT_EQ(fir.a.count(), 0);
    ASSERT_GT(fir.b.count(), 3);
    const double r = std::exp(std::log(400.0) / (N - 1));
    const double d = std::pow(r, 1.0 / 7);
    const double wlo = 2 * kPi * 50.0 / 48000.0;
    ASSERT_NE(response->getFilterCurve(2), nullptr);
    const CFilterResponseCurve* c = response->curve(2);
    ASSERT_EQ(c->powerValues.capacity(), N);
    for (int32_t i = 0; i < N; ++i) {
        const double expected = std::max(stagePower(fir, wlo * std::pow(r, i) / (d * d * d)), 1e-200);
        EXPECT_NEAR(c->powerValues[i], expected, 1e-12) << i;
        EXPECT_NEAR(c->levelValues[i], 10 * std::log10(c->powerValues[i]), 1e-9) << i;
    }
}

TEST_F(FilterResponseTest, BypassAndHalfBandStagesLeaveTheCurveFlatAndUnknownTypesEmpty) {
    struct Case {
        double type;
        bool flat;
    };
    const Case cases[] = {{0, true}, {3, true}, {5, false}, {-1, false}, {1e9, false}};
    response->setFrequencyRange(20.0, 20000.0, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        setBand("fr-type", 1, c.type);
        const std::vector<double> got = levels(response, 1);
        EXPECT_EQ(got, c.flat ? std::vector<double>(40, 0.0) : std::vector<double>{});
        EXPECT_EQ(response->curve(1)->powerValues.capacity(), c.flat ? 40 : 0);
    }
}

// The summary adds the curves over the first curve's points; an empty curve adds nothing.
TEST_F(FilterResponseTest, TheSummaryAddsEveryCurveOverItsOwnLength) {
    response->setFrequencyRange(20.0, 20000.0, 64);
    setBand("fr-type", 1, 9);
    const double* summary = response->getSummaryCurve();
    ASSERT_NE(summary, nullptr);
    ASSERT_EQ(response->getSummaryLength(), 64);
    const std::vector<double> a = levels(response, 0), c = levels(response, 2);
    EXPECT_TRUE(levels(response, 1).empty());
    for (int k = 0; k < 64; ++k) EXPECT_DOUBLE_EQ(summary[k], a[k] + c[k] + 0.0) << k;
}

TEST_F(FilterResponseTest, CurveCountsFollowTheParameterTheAttributeAndTheValueParameters) {
    struct Case {
        double count;
        int32_t curves;
    };
    const Case cases[] = {{2.5, 3}, {2.49, 2}, {-0.5, 0}, {-20, 0}, {7, 7}, {0, 0}};
    for (const Case& c : cases) {
        setBand("fr-count", 0, c.count);
        EXPECT_EQ(response->getCurveCount(), c.curves) << c.count;
    }
    for (const char* name : {"count-zero", "count-negative"}) {
        auto* fixed = find<CFilterResponse>(name);
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->getCurveCount(), 1) << name;
    }

    // An unusable value parameter removes every curve; usable again, they come back marked.
    setBand("fr-count", 0, 3);
    response->setFrequencyRange(20.0, 20000.0, 16);
    for (int32_t i = 0; i < 3; ++i) ASSERT_NE(response->getFilterCurve(i), nullptr);
    CUIParam* gain = uiParam("filter-response.gain-param");
    TestEventCounter* updates = countEvents(response, "update");
    ASSERT_EQ(takeMessage(gain->setAttribute(CString("bridge"), CString("ui.idle-bridge"), true)), "");
    EXPECT_EQ(response->getCurveCount(), 0);
    EXPECT_EQ(response->getSummaryCurve(), nullptr);
    ASSERT_EQ(takeMessage(gain->setAttribute(CString("bridge"), CString("ui.fr-gain-bridge"), true)), "");
    loop.pump();
    EXPECT_GE(updates->count, 2);
    ASSERT_EQ(response->getCurveCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(response->curve(i)->needsUpdate) << i;
        EXPECT_NE(response->getFilterCurve(i), nullptr) << i;
    }
}

TEST_F(FilterResponseTest, SplineNamesAreSplitAtBlanksAndNothingIsComputedWithoutAType) {
    auto* splines = find<CFilterResponse>("splines");
    ASSERT_NE(splines, nullptr);
    ASSERT_EQ(splines->splineNames.count(), 2);
    EXPECT_EQ(utf8(*splines->splineNames[0]), "a");
    EXPECT_EQ(utf8(*splines->splineNames[1]), "b");
    ASSERT_EQ(splines->getCurveCount(), 4);
    splines->setFrequencyRange(20.0, 20000.0, 16);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(splines->getFilterCurve(i), nullptr) << i;
    EXPECT_EQ(splines->getSummaryCurve(), nullptr);
}

// Band b of the listener weights curve b: a weight mixes the amplitude response with flat.
TEST_F(FilterResponseTest, BandValuesWeightTheirCurvesUnlessStampedEarlier) {
    setRenderClockForTesting(2.0);
    response->setFrequencyRange(20.0, 20000.0, 32);
    const std::vector<double> full = levels(response, 1);
    ASSERT_EQ(full.size(), 32u);
    const auto weighted = [&](int32_t i) {
        const double* values = response->getWeightedCurve(i);
        return values ? std::vector<double>(values, values + response->getCurveLength(i))
                      : std::vector<double>{};
    };
    struct Case {
        double value;
        const char* shows;
    };
    const Case cases[] = {{0.995, "full"}, {0.0, "flat"}, {0.5, "half"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        send("fr.weights", 0, c.value, c.value, 1, 0, 2.0);
        EXPECT_EQ(response->curve(1)->weight, c.value);
        const std::vector<double> got = weighted(1);
        ASSERT_EQ(got.size(), full.size());
        for (size_t k = 0; k < got.size(); ++k) {
            const double power = response->curve(1)->powerValues[int(k)];
            const double expected =
                c.value >= 0.99 ? full[k] : 20 * std::log10(1 - c.value + c.value * std::sqrt(power));
            EXPECT_NEAR(got[k], expected, 1e-12) << k;
        }
    }

    // A value stamped before the curve's time changes nothing and raises nothing.
    TestEventCounter* updates = countEvents(response, "update");
    response->curve(1)->lastWeightTime = 100.0;
    send("fr.weights", 0, 0.0, 0.0, 1, 0, 3.0);
    EXPECT_EQ(response->curve(1)->weight, 0.5);
    EXPECT_EQ(updates->count, 0);

    // A reset takes every band of the listener back to 1 and re-weights every filter curve.
    response->onBandValue(0, -1, -1.0);
    EXPECT_EQ(updates->count, 1);
    for (int32_t i = 0; i < response->getCurveCount(); ++i) {
        EXPECT_EQ(response->curve(i)->weight, 1.0) << i;
        EXPECT_TRUE(response->curve(i)->needsWeighting) << i;
    }
    EXPECT_EQ(weighted(1), full);
}

} // namespace filterresponsetest2
