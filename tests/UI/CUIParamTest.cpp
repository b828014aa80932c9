// The UI parameter's value interface in its three modes: a bridged parameter before and after its
// info arrives, element and group addressing, a negative element, the value texts of the text
// modes read as numbers, a simple attribute's writes and a shared attribute's round trip.
#include "UIParamTestSupport.h"

#include <cmath>

using namespace tml;
using namespace tml::uiparamtest;

namespace uiparamvaluetest {

class UIParamTest : public UIParamTestBase {
protected:
    void SetUp() override {
        UIParamTestBase::SetUp();
        // A fatal failure in the base's SetUp only leaves that function, so it has to be checked
        // here before the tree is used.
        if (HasFatalFailure()) return;
        handler = find<TUIParamHandler>("plain");
        ASSERT_NE(handler, nullptr);
    }
    // Returns the first component. A group of -1 stands for the parameter's currentGroup, as the
    // test of element and group addressing shows.
    static double first(CUIParam* p, int32_t offset = 0, int32_t group = -1) {
        CUIParamValue value;
        return p->getValue(value, offset, group)[0];
    }
    static CUIParamValue plain(double v) {
        CUIParamValue value;
        value[0] = v;
        return value;
    }

    TUIParamHandler* handler = nullptr;
};

TEST_F(UIParamTest, RegistrationAndTheFirstActivityReachTheUnnamedHandler) {
    // Each ends its build with a report of everything; the shared attribute's linked value has
    // reported once before.
    EXPECT_EQ(handler->take(),
              (std::vector<std::string>{"register bands", "activated bands", "update bands 0 0",
                                        "register idle", "deactivated idle", "update idle 0 0",
                                        "register negative", "activated negative", "update negative 0 0",
                                        "register simple", "update simple 0 0", "register shared",
                                        "activated shared", "update shared 0 0", "update shared 0 0"}));
    CUIParam* bands = uiParam("plain.bands");
    EXPECT_EQ(takeMessage(handler->handleUIParam(bands, 4, 3)), "");
    EXPECT_EQ(handler->take(), std::vector<std::string>{"update bands 4 3"});
}

TEST_F(UIParamTest, ABridgedParameterWithoutInfoIsInertUntilTheInfoArrives) {
    CUIParam* idle = uiParam("plain.idle");
    CParamBridge* bridge = idle->bridge();
    ASSERT_NE(bridge, nullptr);
    // take() also empties the record, so the reports of the build don't mix with those checked
    // below.
    handler->take();

    // Starts with 5 in the first component, and the text below with "x", so that the zeros and the
    // empty text prove that the calls overwrite their output.
    CUIParamValue value = plain(5.0);
    idle->getValue(value, 0, -1);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(value[k], 0.0);
    EXPECT_EQ(idle->getElementCount(0), 0);
    EXPECT_EQ(idle->getElementSize(), 0);
    CString text("x");
    idle->formatValue(0, text, 0, -1, 0);
    EXPECT_EQ(utf8(text), "");
    // Without the info, none of these four writes may send a message or cause a report.
    idle->setValue(0, plain(1.0), -1);
    idle->setNormValue(0, plain(1.0), -1);
    idle->setValueText(0, CString("3"), 0);
    idle->resetValue(0, true, false, -1, -1);
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{});
    EXPECT_EQ(handler->take(), std::vector<std::string>{});
    EXPECT_EQ(utf8(idle->getAttrString(CString("shared-attribute-value"))), "");

    // The info arrives with the parameter's definition and values (group 9999, then group 0
    // replaced), whose first report notices and reports the activation, once.
    ASSERT_EQ(bridge->setAttribute(CString("param"), CString("plugin.modMain.taps"), true), nullptr);
    // Drops what the bridge sent while it was being connected, so that the check at the end sees
    // the reset alone.
    connector->takeSent();
    EXPECT_EQ(idle->getElementSize(), 1);
    EXPECT_EQ(idle->getElementCount(1), 3);
    EXPECT_EQ(first(idle, 0, 1), 7.0);
    EXPECT_EQ(handler->take(),
              (std::vector<std::string>{"activated idle", "update idle 0 0", "update idle 0 0"}));
    // The same kind of call that sent nothing before the info arrived now goes out.
    idle->resetValue(0, false, false, 1, -1);
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"reset-param"});
}

TEST_F(UIParamTest, TheElementFieldPlusTheOffsetInTheCurrentGroup) {
    CUIParam* bands = uiParam("plain.bands"); // element 2
    bands->currentGroup = 3;
    // Element 2 plus offset 1 is element 3, read in group 3. Group 1 below has elements 0 to 2
    // only, so the same address falls back to the template's 13.
    EXPECT_EQ(first(bands, 1), 43.0);
    EXPECT_EQ(first(bands, 1, 1), 13.0); // group 1 has three elements: the template's
    CUIParamValue norm;
    // The range is 0 to 100, so the value 43 is 0.43 when normalised.
    EXPECT_DOUBLE_EQ(bands->getNormValue(norm, 1, -1)[0], 0.43);
    bands->setValue(1, plain(88.0), -1);
    // The change names group 3 and element 2 + 1 = 3, the address that the read above used.
    EXPECT_EQ(lastChange(), "g3 f3 n1 u-1: 88");
    EXPECT_EQ(first(bands, 1), 88.0);
    CString text;
    bands->formatValue(1, text, -5, -1, 0);
    EXPECT_EQ(utf8(text), "88.00");
    EXPECT_EQ(bands->getElementCount(-1), 4);
    EXPECT_EQ(bands->getDefaultValue(1, 0), 13.0);
    EXPECT_EQ(bands->getMinValue(0), 0.0);
    EXPECT_EQ(bands->getMaxValue(0), 100.0);
    bands->formatDefaultValue(text, 1, 0, 0);
    EXPECT_EQ(utf8(text), "13.00");

    // A negative element makes it inactive, although its bridge has the info.
    CUIParam* negative = uiParam("plain.negative");
    handler->take();
    // Asking for the activity is what notices the change: the deactivation is reported by this
    // call, after the record was emptied above.
    EXPECT_FALSE(negative->isActive());
    EXPECT_EQ(handler->take(), std::vector<std::string>{"deactivated negative"});
    EXPECT_EQ(first(negative), 0.0);
    negative->setValue(5, plain(1.0), -1);
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"change-param"}); // the one of bands
}

TEST_F(UIParamTest, TextModesReadTheirTextAsADecimalNumber) {
    CUIParam* simple = uiParam("plain.simple");
    // A comma or a point may separate the decimals, and digits may be absent on one side of it. An
    // exponent, a plus sign, a blank, a second separator or a minus that isn't in front makes the
    // whole text read as 0.
    const std::pair<const char*, double> cases[] = {
        {"0,25", 0.25}, {"0.25", 0.25}, {"-1.5", -1.5}, {"-", 0.0},  {"", 0.0},   {"1.2.3", 0.0},
        {"1e3", 0.0},   {"+1", 0.0},    {"1-2", 0.0},   {" 1", 0.0}, {"1.", 1.0}, {".5", 0.5},
    };
    for (const auto& [text, number] : cases) {
        ASSERT_EQ(simple->setAttribute(CString("shared-attribute-value"), CString(text), true), nullptr);
        EXPECT_EQ(first(simple), number) << text;
        if (number == 0.0) {
            // -0.0 compares equal to 0.0, so the comparison above can't tell them apart; a lone
            // "-" must not give a negative zero.
            EXPECT_FALSE(std::signbit(first(simple))) << text << " reads as -0";
        }
    }
    // 16-bit texts read alike.
    CString wide("2,5");
    wide.makeWide();
    ASSERT_EQ(simple->setAttribute(CString("shared-attribute-value"), wide, true), nullptr);
    EXPECT_EQ(first(simple), 2.5);
    // A text mode holds a single value, so a group number such as 7 doesn't matter.
    EXPECT_EQ(simple->getElementCount(7), 1);
    EXPECT_EQ(simple->getElementSize(), 1);
}

TEST_F(UIParamTest, ASimpleAttributeStoresFourDecimalsAndAnnouncesThem) {
    CUIParam* simple = uiParam("plain.simple");
    TestEventCounter* changes = countEvents(simple, "value-changed");
    simple->setValue(0, plain(0.5), -1);
    EXPECT_EQ(utf8(simple->getAttrString(CString("shared-attribute-value"))), "0.5000");
    EXPECT_EQ(utf8(simple->valueText()), "0.5000");
    EXPECT_EQ(changes->count, 1);
    simple->setNormValue(0, plain(0.75), -1); // no normalisation either way
    EXPECT_EQ(first(simple), 0.75);
    simple->setValueText(0, CString("abc"), 0); // the text itself
    EXPECT_EQ(utf8(simple->valueText()), "abc");
    ASSERT_EQ(simple->setAttribute(CString("simple-def-value"), CString("0.1"), true), nullptr);
    simple->resetValue(0, true, false, -1, -1);
    EXPECT_EQ(first(simple), 0.1);
    // One event for each of setValue, setNormValue, setValueText and resetValue; setting
    // "simple-def-value" announces nothing.
    EXPECT_EQ(changes->count, 4);
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{});
}

TEST_F(UIParamTest, ASharedAttributeStoresThroughItsItemAndHearsTheValueBack) {
    CUIParam* shared = uiParam("plain.shared");
    ASSERT_NE(shared->sharedAttribute(), nullptr);
    EXPECT_EQ(first(shared), 0.8);
    shared->setValue(0, plain(0.25), -1);
    // Stored, and back once the shared attribute's update has run.
    EXPECT_EQ(first(shared), 0.8);
    // The write comes back through the message loop, so the parameter keeps its old 0.8 until this
    // pump.
    loop.pump();
    EXPECT_EQ(utf8(shared->valueText()), "0.2500");
    EXPECT_EQ(first(shared), 0.25);
    shared->resetValue(0, true, false, -1, -1);
    loop.pump();
    EXPECT_EQ(first(shared), 0.8);
    EXPECT_EQ(shared->getMinValue(0), 0.0);
    // A shared attribute has no range: the minimum and the maximum are both 0.
    EXPECT_EQ(shared->getMaxValue(0), 0.0);
}

TEST_F(UIParamTest, InitRefusesAParentWithoutHandlerAndAMissingSharedAttribute) {
    CObject* made = nullptr;
    // create gives back the error's text, which is empty on success.
    EXPECT_EQ(create(ui, "ui:ui-param", "orphan", {{"bridge", "ui.bands-bridge"}}, &made),
              "Parent object does not support ui-param.");
    EXPECT_EQ(create(handler, "ui:ui-param", "lost", {{"shared-attribute", "ui.global-data.nothing"}}, &made),
              "Invalid parameter shared attribute 'ui.global-data.nothing'.");
    // The object exists but can't serve as a bridge. Only the failure is checked, not its wording.
    EXPECT_NE(create(handler, "ui:ui-param", "astray", {{"bridge", "ui.global-data"}}, &made), "");
}

} // namespace uiparamvaluetest

TEST(CUIParamValue, RoundedGoesHalfAwayFromZeroInDoublePrecision) {
    // The last two rows fix the arithmetic. The double just below 0.5 gives exactly 1.0 when 0.5
    // is added, so 1 is expected and not 0. For 4503599627370497 that addition would round to
    // 4503599627370498, so a whole number of this size has to come back unchanged.
    const struct {
        double x;
        double expected;
    } cases[] = {{2.5, 3},
                 {-2.5, -3},
                 {2.4999, 2},
                 {-0.5, -1},
                 {-0.4, 0},
                 {7, 7},
                 {std::nextafter(0.5, 0.0), 1},
                 {4503599627370497.0, 4503599627370497.0}};
    for (const auto& c : cases) {
        const CUIParamValue value = CUIParamValue::rounded(&c.x);
        EXPECT_EQ(value[0], c.expected) << c.x;
        // Only the first component is rounded from the input; the others must be zero.
        for (int i = 1; i < CUIParamValue::kComponents; ++i) EXPECT_EQ(value[i], 0.0) << c.x;
    }
}
