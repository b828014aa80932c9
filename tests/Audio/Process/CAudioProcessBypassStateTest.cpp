/*
 * Checks how a bypass condition goes from text to a yes or no. Range text is parsed into integer
 * step bounds, a definition object reads its attributes at init and keeps either a range or a
 * plain value, and a state record applies that definition to its own copies of the parameter
 * values. The record only points to the definition, so the definition has to outlive it and a
 * changed flag takes effect at the next query. The tests follow that path, from the range alone to
 * records fed with parameter changes.
 */
#include "../ParamTestSupport.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/Process/CAudioProcessBypassState.h"
#include "Audio/Process/CAudioProcessBypassStateDef.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tml::processtest {
namespace {

using audiotest::takeMessage;

// A value is turned into a count of steps, rounded to the nearest, and compared with the bounds as
// whole steps. With the default step of 0.01, 1.004 is 100.4 steps, rounds to 100 and lies inside
// [0;1], while 1.006 rounds to 101 and lies outside. Round brackets leave out the bound's whole
// step: for (0;1], 0.004 rounds to the excluded 0 but 0.006 to 1.
TEST(CAudioBypassRange, ParsesBoundsAndTestsValuesInSteps) {
    struct Case {
        const char* text;
        std::vector<double> inside;
        std::vector<double> outside;
    };
    // A half step rounds away from zero for the values here: in [1;4;1], 0.5 counts as 1 and is
    // inside, 4.5 counts as 5 and is outside. A star leaves a side open, a third part sets the
    // step, and a comma is read as a decimal point, so [0,5;1] starts at 0.5.
    for (const Case& c : {
             Case{"[0;1]", {0.5, 1.004, -0.004, 0.0, 1.0}, {1.006, -0.006}},
             Case{"(0;1]", {0.006, 1.0}, {0.0, 0.004}},
             Case{"[*;0.5)", {0.494, -1e6}, {0.495, 0.6}},
             Case{"[1;4;1]", {3.4, 0.5, 4.0}, {4.5, 0.4}},
             Case{"[*;*]", {-1e300, 0.0, 1e300}, {}},
             Case{"[ 0 ; 1 ]", {0.5}, {1.01}},
             Case{"[0;1;0.5]", {1.0, 1.2}, {1.3}},
             Case{"[0,5;1]", {0.5, 0.75}, {0.49}},
             Case{"[-2;-1]", {-1.5}, {-0.99}},
             Case{"[1;1]", {1.0}, {1.01}},
             // Step counts beyond int32 lie beyond every bound; a value that is no number in none.
             Case{"[0;1;0.000000001]", {0.5}, {2.5, -1.0, std::numeric_limits<double>::quiet_NaN()}},
             Case{"[0;*]", {1e300}, {-1e300}},
         }) {
        SCOPED_TRACE(c.text);
        CAudioBypassRange range;
        ASSERT_TRUE(range.parse(CString(c.text)));
        EXPECT_TRUE(range.valid);
        for (double v : c.inside) EXPECT_TRUE(range.contains(v)) << v;
        for (double v : c.outside) EXPECT_FALSE(range.contains(v)) << v;
    }
    CAudioBypassRange range;
    ASSERT_TRUE(range.parse(CString("[0;1;0.5]")));
    EXPECT_EQ(range.low, 0);
    // Bounds are kept in steps, not in parameter units: 1 / 0.5 = 2.
    EXPECT_EQ(range.high, 2);
    ASSERT_TRUE(range.parse(CString("[0;1]")));
    // The same object is parsed again without a third part, so the step has to return to 0.01 and
    // not stay at 0.5: 1 / 0.01 = 100.
    EXPECT_EQ(range.high, 100);
    EXPECT_DOUBLE_EQ(range.scale, 0.01);

    // Invalid: the shape, the part count, the numbers, reversed bounds, a scale not above 0 and
    // bounds whose step count is no int32.
    for (const char* text :
         {"[1;0]",    "[0,1]",      "[0;1",         "0;1]",          "[;1]",   "[1]",     "[0;1;2;3]",
          " [0;1]",   "[0;]",       "[a;1]",        "[0;1e2]",       "[0;+1]", "[0;1;x]", "[0;1;0]",
          "[0;1;-1]", "[0;1;-0.5]", "[0;30000000]", "[-30000000;0]", "",       "[;]"}) {
        CAudioBypassRange bad;
        EXPECT_FALSE(bad.parse(CString(text))) << text;
        EXPECT_FALSE(bad.valid) << text;
    }
}

class BypassStateDefTest : public objecttest::TreeTestBase {
protected:
    void SetUp() override { setUpTrees({CAudioClassTags::rows()}); }

    // Adds a definition below the root, sets its attributes and only then runs init, which reads
    // them. The object is returned even when init fails; the caller learns of that through error,
    // which is empty on success.
    CAudioProcessBypassStateDef* state(std::vector<std::pair<const char*, const char*>> attributes,
                                       std::string& error) {
        CObject* object = nullptr;
        EXPECT_EQ(root->addChild(object, CString("audio:process-bypass-state"), CString("state"), false),
                  nullptr);
        for (const auto& [key, value] : attributes)
            EXPECT_EQ(object->setAttribute(CString(key), CString(value), false), nullptr);
        error = takeMessage(object->init());
        return dynamic_cast<CAudioProcessBypassStateDef*>(object);
    }
};

TEST_F(BypassStateDefTest, InitReadsTheAttributesAndRefusesBadOnes) {
    std::string error;
    const CAudioProcessBypassStateDef* d =
        state({{"param", "vintcomp"}, {"value", "1.0"}, {"id", "3"}, {"is-group0", "true"}}, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(d->id, 3);
    EXPECT_EQ(audiotest::utf8(*d->paramPath), "vintcomp");
    EXPECT_EQ(d->value, 1.0);
    // Without a "range" attribute the range stays invalid, and that is what makes the plain value
    // count.
    EXPECT_FALSE(d->range.valid);
    EXPECT_TRUE(d->isGroup0 && !d->isInverted && !d->isMultiband && !d->isAndGroup0);
    EXPECT_TRUE(d->andParamPath->isEmpty());

    // A valid range hides "value"; "value" that is no number reads 0.
    d = state({{"param", "p"}, {"range", "[0;1]"}, {"value", "5"}}, error);
    EXPECT_TRUE(d->range.valid);
    EXPECT_EQ(d->value, 0.0);
    d = state({{"param", "p"}, {"value", "abc"}}, error);
    EXPECT_EQ(d->value, 0.0);

    struct Case {
        std::vector<std::pair<const char*, const char*>> attributes;
        const char* error;
    };
    // A missing "param" and an empty one give the same message. A bad "and-range" is refused even
    // though no "and-param" is set, so the text is checked whether or not a second condition
    // exists.
    for (const Case& c : {
             Case{{}, "Invalid parameter name specified."},
             Case{{{"param", ""}}, "Invalid parameter name specified."},
             Case{{{"param", "p"}, {"range", "[1;0]"}}, "Invalid 'range' attribute value '[1;0]' specified."},
             Case{{{"param", "p"}, {"range", "[0;1;0]"}},
                  "Invalid 'range' attribute value '[0;1;0]' specified."},
             Case{{{"param", "p"}, {"and-range", "(0;1"}},
                  "Invalid 'and-range' attribute value '(0;1' specified."},
         }) {
        state(c.attributes, error);
        EXPECT_EQ(error, c.error);
    }
}

// The state's rule over the container's copies of the parameter values.
TEST_F(BypassStateDefTest, AStateHoldsByValueRangeAndSecondCondition) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> attributes;
        double x;
        double y;
        bool holds;
    };
    // A plain value matches with a tolerance: 0.95 and 1.05 pass for 1.0, while 0.8 and 1.2 do
    // not. Inversion applies to the combined result, not to each condition: with 1.0 and 2.2 the
    // second condition fails, the pair is false, and the inverted state holds.
    for (const Case& c : {
             Case{{{"value", "1.0"}}, 0.95, 0, true},
             Case{{{"value", "1.0"}}, 1.05, 0, true},
             Case{{{"value", "1.0"}}, 1.2, 0, false},
             Case{{{"value", "1.0"}}, 0.8, 0, false},
             Case{{{"value", "1.0"}, {"is-inverted", "true"}}, 0.8, 0, true},
             Case{{{"range", "[*;*]"}, {"is-inverted", "true"}}, 3.0, 0, false},
             Case{{{"value", "1"}, {"and-param", "q"}, {"and-value", "2"}}, 1.0, 2.05, true},
             Case{{{"value", "1"}, {"and-param", "q"}, {"and-value", "2"}}, 1.0, 2.2, false},
             Case{{{"value", "1"}, {"and-param", "q"}, {"and-value", "2"}, {"is-inverted", "1"}},
                  1.0,
                  2.2,
                  true},
             Case{{{"value", "1"}, {"and-param", "q"}, {"and-value", "2"}, {"is-inverted", "1"}},
                  1.0,
                  2.0,
                  false},
             Case{{{"range", "[0;1]"}, {"and-param", "q"}, {"and-value", "2"}}, 0.5, 2.0, true},
             Case{{{"range", "[0;1]"}, {"and-param", "q"}, {"and-value", "2"}}, 0.5, 1.0, false},
             Case{{{"range", "[0;1]"}, {"and-param", "q"}, {"and-range", "[5;6]"}}, 0.5, 5.5, true},
         }) {
        std::string error;
        auto attributes = c.attributes;
        // Init refuses a definition without "param", so it is added here once for all the cases.
        attributes.push_back({"param", "p"});
        const CAudioProcessBypassStateDef* d = state(attributes, error);
        ASSERT_EQ(error, "");
        CAudioProcessBypassState record;
        record.def = d;
        // Both copies are filled for every case; without an "and-param" the second value, 0, must
        // have no influence.
        for (auto [side, value] : {std::pair{&record.param, c.x}, std::pair{&record.andParam, c.y}}) {
            CAudioParamFormat format;
            format.elementSize = 1;
            side->values.setFormat(format);
            EXPECT_EQ(audiotest::apply(side->values, 0, 0, {value}, false), "");
        }
        EXPECT_EQ(record.isActive(0), c.holds) << c.x << " " << c.y;
    }
}

// Values are read at the record's group (or group 0) and at element 0 (or the container's element
// with "is-multiband"), from the defaults where the row is missing; changes of other groups do not
// concern it.
TEST_F(BypassStateDefTest, TheRecordReadsItsGroupAndElementAndTakesOnlyItsChanges) {
    std::string error;
    CAudioProcessBypassStateDef* d = state({{"param", "p"}, {"value", "1"}, {"is-multiband", "true"}}, error);
    CAudioProcessBypassState record;
    record.def = d;
    record.groupIndex = 2;
    EXPECT_FALSE(record.isActive(0)); // nothing yet: 0.0
    CAudioParamFormat format;
    format.elementSize = 1;
    record.param.values.setFormat(format);
    // Elements 0 and 1 get opposite defaults, so reading the wrong element flips the answer.
    double templ[] = {1.0, 0.0};
    record.param.values.setTemplateValues(templ, 2, CAudioParamData());
    EXPECT_TRUE(record.isActive(0)); // no row: the default of element 0
    EXPECT_FALSE(record.isActive(1));
    EXPECT_TRUE(record.isActive(5)); // beyond the defaults: the first

    audiotest::TestChange other(3, 0, {1.0, 1.0}, false, format);
    EXPECT_FALSE(record.concerns(other.change));
    audiotest::TestChange zero(0, 0, {1.0, 1.0}, false, format);
    EXPECT_FALSE(record.concerns(zero.change)); // group 0 without a group-0 flag
    // The row reverses the defaults, 0.0 and 1.0 in place of 1.0 and 0.0, so both answers below
    // change only if the row is really read.
    audiotest::TestChange own(2, 0, {0.0, 1.0}, false, format);
    ASSERT_TRUE(record.concerns(own.change));
    ASSERT_TRUE(record.param.values.tryApplyChange(own.change));
    EXPECT_FALSE(record.isActive(0));
    EXPECT_TRUE(record.isActive(1));

    // The record sees this flag through its def pointer. The group 0 change refused above now
    // concerns it, and its 1.0 at element 0 replaces the 0.0 read from group 2.
    d->isGroup0 = true;
    ASSERT_TRUE(record.concerns(zero.change));
    ASSERT_TRUE(record.param.values.tryApplyChange(zero.change));
    EXPECT_TRUE(record.isActive(0)); // read at group 0 now
}

} // namespace
} // namespace tml::processtest
