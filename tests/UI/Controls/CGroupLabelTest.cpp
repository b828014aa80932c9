// The routing label: its title follows the routing-label list, joined or "No active channels", and
// stays as it is without a list; the auto-scroll timer's event is bound.
#include "UI/Controls/GroupControlsTestSupport.h"

#include <string>

namespace tml::grouplabeltest {

using namespace tml::groupcontrolstest;

using GroupLabelTest = GroupControlsTestBase;

TEST_F(GroupLabelTest, TheTitleJoinsTheListsTexts) {
    EXPECT_EQ(attr(label, "title"), "No active channels");
    struct Case {
        std::initializer_list<const char*> items;
        const char* title;
    };
    const Case cases[] = {
        {{"L", "R"}, "L, R"},
        {{"In 1"}, "In 1"},
        {{}, "No active channels"},
        {{""}, "No active channels"},
        {{"", ""}, ", "},
        {{"In 1[SUP]L[/SUP]", "In 2[SUP]R[/SUP]"}, "In 1[SUP]L[/SUP], In 2[SUP]R[/SUP]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        setTexts(routingLabels, c.items);
        EXPECT_EQ(attr(label, "title"), c.title);
    }
}

TEST_F(GroupLabelTest, WithoutItsListTheTitleStays) {
    logtest::LogRecorder log;
    ASSERT_EQ(takeMessage(label->setAttribute(CString("title"), CString("Before"), true)), "");
    ASSERT_EQ(takeMessage(label->setAttribute(CString("audio-routing-labels"), CString(".gone"), true)), "");
    ASSERT_EQ(takeMessage(label->runEvent(CString("audio-routing-change"))), "");
    EXPECT_EQ(attr(label, "title"), "Before");
    EXPECT_TRUE(log.contains("Target object not found: .gone"));
}

TEST_F(GroupLabelTest, TheClassBindsTheAutoScrollTimer) {
    // A tick without a running animation changes nothing; an unbound name would fail.
    ASSERT_EQ(takeMessage(label->runEvent(CString("auto-scroll-timer"))), "");
    EXPECT_EQ(label->scrollPosition, 0.0);
}

} // namespace tml::grouplabeltest
