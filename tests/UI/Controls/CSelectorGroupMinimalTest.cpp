// The compact channel-group selector against its value selector and the group selector: the group
// shown after set-up, a choice made in the popup, groups the list does not hold, list changes, the
// hint built from the channel list, the visibility setting and missing references.
#include "UI/Controls/GroupControlsTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace tml::selectorgroupminimaltest {

using namespace tml::groupcontrolstest;
using Attrs = std::vector<std::pair<const char*, const char*>>;

class SelectorGroupMinimalTest : public GroupControlsTestBase {
protected:
    CSelectorGroupMinimal* make(const Attrs& attrs, std::string* message = nullptr) {
        return makeSelector(("made" + std::to_string(++m_made)).c_str(), attrs, message);
    }
    static TLoggingArray* valueSelectorOf(CSelectorGroupMinimal* view) {
        return dynamic_cast<TLoggingArray*>(view->findChild(CString("value-selector")));
    }
    static CValueList* listOf(CSelectorGroupMinimal* view, const char* name) {
        return dynamic_cast<CValueList*>(view->findChild(CString(name)));
    }
    int m_made = 0;
};

TEST_F(SelectorGroupMinimalTest, SetUpShowsTheCurrentGroupOnceAndAnUpdateSendsNothingMore) {
    CSelectorGroupMinimal* view = make({{"hint", "%s"}});
    ASSERT_NE(view, nullptr);
    TLoggingArray* values = valueSelectorOf(view);
    EXPECT_EQ(values->take(), Lines{"0 ;1"});
    EXPECT_EQ(attr(values, "object-value"), "0");
    EXPECT_EQ(view->shownGroup, 0);
    EXPECT_EQ(view->shownPosition, 0);

    ASSERT_EQ(takeMessage(view->runEvent(CString("update"))), "");
    EXPECT_EQ(values->take(), Lines{});
    EXPECT_EQ(groupSelector->currentGroup, 0);
}

TEST_F(SelectorGroupMinimalTest, APopupChoiceMakesItsGroupCurrentWithOneResultSentBack) {
    // The popup hands item 1 to the value selector, which passes its text on to the selector.
    CAttrMap choice;
    choice.setInt("index", 1);
    ASSERT_EQ(takeMessage(valueSelector->runEvent(CString("popup-result"), choice)), "");
    EXPECT_EQ(valueSelector->take(), (Lines{"1 ", "1 ;2"}));
    EXPECT_EQ(groupSelector->currentGroup, 1);
    EXPECT_EQ(attr(valueSelector, "object-value"), "1");

    // A change made elsewhere is shown.
    ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(0)), "");
    EXPECT_EQ(valueSelector->take(), Lines{"0 ;1"});
    EXPECT_EQ(attr(valueSelector, "object-value"), "0");

    // A result without an item text selects group 0.
    ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(1)), "");
    valueSelector->take();
    CAttrMap bare;
    ASSERT_EQ(takeMessage(selector->runEvent(CString("popup-result"), bare)), "");
    EXPECT_EQ(groupSelector->currentGroup, 0);
    EXPECT_EQ(valueSelector->take(), Lines{"0 ;1"});
}

TEST_F(SelectorGroupMinimalTest, AGroupTheListDoesNotHoldShowsTheFirstItemAndStaysCurrent) {
    TestEventCounter* changes = countEvents(groupSelector, "group-change");
    // Position 0 goes out with the group's own number, and the group stays current.
    ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(5)), "");
    EXPECT_EQ(valueSelector->take(), Lines{"0 ;6"});
    EXPECT_EQ(groupSelector->currentGroup, 5);
    EXPECT_EQ(attr(valueSelector, "object-value"), "0");
    EXPECT_EQ(changes->count, 1);

    // A refill of the list sends nothing and leaves the group alone: the value selector's answer,
    // the first item's text, is no choice of group 0.
    setTexts(groupList, {";1", ";2"});
    EXPECT_EQ(valueSelector->take(), Lines{});
    EXPECT_EQ(groupSelector->currentGroup, 5);
    EXPECT_EQ(changes->count, 1);

    // An empty list: position 0 again, and the group goes to the group selector unchanged.
    setTexts(groupList, {});
    ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(3)), "");
    EXPECT_EQ(valueSelector->take(), Lines{"0 ;4"});
    EXPECT_EQ(groupSelector->currentGroup, 3);
    EXPECT_EQ(selector->shownPosition, 0);
    EXPECT_EQ(changes->count, 2);
}

TEST_F(SelectorGroupMinimalTest, AListChangeResendsOnlyWhenTheCurrentGroupMoved) {
    ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(1)), "");
    EXPECT_EQ(valueSelector->take(), Lines{"1 ;2"});

    setTexts(groupList, {"Side;2", "Main;1"});
    EXPECT_EQ(valueSelector->take(), Lines{"0 ;2"});
    EXPECT_EQ(selector->shownPosition, 0);
    setTexts(groupList, {"Side;2", "Main;1", "Third;3"});
    EXPECT_EQ(valueSelector->take(), Lines{});
    EXPECT_EQ(groupSelector->currentGroup, 1);
}

TEST_F(SelectorGroupMinimalTest, TheHintTakesTheChannelsOfTheCurrentGroup) {
    const char* product = kProductHint;
    struct Case {
        const char* hint; // null: no "hint" attribute
        std::initializer_list<const char*> channels;
        const char* expected;
    };
    const Case cases[] = {
        {product, {"L", "R"}, "Channel group selector. Channels in the current group: L, R"},
        {product, {}, "Channel group selector. Channels in the current group: N/A"},
        {"%s", {""}, "N/A"},
        {"%s", {"", ""}, ", "},
        {"%s and %s", {"L"}, "L and L"},
        {"No channels named", {"L"}, "No channels named"},
        {"[%s]", {"%s"}, "[%s]"},
        {"100%", {"L"}, "100%"},
        {nullptr, {"L"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint ? c.hint : "(none)");
        CSelectorGroupMinimal* view = make(c.hint ? Attrs{{"hint", c.hint}} : Attrs{});
        ASSERT_NE(view, nullptr);
        setTexts(listOf(view, "audio-channel-list"), c.channels);
        EXPECT_EQ(attr(view, "hint"), c.expected);
        EXPECT_EQ(utf8(view->hint), c.expected);
    }
}

TEST_F(SelectorGroupMinimalTest, MinimalInfrastructureShowsTheSelector) {
    const std::pair<const char*, const char*> cases[] = {
        {"true", "0"}, {"false", "1"}, {"", "1"}, {"x", "1"}};
    for (const auto& [value, hidden] : cases) {
        SCOPED_TRACE(value);
        ASSERT_EQ(takeMessage(selector->setAttribute(CString("is-min-infrastructure"), CString(value), true)),
                  "");
        EXPECT_EQ(attr(selector, "is-hidden"), hidden);
    }
    // The editor's setting reaches it through the link.
    CObject* setting = find<CObject>("local-data.ui-min-infrastructure");
    ASSERT_NE(setting, nullptr);
    for (const auto& [value, hidden] : {std::pair{"true", "0"}, std::pair{"false", "1"}}) {
        ASSERT_EQ(takeMessage(setting->setAttribute(CString("min-infrastructure"), CString(value), true)),
                  "");
        EXPECT_EQ(attr(selector, "is-hidden"), hidden) << value;
    }
}

TEST_F(SelectorGroupMinimalTest, MissingReferencesAreReportedAndNothingIsSent) {
    logtest::LogRecorder log;
    // No group selector, no group list: made all the same, nothing shown or selected.
    CSelectorGroupMinimal* view =
        make({{"hint", "%s"}, {"group-selector", "ui.no-selector"}, {"audio-group-list", ".no-list"}});
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(log.contains("Target object not found: ui.no-selector"));
    EXPECT_EQ(valueSelectorOf(view)->take(), Lines{});
    ASSERT_EQ(takeMessage(view->runEvent(CString("update"))), "");
    CAttrMap choice;
    choice.setString("object-value-string", CString(";2"));
    ASSERT_EQ(takeMessage(view->runEvent(CString("popup-result"), choice)), "");
    EXPECT_EQ(valueSelectorOf(view)->take(), Lines{});
    EXPECT_EQ(groupSelector->currentGroup, 0);
    EXPECT_TRUE(log.contains("Target object not found: .no-list"));
    // No channel list: the hint stays as it is.
    CSelectorGroupMinimal* noChannels = make({{"hint", "%s"}, {"audio-channel-list", ".no-list"}});
    ASSERT_NE(noChannels, nullptr);
    EXPECT_EQ(attr(noChannels, "hint"), "%s");

    // A value selector that is missing or of another kind fails the creation.
    std::string message;
    make({{"value-selector", ".no-selector"}}, &message);
    EXPECT_NE(message.find("refers to a non-existent object"), std::string::npos) << message;
    make({{"value-selector", ".audio-group-list"}}, &message);
    EXPECT_NE(message.find("of incompatible type"), std::string::npos) << message;
}

} // namespace tml::selectorgroupminimaltest
