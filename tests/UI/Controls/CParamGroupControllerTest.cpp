// The channel-group parameter controller against the test instance (8 channel groups): copies to
// the group a text names and resets of the current group, each one undo entry of the parameter
// side; texts that name no group, the current group or a group beyond the count; the bridges it
// collects; the current group it follows; and missing references.
#include "UI/Controls/GroupControlsTestSupport.h"

#include <string>
#include <vector>

namespace tml::paramgroupcontrollertest {

using namespace tml::groupcontrolstest;

class ParamGroupControllerTest : public GroupControlsTestBase {
public:
    CParamGroupController* controller(const char* name) {
        auto* found = find<CParamGroupController>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void copy(CParamGroupController* c, const char* text) {
        CAttrMap arguments;
        if (text) arguments.setString("text", CString(text));
        ASSERT_EQ(takeMessage(c->runEvent(CString("copy-group"), arguments)), "");
        loop.pump();
    }
    void reset(CParamGroupController* c) {
        ASSERT_EQ(takeMessage(c->runEvent(CString("reset-group"))), "");
        loop.pump();
    }
    // One undo entry around count messages of a kind.
    static Lines entry(const char* kind, int count) {
        Lines out{"create-undo-data"};
        out.insert(out.end(), size_t(count), kind);
        out.push_back("submit-undo-data");
        return out;
    }
    // The bridges of "param-group-controller" that send a change: the multi-group ones with a
    // parameter (7 of its own 9, 6 of the key filter's 8).
    static constexpr int kMainCopies = 13;
    static constexpr int kKeyFilterCopies = 6;
};

TEST_F(ParamGroupControllerTest, CopyTextsNameTheDestinationGroup) {
    struct Case {
        const char* name;
        const char* text;  // null: no "text" argument
        const char* title; // null: nothing sent
    };
    const Case cases[] = {
        {"item of group 2", "Left;2", "Group 1 to 2 copy"},
        {"plain number", "3", "Group 1 to 3 copy"},
        {"hexadecimal", "0x3", "Group 1 to 3 copy"},
        {"hexadecimal with '#'", "#3", "Group 1 to 3 copy"},
        {"the last group", "Last;8", "Group 1 to 8 copy"},
        {"trailing blank", "2 ", nullptr},
        {"empty", "", nullptr},
        {"no text", nullptr, nullptr},
        {"not a number", "abc", nullptr},
        {"nothing after ';'", "Left;", nullptr},
        {"zero", "0", nullptr},
        {"negative", "-1", nullptr},
        {"the current group", "Main;1", nullptr},
        {"beyond the group count", "9", nullptr},
        {"far beyond", "0x7fffffff", nullptr},
    };
    CParamGroupController* main = controller("param-group-controller");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = history();
        copy(main, c.text);
        EXPECT_EQ(connector->takeSent(), c.title ? entry("change-param", kMainCopies) : Lines{});
        const std::vector<std::string> after = history();
        ASSERT_GE(after.size(), before.size());
        const Lines gained(after.begin() + long(before.size()), after.end());
        EXPECT_EQ(gained, c.title ? Lines{c.title} : Lines{});
    }
    // The copies reached the parameter side: group 1 holds group 0's eight elements of "bands".
    for (int32_t element = 0; element < 8; ++element)
        EXPECT_EQ(valueOf("bands", 1, element), valueOf("bands", 0, element));
    // Nothing was made for a group beyond the count.
    EXPECT_EQ(valueOf("bands", 8, 0), -12345.0);
}

TEST_F(ParamGroupControllerTest, CopiesLeaveTheCurrentGroupAndCarryTheTitle) {
    // From group 1: the title names both groups and the controller's title.
    ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(1)), "");
    loop.pump();
    connector->takeSent();
    const std::vector<std::string> before = history();
    copy(controller("eq-controller"), "2");
    EXPECT_EQ(connector->takeSent(), Lines{});
    copy(controller("eq-controller"), "Main;1");
    EXPECT_EQ(connector->takeSent(), entry("change-param", kKeyFilterCopies));
    std::vector<std::string> after = history();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), "Group 2 to 1 copy (Key filter)");
}

TEST_F(ParamGroupControllerTest, ResetsRestoreTheCurrentGroupsDefaults) {
    ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(1)), "");
    CUIParamValue plain;
    plain[0] = 77.0;
    bridge("bands-bridge")->setValue(1, 0, plain);
    loop.pump();
    ASSERT_EQ(valueOf("bands", 1, 0), 77.0);
    connector->takeSent();

    const std::vector<std::string> before = history();
    reset(controller("eq-controller"));
    // Every bridge that resolves sends its reset, single-group ones included.
    EXPECT_EQ(connector->takeSent(), entry("reset-param", 8));
    reset(controller("param-group-controller"));
    EXPECT_EQ(connector->takeSent(), entry("reset-param", 17));
    EXPECT_EQ(valueOf("bands", 1, 0), 20.0);
    const std::vector<std::string> after = history();
    EXPECT_EQ(Lines(after.begin() + long(before.size()), after.end()),
              (Lines{"Key filter (2) reset", "Group 2 reset"}));
}

TEST_F(ParamGroupControllerTest, AnEntryWithoutChangesIsStillOpenedAndSubmitted) {
    const std::vector<std::string> before = history();
    copy(controller("idle-controller"), "2");
    EXPECT_EQ(connector->takeSent(), entry("change-param", 0));
    reset(controller("idle-controller"));
    EXPECT_EQ(connector->takeSent(), entry("reset-param", 0));
    // The parameter side drops both.
    EXPECT_EQ(history(), before);
}

TEST_F(ParamGroupControllerTest, BridgesAreCollectedFromTheChildren) {
    auto paths = [](const CParamGroupController* c) {
        Lines out;
        for (const CTarget<CParamBridge*>* reference : c->bridges)
            out.push_back(utf8(reference->fixedPath()));
        return out;
    };
    const Lines keyFilter{"ui.eq-mode-bridge",     "ui.eq-prevmode-bridge", "ui.eq-freq-bridge",
                          "ui.eq-bw-bridge",       "ui.eq-gain-bridge",     "ui.eq-band-count-bridge",
                          "ui.eq-band-sel-bridge", "ui.eq-modename-bridge"};
    Lines main{"ui.keygain-bridge", "ui.vintcomp-bridge", "ui.threshold-bridge",
               "ui.ratio-bridge",   "ui.attack-bridge",   "ui.release-bridge",
               "ui.punch-bridge",   "ui.feedback-bridge", "ui.outgain-bridge"};
    EXPECT_EQ(paths(controller("eq-controller")), keyFilter);
    main.insert(main.end(), keyFilter.begin(), keyFilter.end());
    EXPECT_EQ(paths(controller("param-group-controller")), main);
    // The inherited references resolve the key filter's bridges.
    const CParamGroupController* inherited = controller("param-group-controller");
    EXPECT_EQ(inherited->bridges[9]->resolve(), bridge("eq-mode-bridge"));
    // Both names: the bridge only; neither, an object that is no controller or nothing, or the
    // controller itself: none.
    EXPECT_EQ(paths(controller("odd-controller")), (Lines{"ui.keygain-bridge", "ui.no-such-bridge"}));
}

TEST_F(ParamGroupControllerTest, TheCurrentGroupFollowsTheSelector) {
    CParamGroupController* c = controller("param-group-controller");
    ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(3)), "");
    EXPECT_EQ(c->currentGroup, 3);
    CAttrMap none;
    ASSERT_EQ(takeMessage(c->runEvent(CString("group-change"), none)), "");
    EXPECT_EQ(c->currentGroup, 0);
}

TEST_F(ParamGroupControllerTest, WithoutItsReferencesNothingIsSent) {
    logtest::LogRecorder log;
    CParamGroupController* bare = controller("bare-controller");
    ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(3)), "");
    EXPECT_EQ(bare->currentGroup, 0);
    connector->takeSent();
    copy(bare, "2");
    reset(bare);
    EXPECT_EQ(connector->takeSent(), Lines{});
    EXPECT_TRUE(log.contains("Target object not found: ui.no-client"));
}

} // namespace tml::paramgroupcontrollertest
