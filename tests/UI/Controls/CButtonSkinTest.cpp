// The A/B picture of the generated skin drawn by picture buttons, A and B live and held, at the
// product's interface scales 1.0 and 1.25, captured as PNG files for looking at.
#include "UI/Controls/CButton.h"

#include "UI/Controls/SkinTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tml::buttonskintest {

using namespace tml::drawviewtest;
using namespace tml::viewtest;

// Both tests go through snapshot, which takes the scale, builds the skin tree, places three
// picture buttons in one window, compares the pixels of two of them and writes the whole window to
// a PNG file.
class ButtonSkinTest : public skintest::SkinTest {
protected:
    void snapshot(double scale, const char* file) {
        // The guard comes before the tree is built and lives to the end of the body, so building,
        // layout and drawing all run under the same scale.
        drawtest::ScaleGuard guard(scale);
        CObject* ui = makeSkinTree();
        const int32_t width = 128, height = 128;
        TPainter* window = addSkinWindow(ui, "skin-window", width, height);
        ASSERT_NE(window, nullptr);
        struct Look {
            const char* name;
            const char* range;
        };
        const Look looks[] = {{"a", ""}, {"b", "B"}, {"held", "Pushed"}};
        std::vector<CButton*> buttons;
        // The offsets and sizes are scaled by hand. At 1.25 the buttons start at 8, 38 and 68 and
        // are 20 high, so the last one ends at 88, inside the 128 window.
        double y = 8;
        for (const Look& look : looks) {
            SCOPED_TRACE(look.name);
            auto* button = addView<CButton>(window, look.name,
                                            {{"is-picture", "true"},
                                             {"image-set", "shared::is.buttonab"},
                                             {"image-set-range", look.range},
                                             {"pic-alignment-h", "left"},
                                             {"pic-alignment-v", "top"}},
                                            "ui:button-base");
            ASSERT_NE(button, nullptr);
            place(button, 8, y, 30 * scale, 16 * scale);
            buttons.push_back(button);
            y += 24 * scale;
        }
        layOut(window);
        const WindowHandle shown = drawSectors(window, width, height);
        const CHeadlessWindowSystem::Frame* frame = system.frame(shown);
        ASSERT_NE(frame, nullptr);
        // Relations only: each look draws, and A and B differ.
        auto drawn = [frame, scale](const CButton* button) {
            const int32_t top = int32_t(button->viewArea->totalRect().y);
            std::string row;
            int32_t count = 0;
            for (int32_t x = 8; x < 8 + int32_t(30 * scale); ++x)
                for (int32_t dy = 0; dy < int32_t(16 * scale); ++dy) {
                    // The mask drops the top byte, so a pixel counts as drawn when one of its low
                    // 24 bits is set.
                    const uint32_t pixel = frame->pixel(x, top + dy) & 0xFFFFFF;
                    count += pixel != 0;
                    // The comma keeps neighbouring values apart; without it 1 and 23 would read
                    // the same as 12 and 3.
                    row += std::to_string(pixel) + ",";
                }
            return std::make_pair(count, row);
        };
        // The held button takes no part in the comparison and is there for the picture.
        const auto a = drawn(buttons[0]);
        const auto b = drawn(buttons[1]);
        EXPECT_GT(a.first, 0);
        EXPECT_GT(b.first, 0);
        EXPECT_NE(a.second, b.second);
        const std::filesystem::path folder = drawtest::snapshotFolder();
        EXPECT_TRUE(system.capturePng(shown, (folder / file).string()));
    }
};

TEST_F(ButtonSkinTest, TheABPictureDrawnAtScaleOneForLookingAt) {
    snapshot(1.0, "button-ab-1.0.png");
}

TEST_F(ButtonSkinTest, TheABPictureDrawnAtScaleOneAndAQuarterForLookingAt) {
    snapshot(1.25, "button-ab-1.25.png");
}

} // namespace tml::buttonskintest
