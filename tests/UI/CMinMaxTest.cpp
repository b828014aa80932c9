// Value ranges: both mappings on the editor's ranges and on the degenerate ones (a zero width, a
// logarithmic range with a bound or value at or below 0), the events of new bounds, and bounds
// taken from two parameter sources.
#include "UIParamTestSupport.h"

#include <cmath>

using namespace tml;
using namespace tml::uiparamtest;

namespace minmaxtest {

// Checks ranges in three ways: as mappings between value and position, as senders of change
// events, and as followers of two parameter bridges. Some ranges come from the loaded UI by name,
// the others are built inside a test through makeRange, which also fails the test when creation
// reports an error. Its result is null when the object is no CMinMax, so it has to be asserted
// before use. take() empties the recorder, so a list covers only what happened since the previous
// take.
class MinMaxTest : public UIParamTestBase {
protected:
    CMinMax* makeRange(const char* name,
                       std::initializer_list<std::pair<const char*, const char*>> attributes) {
        CObject* made = nullptr;
        EXPECT_EQ(create(ui, "ui:min-max", name, attributes, &made), "");
        return dynamic_cast<CMinMax*>(made);
    }
};

TEST_F(MinMaxTest, MappingsAreExactWhereDefinedAndTotalElsewhere) {
    CMinMax* freq = find<CMinMax>("freq-range");
    CMinMax* input = find<CMinMax>("input-range");
    CMinMax* power = makeRange("power-range", {{"scale-power", "2"}, {"min", "0"}, {"max", "1"}});
    CMinMax* logZero =
        makeRange("log-zero", {{"is-log", "true"}, {"scale-power", "1"}, {"min", "0"}, {"max", "100"}});
    CMinMax* logNegative =
        makeRange("log-negative", {{"is-log", "true"}, {"scale-power", "1"}, {"min", "-10"}, {"max", "100"}});
    CMinMax* flat = makeRange("flat", {{"scale-power", "1"}, {"min", "5"}, {"max", "5"}});
    // Without "min" and "max" both bounds stay 0, which makes this a zero-width range like flat,
    // but at 0.
    CMinMax* collapsed = makeRange("collapsed", {{"scale-power", "1"}});
    CMinMax* logFlat =
        makeRange("log-flat", {{"is-log", "true"}, {"scale-power", "1"}, {"min", "20"}, {"max", "20"}});
    ASSERT_TRUE(freq && input && power && logZero && logNegative && flat && collapsed && logFlat);
    EXPECT_EQ(freq->min, 20.0);
    EXPECT_EQ(freq->max, 16000.0);
    EXPECT_TRUE(freq->isLog);

    struct Mapping {
        CMinMax* range;
        double value;
        double position;
    };
    // The geometric mean lies halfway on a logarithmic scale: it is about 565.7, and 565.7 / 20
    // equals 16000 / 565.7.
    const double middle = std::sqrt(20.0 * 16000.0);
    // The linear mapping is not clamped: input runs from -54 to 0, so -60 gives (-60 + 54) / 54 =
    // -1/9. The power range squares the offset, 0.5 giving 0.25, but below its min it answers 0,
    // not the 0.25 that squaring -0.5 would give. NaN and the degenerate ranges give 0 too.
    const Mapping toPosition[] = {
        {freq, 20.0, 0.0},          {freq, 16000.0, 1.0}, {freq, middle, 0.5},        {input, -27.0, 0.5},
        {input, -60.0, -1.0 / 9.0}, {power, 0.5, 0.25},   {power, -0.5, 0.0},         {logZero, 50.0, 0.0},
        {logNegative, 50.0, 0.0},   {freq, 0.0, 0.0},     {freq, -5.0, 0.0},          {flat, 7.0, 0.0},
        {collapsed, 3.0, 0.0},      {logFlat, 30.0, 0.0}, {input, std::nan(""), 0.0},
    };
    // EXPECT_NEAR also fails on a NaN result, so an undefined division or logarithm cannot pass
    // here.
    for (const Mapping& m : toPosition)
        EXPECT_NEAR(m.range->toNormalized(m.value), m.position, 1e-12)
            << m.range->fullName().chars8() << " " << m.value;
    // The inverse is not clamped either: 1.2 gives -54 + 1.2 * 54 = 10.8. Ranges without a usable
    // mapping answer their min.
    const Mapping toValue[] = {
        {freq, middle, 0.5},   {input, 10.8, 1.2},  {power, 0.5, 0.25},   {flat, 5.0, 0.7},
        {collapsed, 0.0, 0.3}, {logZero, 0.0, 0.5}, {logFlat, 20.0, 0.5}, {input, -54.0, 0.0},
    };
    for (const Mapping& m : toValue)
        EXPECT_NEAR(m.range->fromNormalized(m.position), m.value, 1e-9)
            << m.range->fullName().chars8() << " " << m.position;
    EXPECT_NEAR(freq->fromNormalized(freq->toNormalized(1000.0)), 1000.0, 1e-9);
}

TEST_F(MinMaxTest, NewBoundsAreAnnouncedOnce) {
    TEventRecorder* recorder = recordEvents(ui, "nothing");
    // Listening by full name before the object exists is what catches the events sent during
    // creation; a listener added after makeRange would miss them.
    recorder->listenObject(CString("ui.made-range"), CString("min-max-update"), CString("record"));
    recorder->listenObject(CString("ui.made-range"), CString("min-max-ready"), CString("record"));
    CMinMax* range = makeRange("made-range", {{"scale-power", "1"}, {"min", "0"}, {"max", "10"}});
    ASSERT_NE(range, nullptr);
    // "min" 0 is no change; "max" 10 is one; then the children exist.
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"min-max-update", "min-max-ready"}));
    // Starting from min 0, "0" and 1e-16 count as no change, the first "-5" is one, the second is
    // none, and "abc" moves -5 back to 0: two updates for five assignments.
    for (const char* text : {"0", "0.0000000000000001", "-5", "-5", "abc"})
        ASSERT_EQ(range->setAttribute(CString("min"), CString(text), true), nullptr);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"min-max-update", "min-max-update"}));
    EXPECT_EQ(range->min, 0.0); // "abc" reads 0
}

TEST_F(MinMaxTest, BoundsFollowTwoSourcesAndCollapseWhenOneIsUnusable) {
    CMinMax* range = find<CMinMax>("sourced-range");
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(range->minSource && range->maxSource);
    EXPECT_EQ(range->min, -20.0);
    EXPECT_EQ(range->max, 20.0);
    TEventRecorder* updates = recordEvents(range, "min-max-update");

    // A report whose display number is unchanged sends nothing; a new number one update.
    EXPECT_EQ(takeMessage(range->handleUIParam(range->maxSource, 0, 0)), "");
    EXPECT_EQ(updates->take(), std::vector<std::string>{});
    CUIParamValue value;
    value[0] = 30.0;
    bridge("high-bridge")->setValue(0, 0, value);
    // The report is passed in by hand once the bridge holds 30; setting the value and reporting it
    // must add up to one update.
    EXPECT_EQ(takeMessage(range->handleUIParam(range->maxSource, 0, 0)), "");
    EXPECT_EQ(range->max, 30.0);
    EXPECT_EQ(updates->take(), std::vector<std::string>{"min-max-update"});

    // The min source loses its parameter: 0..0, announced once.
    ASSERT_EQ(bridge("low-bridge")->setAttribute(CString("param"), CString(""), true), nullptr);
    EXPECT_FALSE(range->minSource->isActive());
    EXPECT_FALSE(range->minSourceActive);
    EXPECT_EQ(range->min, 0.0);
    // The max source still has its parameter at 30, but one unusable source is enough to drop both
    // bounds.
    EXPECT_EQ(range->max, 0.0);
    // A further report from the inactive source changes nothing, so the list below still holds the
    // single update of the collapse.
    EXPECT_EQ(takeMessage(range->handleUIParam(range->minSource, 0, 0)), "");
    EXPECT_EQ(updates->take(), std::vector<std::string>{"min-max-update"});
    EXPECT_EQ(range->toNormalized(5.0), 0.0);
    EXPECT_EQ(range->fromNormalized(0.5), 0.0);
}

} // namespace minmaxtest
