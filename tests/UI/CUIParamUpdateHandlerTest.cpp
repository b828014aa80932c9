// The update handler in named mode on a view: activity from the required declarations, the view
// disabled while they are not all active (or while its "is-disabled" says so), change reports
// delivered with the declaration's id only while active, and undeclared UI parameters ignored.
#include "UIParamTestSupport.h"

using namespace tml;
using namespace tml::uiparamtest;

namespace updatehandlertest {

class UpdateHandlerTest : public UIParamTestBase {};

TEST_F(UpdateHandlerTest, AScrollBarIsActiveAndEnabledOnlyWithBothParametersActive) {
    TScrollBar* bar = find<TScrollBar>("scroller");
    ASSERT_NE(bar, nullptr);
    CUIParam* offset = uiParam("scroller.ui-param-offset");
    CUIParam* ratio = uiParam("scroller.ui-param-ratio");
    CUIParam* other = uiParam("scroller.ui-param-other");
    ASSERT_TRUE(offset && ratio && other);
    EXPECT_EQ(bar->offsetId, 0);
    EXPECT_EQ(bar->ratioId, 1);
    EXPECT_EQ(bar->namedParam(0)->param, offset);
    EXPECT_EQ(bar->namedParam(1)->param, ratio);

    // Only the offset parameter is active: no reports, the bar disabled.
    EXPECT_TRUE(offset->isActive());
    EXPECT_FALSE(bar->active);
    EXPECT_TRUE(bar->isDisabled);
    EXPECT_EQ(takeMessage(bar->handleUIParam(offset, 0, 0)), "");
    EXPECT_EQ(bar->take(), std::vector<std::string>{});

    // The ratio parameter's info arrives; the first report of its values activates the bar and is
    // delivered (the definition, then group 0 replaced).
    ASSERT_EQ(ratio->bridge()->setAttribute(CString("param"), CString("plugin.modMain.taps"), true), nullptr);
    EXPECT_TRUE(bar->active);
    EXPECT_FALSE(bar->isDisabled);
    EXPECT_EQ(bar->take(),
              (std::vector<std::string>{"update 1 ui-param-ratio 0 0", "update 1 ui-param-ratio 0 0"}));
    EXPECT_EQ(takeMessage(bar->handleUIParam(offset, 2, 1)), "");
    EXPECT_EQ(takeMessage(bar->handleUIParam(ratio, 0, 0)), "");
    EXPECT_EQ(takeMessage(bar->handleUIParam(other, 0, 0)), ""); // declared by nobody
    EXPECT_EQ(bar->take(),
              (std::vector<std::string>{"update 0 ui-param-offset 2 1", "update 1 ui-param-ratio 0 0"}));

    // Inactive again: disabled, and nothing is delivered.
    ASSERT_EQ(ratio->bridge()->setAttribute(CString("param"), CString(""), true), nullptr);
    EXPECT_EQ(takeMessage(bar->handleUIParam(offset, 0, 0)), "");
    EXPECT_FALSE(bar->active);
    EXPECT_TRUE(bar->isDisabled);
    EXPECT_EQ(bar->take(), std::vector<std::string>{});
}

TEST_F(UpdateHandlerTest, IsDisabledKeepsAnActiveBarDisabled) {
    TScrollBar* held = find<TScrollBar>("held-scroller");
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->active);
    EXPECT_TRUE(held->isDisabled);
    CUIParam* offset = uiParam("held-scroller.ui-param-offset");
    held->take(); // the reports that end the build of the parameters
    EXPECT_EQ(takeMessage(held->handleUIParam(offset, 0, 0)), "");
    EXPECT_EQ(held->take(), std::vector<std::string>{"update 0 ui-param-offset 0 0"});
}

TEST_F(UpdateHandlerTest, ANamedHandlerThatIsNoViewComputesActivityAndDisablesNothing) {
    TUIParamHandler plain;
    EXPECT_EQ(plain.registerUIParamName(CString(".a"), true), 0);
    EXPECT_EQ(plain.registerUIParamName(CString(".b"), false), 1);
    EXPECT_EQ(takeMessage(plain.checkUIParamActivity()), "");
    EXPECT_FALSE(plain.active); // ".a" has no UI parameter
    plain.missingAllowed = true;
    EXPECT_EQ(takeMessage(plain.checkUIParamActivity()), "");
    EXPECT_TRUE(plain.active);
}

} // namespace updatehandlertest
