// The undo history control (undo, change list and redo buttons) drawn with the generated skin at
// the interface scales 0.8, 1.0 and 1.25, redo disabled as at the newest step, captured as PNG
// files for looking at.
#include "UI/CValueList.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CUndoHistory.h"

#include "UI/Controls/SkinTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tml::undohistoryskintest {

using namespace tml::drawviewtest;
using namespace tml::viewtest;

// Builds the control by hand in a fresh skin tree, lays it out, draws it and writes one PNG per
// scale. Each test only passes a scale to snapshot(), which does all the work and multiplies every
// size and position by it. The assertions cover construction and the capture succeeding; the
// picture itself is compared with nothing.
class UndoHistorySkinTest : public skintest::SkinTest {
protected:
    static std::filesystem::path folder() { return drawtest::snapshotFolder(); }

    // The window size is truncated to whole pixels: 96 x 32 at 0.8, 120 x 40 at 1.0, 150 x 50 at
    // 1.25.
    void snapshot(double scale) {
        drawtest::ScaleGuard guard(scale);
        CObject* ui = makeSkinTree();
        const int32_t width = int32_t(120 * scale), height = int32_t(40 * scale);
        TPainter* window = addSkinWindow(ui, "skin-window", width, height);
        ASSERT_NE(window, nullptr);

        // Built as a description builds it: the children before its initChilds.
        CObject* object = nullptr;
        ASSERT_EQ(takeMessage(window->addChild(object, CString("ui:history"), CString("history"), false)),
                  "");
        auto* history = dynamic_cast<CUndoHistory*>(object);
        ASSERT_NE(history, nullptr);
        ASSERT_EQ(takeMessage(history->setAttribute(CString("color"), CString("Background"), false)), "");
        (void)takeEntries(history->init());
        // Entries from init and initChilds are discarded, but postInit must report none.
        ASSERT_EQ(takeEntries(history->postInit()), std::vector<std::string>{});
        place(history, 8 * scale, 8 * scale, 104 * scale, 24 * scale);
        add(history, "ui:value-list-manual", "history-list", {});
        const char* const names[] = {"button-undo", "button-select", "button-redo"};
        const char* const indices[] = {"0", "1", "2"};
        CButton* buttons[3] = {};
        for (int i = 0; i < 3; ++i) {
            buttons[i] = addView<CButton>(history, names[i],
                                          {{"image-set", "shared::is.history"},
                                           {"image-set-index", indices[i]},
                                           {"is-picture", "true"},
                                           {"color", "ComplexButton"}},
                                          "ui:button-base");
            ASSERT_NE(buttons[i], nullptr);
            // Buttons start every 36 units and are 32 wide, leaving gaps of 4; the third ends at
            // 72 + 32 = 104, the control's full width.
            place(buttons[i], i * 36 * scale, 0, 32 * scale, 24 * scale);
        }
        (void)takeEntries(history->initChilds());
        // Shows that initChilds has linked the child named "button-undo" to the control's own
        // pointer.
        ASSERT_EQ(history->undoButton, buttons[0]);
        // Set by hand, as this test reports no history that would disable redo.
        ASSERT_EQ(takeMessage(buttons[2]->setDisabled(true)), "");

        layOut(window);
        const WindowHandle shown = drawSectors(window, width, height);
        ASSERT_NE(system.frame(shown), nullptr);
        char file[64];
        // Two decimals keep the names distinct, as in "undo-history-0.80.png", so no scale
        // overwrites another's picture.
        std::snprintf(file, sizeof file, "undo-history-%.2f.png", scale);
        EXPECT_TRUE(system.capturePng(shown, (folder() / file).string()));
    }
};

TEST_F(UndoHistorySkinTest, TheThreeButtonsDrawnAtScaleZeroPointEightForLookingAt) {
    snapshot(0.8);
}

TEST_F(UndoHistorySkinTest, TheThreeButtonsDrawnAtScaleOneForLookingAt) {
    snapshot(1.0);
}

TEST_F(UndoHistorySkinTest, TheThreeButtonsDrawnAtScaleOneAndAQuarterForLookingAt) {
    snapshot(1.25);
}

} // namespace tml::undohistoryskintest
