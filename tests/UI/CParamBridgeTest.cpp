// The parameter bridge against a real plug-in instance: its answers without an info, the
// redefinition and the rows that follow a listen, the element rule, refused updates, listening
// again, and the index suffix of item texts.
#include "UIParamTestSupport.h"

using namespace tml;
using namespace tml::uiparamtest;

namespace bridgetest {

class ParamBridgeTest : public UIParamTestBase {};

TEST_F(ParamBridgeTest, WithoutAnInfoTheBridgeAnswersNeutrallyAndSendsNothing) {
    // A fresh bridge, and one whose parameter the audio side does not know.
    for (const char* param : {"", "plugin.modMain.nothing"}) {
        CParamBridge* b = makeBridge(param[0] ? "unknown-bridge" : "fresh-bridge", param);
        ASSERT_NE(b, nullptr);
        connector->takeSent();
        EXPECT_FALSE(b->isActive()) << param;
        EXPECT_EQ(b->getNormDefaultValue(0, 0), 0.5);
        EXPECT_EQ(b->getDefaultValue(0, 0), 0.0);
        EXPECT_EQ(b->fromNormalized(0.5, 0), 0.0);
        EXPECT_EQ(b->toNormalized(10.0, 0), 0.0);
        EXPECT_EQ(b->parseText(CString("12"), 0), 0.0);
        EXPECT_EQ(utf8(b->formatNormValue(0.5, 0, 0)), "");
        EXPECT_EQ(utf8(b->formatValue(1.0, 0, 0)), "");
        EXPECT_EQ(b->getElementCount(0), 0);
        CUIParamValue value;
        value[0] = 7.0;
        b->getValue(0, 0, value);
        EXPECT_EQ(value[0], 7.0); // nothing copied

        b->setValue(0, 0, value);
        b->setValueText(0, 0, 0, CString("3"));
        b->copyGroup(0, 1, -1);
        b->beginUndo(0, false, -1, nullptr);
        b->setUndoId(1234);
        CAttrMap reset;
        EXPECT_EQ(b->runEvent(CString("reset"), reset), nullptr);
        EXPECT_EQ(connector->takeSent(), std::vector<std::string>{}) << param;
        EXPECT_EQ(b->undoId(), -1);
    }
}

TEST_F(ParamBridgeTest, ListeningBringsTheRedefinitionThenEveryGroupsRow) {
    CParamBridge* b = makeBridge("late-bridge", "");
    TEventRecorder* changes = recordEvents(b, "param-change");
    ASSERT_EQ(b->setAttribute(CString("param"), CString("plugin.modMain.bands"), true), nullptr);
    loop.pump();
    EXPECT_TRUE(b->isActive());
    EXPECT_EQ(changes->take(), (std::vector<std::string>{"param-change 9999 0 8 1", "param-change 0 0 8 1",
                                                         "param-change 1 0 3 1", "param-change 2 0 1 1",
                                                         "param-change 3 0 4 1"}));
    EXPECT_EQ(b->getElementCount(1), 3);
    EXPECT_EQ(b->getElementCount(4), 0);
    EXPECT_EQ(b->getElementCount(-1), 0);
    EXPECT_EQ(utf8(b->formatValue(12.5, 0, 0)), "12.50");
    EXPECT_EQ(b->toNormalized(25.0, 0), 0.25);
    EXPECT_EQ(b->fromNormalized(0.75, 0), 75.0);
}

TEST_F(ParamBridgeTest, ReadsFollowTheElementRule) {
    CParamBridge* bands = bridge("bands-bridge"); // template 10..17, group 1 holds 20, 21, 22
    CParamBridge* taps = bridge("taps-bridge");   // template 5, 6; group 1 holds 7, 8, 9
    CParamBridge* single = bridge("single-bridge");
    ASSERT_TRUE(bands && taps && single && bands->isActive() && taps->isActive() && single->isActive());
    struct Read {
        CParamBridge* bridge;
        int32_t group;
        int32_t element;
        double value;
        double defaultValue;
    };
    const Read reads[] = {
        {bands, 1, 2, 22.0, 12.0},  // the group's own row
        {bands, 1, 7, 17.0, 17.0},  // beyond the group: the template's element 7
        {taps, 1, 7, 5.0, 5.0},     // beyond the template too: element 0's
        {bands, 1, -1, 10.0, 10.0}, // a negative element: element 0's template, never before it
        {bands, -1, 3, 13.0, 13.0}, // a negative group: the template
        {bands, 9, 1, 11.0, 11.0},  // a group the values do not hold
        {single, 5, 0, 3.0, 3.0},   // a single-group parameter: group 0 whatever was asked
    };
    for (const Read& r : reads) {
        EXPECT_EQ(bridged(r.bridge, r.group, r.element), r.value) << r.group << ":" << r.element;
        EXPECT_EQ(r.bridge->getDefaultValue(r.element, 0), r.defaultValue) << r.element;
    }
    EXPECT_EQ(single->getElementCount(5), 1);
    EXPECT_EQ(bands->getNormDefaultValue(-1, 0), 0.1);
    CString text;
    bands->formatElementValue(1, 2, 0, text, 0);
    EXPECT_EQ(utf8(text), "22.00");
    bands->formatElementValue(1, 2, 1, text, 0);
    EXPECT_EQ(utf8(text), ""); // a component beyond the element size
    CUIParamValue norm;
    bands->getNormValue(3, 3, norm);
    EXPECT_DOUBLE_EQ(norm[0], 0.43);
}

TEST_F(ParamBridgeTest, UpdatesOfAnotherFormatAreIgnored) {
    CParamBridge* b = bridge("bands-bridge");
    TEventRecorder* changes = recordEvents(b, "param-change");
    const double value = 99.0;
    CAudioParamChange change;
    change.group = 1;
    change.elementCount = 1;
    change.format = b->info().format;
    change.values = &value;
    change.data = &CAudioParamData::empty();
    change.format.revision += 1;
    b->onUpdateParam(change);
    change.format = b->info().format;
    change.format.isSingleGroup = true;
    b->onUpdateParam(change);
    EXPECT_EQ(bridged(b, 1, 0), 20.0);
    EXPECT_EQ(changes->take(), std::vector<std::string>{});
    // The same change in the info's format is taken.
    change.format = b->info().format;
    b->onUpdateParam(change);
    EXPECT_EQ(bridged(b, 1, 0), 99.0);
    EXPECT_EQ(changes->take(), std::vector<std::string>{"param-change 1 0 1 0"});
}

TEST_F(ParamBridgeTest, SettingParamAgainListensAgain) {
    CParamBridge* b = bridge("bands-bridge");
    const int32_t first = b->listenId();
    const std::string unlisten = "unlisten-param " + std::to_string(first);
    // The same name: the subscription is made afresh under a new id.
    ASSERT_EQ(b->setAttribute(CString("param"), CString("plugin.modMain.bands"), true), nullptr);
    EXPECT_EQ(connector->takeSent(), (std::vector<std::string>{unlisten, "listen-param"}));
    EXPECT_NE(b->listenId(), first);
    EXPECT_TRUE(b->isActive());
    EXPECT_EQ(interfaceClient->paramListeners().find(first), nullptr);

    const std::string second = "unlisten-param " + std::to_string(b->listenId());
    ASSERT_EQ(b->setAttribute(CString("param"), CString(""), true), nullptr);
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{second});
    EXPECT_FALSE(b->isActive());
    EXPECT_EQ(b->listenId(), -1);
    EXPECT_EQ(b->fromNormalized(0.5, 0), 0.0);
}

TEST(ParamBridgeIndexSuffix, ReadsTheOneBasedNumberBehindTheLastSemicolon) {
    const std::pair<const char*, int32_t> cases[] = {
        {"Side;3;0x1F", 30}, {"Main;1", 0}, {"x;-2", -3}, {"x;12a", -1}, {"x;", -1},   {"Main", 0}, {"", 0},
        {"a;#10", 15},       {"a;$A", 9},   {"a;0", -1},  {"a;-", -1},   {"a;0x", -1},
    };
    for (const auto& [text, index] : cases) EXPECT_EQ(parseIndexSuffix(CString(text)), index) << text;
}

} // namespace bridgetest
