// The ruler scale as a plain record: the value-to-pixel mapping (total for collapsed and
// logarithmic ranges), end marks, tick passes and their spacing, the stepping choice, label texts
// with duplicates removed, title and line-count modes (which end also when nothing is visible),
// and random ranges that keep every position finite.
#include "UI/UIParamTestSupport.h"

#include "Core/LogTestSupport.h"
#include "UI/CRulerScale.h"

#include <cmath>
#include <random>

using namespace tml;
using namespace tml::uiparamtest;

namespace rulerscaletest {

// A linear vertical scale from start 0 to end 100 over -60..0 with steps 3 and 6, labels 13 px.
void verticalDecibels(CRulerScale& scale) {
    // With start 0 and end 100 the maximum 0 sits at pixel 0 and the minimum -60 at pixel 100, so
    // 3 units take 5 px and 6 units take 10 px. The tick positions the tests expect follow from
    // these numbers, so a change here moves all of them.
    scale.start = 0.0;
    scale.end = 100.0;
    scale.minimum = -60.0;
    scale.maximum = 0.0;
    scale.minorStep = 3.0;
    scale.majorStep = 6.0;
    scale.labelSize = 13.0;
    // The spacing is 1.2 times the label size: 13 * 1.2 = 15.6.
    scale.labelSpacing = 15.6;
    scale.setLabelFormat(CString("%.0f"), CString("ruler"));
    scale.visibleHigh = 100.0;
}

// Copies the tick positions of one kind in the order rebuild() stored them. A kind with no entry
// in the map gives an empty vector, so callers can't tell it from an entry with no ticks.
std::vector<double> ticks(CRulerScale& scale, int32_t kind) {
    std::vector<double> out;
    if (auto* node = scale.tickMap.find(kind))
        for (int i = 0; i < node->value().count(); ++i) out.push_back(node->value()[i]);
    return out;
}

// Pairs each label's position with its text in stored order. The order matters to the tests,
// because the end labels are expected at the front, the maximum before the minimum.
std::vector<std::pair<double, std::string>> labelsOf(const CRulerScale& scale) {
    std::vector<std::pair<double, std::string>> out;
    for (int i = 0; i < scale.labels.count(); ++i)
        out.push_back({scale.labels[i]->position, utf8(scale.labels[i]->text)});
    return out;
}

// Compares each pair once, not only neighbours, since labels are stored end labels first and not
// sorted by position. The comparison is strict: a size of 0 still demands that no two labels share
// a position.
void expectSpacedLabels(const CRulerScale& scale, double size) {
    for (int i = 0; i < scale.labels.count(); ++i)
        for (int j = i + 1; j < scale.labels.count(); ++j)
            EXPECT_GT(std::fabs(scale.labels[i]->position - scale.labels[j]->position), size)
                << utf8(scale.labels[i]->text) << " and " << utf8(scale.labels[j]->text);
}

TEST(RulerScaleTest, LinearScalesPutEndMarksTicksEveryStepAndLabelsApart) {
    CRulerScale scale;
    verticalDecibels(scale);
    scale.rebuild(true);
    EXPECT_EQ(ticks(scale, CRulerScale::kEndTick), (std::vector<double>{0.0, 100.0}))
        << "zero is the maximum: no extra mark";
    const auto labels = labelsOf(scale);
    // The fatal check guards the indexing of labels[0] and labels[1] below.
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0], (std::pair<double, std::string>{0.0, "0"}));
    EXPECT_EQ(labels[1], (std::pair<double, std::string>{100.0, "-60"}));
    // Majors at -6, -12, ... every 10 px; minors at -3, -9, ... between them.
    const std::vector<double> majors = ticks(scale, CRulerScale::kMajorTick);
    // Majors fall on -6 to -54, which is 9 values at 10 to 90 px; -60 is left to the end mark.
    // Minors skip the values that are also majors, which leaves the 10 odd multiples of 3, from -3
    // at 5 px to -57 at 95 px.
    ASSERT_EQ(majors.size(), 9u);
    for (size_t i = 0; i < majors.size(); ++i) EXPECT_NEAR(majors[i], 10.0 * double(i + 1), 1e-9);
    const std::vector<double> minors = ticks(scale, CRulerScale::kMinorTick);
    ASSERT_EQ(minors.size(), 10u);
    for (size_t i = 0; i < minors.size(); ++i) EXPECT_NEAR(minors[i], 5.0 + 10.0 * double(i), 1e-9);
    expectSpacedLabels(scale, 13.0);
    // Majors are 10 px apart but labels need more than 13, so not every major can carry a label.
    // Besides the two end labels at least three more must still fit.
    EXPECT_GT(labels.size(), 4u);

    // No stepping entry spans the label spacing: the last one (6/12) is used, the own steps stay.
    scale.stepping.add(CRulerStep{1.0, 3.0});
    scale.stepping.add(CRulerStep{3.0, 6.0});
    scale.stepping.add(CRulerStep{6.0, 12.0});
    scale.rebuild(true);
    // A major step of 12 units takes 12 / 60 * 100 = 20 px, so the majors are -12, -24, -36 and
    // -48 at 20, 40, 60 and 80 px.
    const std::vector<double> coarse = ticks(scale, CRulerScale::kMajorTick);
    ASSERT_EQ(coarse.size(), 4u);
    for (size_t i = 0; i < coarse.size(); ++i) EXPECT_NEAR(coarse[i], 20.0 * double(i + 1), 1e-9);
    // The chosen stepping entry is used for this rebuild only. If it overwrote the scale's own
    // steps, a later rebuild with an empty stepping list could no longer return to 3 and 6.
    EXPECT_EQ(scale.minorStep, 3.0);
    EXPECT_EQ(scale.majorStep, 6.0);

    // A step of 0 (an entry that did not parse) adds no ticks and ends.
    scale.stepping.clear();
    scale.stepping.add(CRulerStep{0.0, 0.0});
    // Only the two end labels remain, as the others come with the ticks. That rebuild() returns at
    // all is part of the check: a loop advancing by 0 would not end.
    scale.rebuild(true);
    EXPECT_TRUE(ticks(scale, CRulerScale::kMajorTick).empty());
    EXPECT_EQ(labelsOf(scale).size(), 2u);
}

TEST(RulerScaleTest, ScaleSetUps) {
    struct Case {
        const char* what;
        double start, end, minimum, maximum;
        bool isLog, vertical;
        std::vector<std::pair<double, std::string>> firstLabels;
        std::vector<double> endTicks;
    };
    // The first case runs from start 200 down to end 0, so the maximum 18 is at pixel 200, and
    // zero, lying strictly inside the range, gets a third mark at 100. With start equal to end
    // both ends share pixel 50, so just the maximum is labelled. The logarithmic case covers three
    // decades in 300 px, 100 px each, and expects no end marks.
    const Case cases[] = {
        {"horizontal -18..18 of width 201",
         200,
         0,
         -18,
         18,
         false,
         false,
         {{200, "18"}, {0, "-18"}, {100, "0"}},
         {200, 0, 100}},
        {"no range yet", 0, 100, 0, 0, false, true, {}, {}},
        {"a span of zero", 50, 50, -10, 10, false, true, {{50, "10"}}, {}},
        {"log 20..20000", 0, 300, 20, 20000, true, true, {{0, "20k"}, {300, "20"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRulerScale scale;
        scale.start = c.start;
        scale.end = c.end;
        scale.minimum = c.minimum;
        scale.maximum = c.maximum;
        scale.isLog = c.isLog;
        scale.minorStep = 3.0;
        scale.majorStep = 6.0;
        scale.labelSize = 13.0;
        scale.setLabelFormat(CString("%.0f"), CString("ruler"));
        scale.rebuild(c.vertical);
        const auto labels = labelsOf(scale);
        // More labels than listed are allowed, since those that follow the end labels depend on
        // the spacing. The check is fatal because the loop below indexes by the expected count.
        ASSERT_GE(labels.size(), c.firstLabels.size());
        for (size_t i = 0; i < c.firstLabels.size(); ++i) {
            EXPECT_NEAR(labels[i].first, c.firstLabels[i].first, 1e-9);
            EXPECT_EQ(labels[i].second, c.firstLabels[i].second);
        }
        EXPECT_EQ(ticks(scale, CRulerScale::kEndTick), c.endTicks);
        // The linear cases only need distinct positions, which is what keeps the second end label
        // out when the span is zero; the logarithmic case must also keep labels 13 px apart.
        expectSpacedLabels(scale, c.isLog ? 13.0 : 0.0);
        if (c.isLog) {
            // Only values of the range are labelled.
            EXPECT_GT(labels.size(), 2u);
            for (int i = 0; i < scale.labelledValues.count(); ++i) {
                EXPECT_GE(scale.labelledValues[i], 20.0);
                EXPECT_LE(scale.labelledValues[i], 20000.0);
            }
        }
    }
}

TEST(RulerScaleTest, PositionsAreExactAtTheEndsAndFiniteForCollapsedAndLogRanges) {
    CRulerScale scale;
    verticalDecibels(scale);
    // The second argument turns the direction round: -60 maps to 100 without it and to 0 with it.
    // Values outside the range go on along the same line, so 6 gives -6 / 60 * 100 = -10.
    EXPECT_DOUBLE_EQ(scale.valueToPosition(-60.0, false, true), 100.0);
    EXPECT_DOUBLE_EQ(scale.valueToPosition(0.0, false, true), 0.0);
    EXPECT_DOUBLE_EQ(scale.valueToPosition(-60.0, true, true), 0.0);
    EXPECT_DOUBLE_EQ(scale.valueToPosition(0.0, true, true), 100.0);
    EXPECT_LT(scale.valueToPosition(6.0, false, true), 0.0) << "beyond the maximum, not clamped";

    // With minimum equal to maximum the usual division would be by zero. The result must stay
    // finite, and 7, which lies above the range, lands on end.
    scale.minimum = 5.0;
    scale.maximum = 5.0;
    EXPECT_TRUE(std::isfinite(scale.valueToPosition(5.0, false, true)));
    EXPECT_DOUBLE_EQ(scale.valueToPosition(7.0, false, true), 100.0);
    scale.isLog = true;
    scale.minimum = 20.0;
    scale.maximum = 20000.0;
    // None of these has a usable logarithm: zero, a negative number, a subnormal and NaN. Each
    // must still give a finite position in both directions.
    for (double v : {0.0, -1.0, 1e-320, std::nan("")}) {
        EXPECT_TRUE(std::isfinite(scale.valueToPosition(v, false, true))) << v;
        EXPECT_TRUE(std::isfinite(scale.valueToPosition(v, true, false))) << v;
    }
    // A logarithmic range can't start at 0. Even a value inside it, such as 1000, then takes the
    // position of end.
    scale.minimum = 0.0;
    EXPECT_DOUBLE_EQ(scale.valueToPosition(1000.0, false, true), 100.0);
}

TEST(RulerScaleTest, LabelTextsAndDuplicates) {
    // Plain printf would write "-0" for -0.4, so the sign of a rounded zero is dropped. The "k"
    // form is chosen by the value and not by its rounded text: 999.9 prints as "1000", while 1000
    // prints as "1k".
    EXPECT_EQ(utf8(CRulerScale::formatLabel(-0.4, false, CString("%.0f"), nullptr, 0, 1)), "0");
    EXPECT_EQ(utf8(CRulerScale::formatLabel(999.9, true, CString("%.0f"), nullptr, 0, 1)), "1000");
    EXPECT_EQ(utf8(CRulerScale::formatLabel(1000.0, true, CString("%.0f"), nullptr, 0, 1)), "1k");
    EXPECT_EQ(utf8(CRulerScale::formatLabel(2000.0, true, CString("%.0f"), nullptr, 0, 1)), "2k");
    // A format that reads more than one double prints as "%g"; a long one is not cut.
    EXPECT_EQ(utf8(CRulerScale::formatLabel(2.5, false, CString("%s %n"), nullptr, 0, 1)), "2.5");
    // One digit, the point and 99 decimals make 101 characters.
    EXPECT_EQ(CRulerScale::formatLabel(1.0, false, CString("%.99f"), nullptr, 0, 1).length(), 101);
    {
        // The recorder lives only in this block, so it counts just the message for the rejected
        // format.
        logtest::LogRecorder log;
        CRulerScale scale;
        scale.setLabelFormat(CString("%d dB"), CString("ruler"));
        EXPECT_EQ(utf8(scale.labelFormat), "%g");
        EXPECT_EQ(log.lines().size(), 1u);
    }

    // Labels of the values 0, -60, -0.4, 0.4 and 2.6, the first two end labels.
    CRulerScale scale;
    // With "%.0f" the texts are "0", "-60", "0", "0" and "3". The argument 2 protects the two
    // leading end labels, so the later zeros at 20 and 30 px go and "3" stays at 40 px.
    const double values[] = {0.0, -60.0, -0.4, 0.4, 2.6};
    for (int i = 0; i < 5; ++i) {
        scale.labelledValues.add(values[i]);
        CValueLabel* label = scale.labels.add(CValueLabel());
        label->position = 10.0 * i;
        label->text = CRulerScale::formatLabel(values[i], false, CString("%.0f"), nullptr, -60, 0);
    }
    scale.removeDuplicateLabels(2);
    EXPECT_EQ(labelsOf(scale),
              (std::vector<std::pair<double, std::string>>{{0.0, "0"}, {10.0, "-60"}, {40.0, "3"}}));
}

class RulerScaleListTest : public UIParamTestBase {};

TEST_F(RulerScaleListTest, TitlesAndLineCountsSpreadOverTheSpan) {
    loop.pump();
    CObject* made = nullptr;
    ASSERT_EQ(create(ui, "ui:value-list-manual", "titles", {}, &made), "");
    auto* titles = dynamic_cast<CValueList*>(made);
    COwnedArray<CString> texts;
    texts.add(new CString("L"));
    texts.add(new CString("R"));
    ASSERT_EQ(titles->setValues(texts), nullptr);
    // Two titles share the range 0 to 1, so the text changes at one half.
    EXPECT_EQ(utf8(CRulerScale::formatLabel(0.49, false, CString("%.0f"), titles, 0, 1)), "L");
    EXPECT_EQ(utf8(CRulerScale::formatLabel(0.5, false, CString("%.0f"), titles, 0, 1)), "R");

    CRulerScale scale;
    // The first title goes to start, pixel 200, although it stands for the low values and a
    // horizontal value scale has its maximum there.
    scale.start = 200.0;
    scale.end = 0.0;
    scale.minimum = 0.0;
    scale.maximum = 1.0;
    scale.titleMode = true;
    scale.titles.init(ui, CString(".titles"), CString(), nullptr, CString());
    scale.rebuild(false);
    EXPECT_EQ(labelsOf(scale), (std::vector<std::pair<double, std::string>>{{200.0, "L"}, {0.0, "R"}}));
    EXPECT_TRUE(scale.tickMap.begin() == scale.tickMap.end()) << "no ticks";
    scale.titles.reset();

    // Line count 3 on a vertical ruler of 0..90 named by a parameter of 0 to 100.
    CRulerScale lines;
    lines.start = 0.0;
    lines.end = 90.0;
    lines.minimum = 0.0;
    lines.maximum = 1.0;
    lines.lineCount = 3;
    lines.lineParam = uiParam("plain.bands");
    ASSERT_NE(lines.lineParam, nullptr);
    struct Case {
        double low, high;
        std::vector<double> positions;
        std::vector<double> majors;
    };
    // A fraction f lies at 90 * (1 - f). In the first pass the fractions are 0, 0.5 and 1. When
    // too few of the three lines are visible, finer passes add labels between them: 0.75 gives
    // 22.5 and 0.875 gives 11.25. Only first-pass lines get major ticks, so the second case has
    // just the one at 0.
    const Case cases[] = {
        {0.0, 90.0, {90.0, 45.0, 0.0}, {90.0, 45.0, 0.0}},
        // Only the upper third visible: fraction 1, then 0.75, then 0.875.
        {0.0, 30.0, {0.0, 22.5, 11.25}, {0.0}},
        // Nothing visible (a clip of height 0 at the edge): the passes end.
        {95.0, 95.0, {}, {}},
    };
    for (const Case& c : cases) {
        lines.visibleLow = c.low;
        lines.visibleHigh = c.high;
        lines.rebuild(true);
        std::vector<double> positions;
        for (const auto& label : labelsOf(lines)) positions.push_back(label.first);
        EXPECT_EQ(positions, c.positions) << c.low << ".." << c.high;
        EXPECT_EQ(ticks(lines, CRulerScale::kMajorTick), c.majors);
    }
    // The last case left nothing visible, so the full range is restored before the texts are read.
    lines.visibleLow = 0.0;
    lines.visibleHigh = 90.0;
    lines.rebuild(true);
    const auto named = labelsOf(lines);
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[0].second, utf8(lines.lineParam->bridge()->formatNormValue(0.0, 0, 0)));
    EXPECT_EQ(named[2].second, utf8(lines.lineParam->bridge()->formatNormValue(1.0, 0, 0)));
    // Without a parameter the lines are still laid out, but their text becomes "?".
    lines.lineParam = nullptr;
    lines.rebuild(true);
    EXPECT_EQ(labelsOf(lines)[1].second, "?");
}

TEST(RulerScaleTest, RandomRangesGiveFinitePositionsAndEnd) {
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(65);
    std::uniform_real_distribution<double> exponent(-12.0, 12.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int round = 0; round < 400; ++round) {
        CRulerScale scale;
        scale.start = round % 2 ? 0.0 : 300.0 * (1.0 + unit(random));
        scale.end = round % 2 ? 400.0 * (1.0 + unit(random)) : 0.0;
        // Minimum and maximum are drawn independently, with magnitudes up to 1e12. Reversed,
        // negative and nearly equal ranges therefore occur, also together with a logarithmic
        // scale, and the steps below can be negative.
        scale.minimum = unit(random) * std::pow(10.0, exponent(random));
        scale.maximum = unit(random) * std::pow(10.0, exponent(random));
        scale.isLog = round % 3 == 0;
        scale.halfRange = round % 5 == 0;
        scale.scalePower = round % 7 == 0 ? 0.5 : 1.0;
        scale.minorStep = unit(random) * std::pow(10.0, exponent(random));
        scale.majorStep = round % 11 == 0 ? 0.0 : 2.0 * scale.minorStep;
        scale.labelSize = 13.0;
        scale.setLabelFormat(CString(round % 4 ? "%.0f" : "%.2f"), CString("ruler"));
        // 1e6 lies far beyond the largest possible span of 800, so no line is visible and the
        // line-count passes must end by themselves.
        if (round % 13 == 0) {
            scale.lineCount = 2 + round % 5;
            scale.visibleLow = scale.visibleHigh = 1e6;
        }
        scale.rebuild(round % 2 == 1);
        SCOPED_TRACE(round);
        for (auto* kind = scale.tickMap.begin().node(); kind; kind = kind->next())
            for (int i = 0; i < kind->value().count(); ++i) ASSERT_TRUE(std::isfinite(kind->value()[i]));
        for (int i = 0; i < scale.labels.count(); ++i) ASSERT_TRUE(std::isfinite(scale.labels[i]->position));
        for (double v : {scale.minimum, scale.maximum, 0.0, -1.0, 1e300})
            ASSERT_TRUE(std::isfinite(scale.valueToPosition(v, round % 2 == 0, true)));
    }
}

} // namespace rulerscaletest
