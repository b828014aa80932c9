// The compact group selector and a routing label drawn with the generated skin at the interface
// scales 0.8, 1.0 and 1.25, captured as PNG files for looking at.
#include "UI/CControlArray.h"
#include "UI/Controls/CGroupLabel.h"
#include "UI/Controls/CSelectorGroupMinimal.h"

#include "UI/Controls/SkinTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tml::groupcontrolsskintest {

using namespace tml::drawviewtest;
using namespace tml::viewtest;

// One helper does the whole run, from building the tree to saving the picture, and each test calls
// it with a scale and a file name.
class GroupControlsSkinTest : public skintest::SkinTest {
protected:
    void snapshot(double scale, const char* file) {
        // Made before the tree and the window, so everything below is built and drawn under this
        // scale until the function ends.
        drawtest::ScaleGuard guard(scale);
        CObject* ui = makeSkinTree();
        auto px = [scale](double v) { return v * scale; };
        // Window sizes are cut to whole pixels, so 64 at 0.8 is 51.2 and becomes 51. Positions of
        // views keep their fractions.
        const int32_t width = int32_t(px(240)), height = int32_t(px(64));
        TPainter* window = addSkinWindow(ui, "skin-window", width, height, true);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(takeEntries(window->loadDescription(CString("Test/UI/GroupControlsSkin.xml"), false)),
                  std::vector<std::string>{});
        auto* selector = dynamic_cast<CSelectorGroupMinimal*>(window->findChild(CString("selector")));
        auto* label = dynamic_cast<CGroupLabel*>(window->findChild(CString("label")));
        ASSERT_TRUE(selector && label);
        auto* values = dynamic_cast<CControlArray*>(selector->findChild(CString("value-selector")));
        ASSERT_NE(values, nullptr);
        ASSERT_EQ(values->objects.count(), 1);
        // The second group shown, as a choice from the popup would.
        CAttrMap choice;
        choice.setInt("index", 1);
        // The event is run directly, so no popup has to open. The index counts from 0, and the
        // title checked next proves that the choice arrived.
        ASSERT_EQ(takeMessage(values->runEvent(CString("popup-result"), choice)), "");
        EXPECT_EQ(utf8(values->objects[0]->getAttrString(CString("object-value-title"))), "Side chain");

        // Rectangles are relative to the parent: the array starts at 0, 0 inside the selector,
        // which itself stands at 8, 8.
        place(selector, px(8), px(8), px(120), px(20));
        place(values, 0, 0, px(120), px(20));
        place(values->objects[0], 0, 0, px(120), px(20));
        auto* title = dynamic_cast<CView*>(values->objects[0]->findChild(CString("title")));
        ASSERT_NE(title, nullptr);
        place(title, px(6), px(2), px(96), px(16));
        auto* arrow = dynamic_cast<CView*>(values->objects[0]->findChild(CString("arrow")));
        ASSERT_NE(arrow, nullptr);
        place(arrow, px(106), px(5), px(10), px(10));
        place(label, px(8), px(36), px(224), px(20));
        layOut(window);
        const WindowHandle shown = drawSectors(window, width, height);
        const CHeadlessWindowSystem::Frame* frame = system.frame(shown);
        ASSERT_NE(frame, nullptr);
        // Relations only: the drop-down and the label's text draw over the panel.
        const uint32_t panel = frame->pixel(width - 2, 2) & 0xFFFFFF;
        // Counts the pixels in a rectangle whose colour, without the top byte, is not the panel's.
        auto differs = [&](double x0, double y0, double w, double h) {
            int32_t count = 0;
            for (int32_t y = int32_t(y0); y < int32_t(y0 + h); ++y)
                for (int32_t x = int32_t(x0); x < int32_t(x0 + w); ++x)
                    count += (frame->pixel(x, y) & 0xFFFFFF) != panel;
            return count;
        };
        EXPECT_GT(differs(px(8), px(8), px(120), px(20)), 0);
        // Starts at 30 although the label starts at 8, so something drawn only at its left end
        // would not satisfy the check.
        EXPECT_GT(differs(px(30), px(36), px(150), px(20)), 0);
        const std::filesystem::path folder = drawtest::snapshotFolder();
        EXPECT_TRUE(system.capturePng(shown, (folder / file).string()));
    }
};

// Each scale is a test of its own, so a failed ASSERT at one scale does not keep the others from
// being drawn.
TEST_F(GroupControlsSkinTest, TheControlsDrawnAtScaleZeroPointEightForLookingAt) {
    snapshot(0.8, "group-controls-0.8.png");
}

TEST_F(GroupControlsSkinTest, TheControlsDrawnAtScaleOneForLookingAt) {
    snapshot(1.0, "group-controls-1.0.png");
}

TEST_F(GroupControlsSkinTest, TheControlsDrawnAtScaleOneAndAQuarterForLookingAt) {
    snapshot(1.25, "group-controls-1.25.png");
}

} // namespace tml::groupcontrolsskintest
