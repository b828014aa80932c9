// The rows drawn with the generated skin for looking at: the channel-group, scale, oversampling and
// phase rows and the colour-scheme row, in a window shown in each palette, at the product's
// interface scales 0.8, 1.0 and 1.25, captured as PNG files in the build folder's view-snapshots.
#include "UI/Controls/SelectorTestSupport.h"

#include "Core/Application.h"
#include "Other/DrawingTestSupport.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CSectorMap.h"
#include "UI/DrawViewTestSupport.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tml::selectorskintest {

using namespace tml::selectortest;

// The scale and the window system must be in place before the base fixture loads its tree, so the
// set-up is part of snapshot(), and TearDown() undoes it in reverse.
class SelectorSkinTest : public SelectorTestBase {
protected:
    void TearDown() override {
        // The windows close while their views and the headless system still exist; the system, a
        // member of this fixture, is taken out before it dies.
        sectorWindows.close();
        SelectorTestBase::TearDown();
        CNativeWindowSystem::install(previousSystem);
        uiScale = savedScale;
    }
    // The skin is read at the interface scale, so the scale is set before the fixture loads it.
    void snapshot(double scale) {
        savedScale = uiScale;
        uiScale = scale;
        previousSystem = CNativeWindowSystem::install(&system);
        SelectorTestBase::SetUp();
        // A failed ASSERT in SetUp() returns only from SetUp(), so the failure has to be checked
        // here before the tree is used.
        if (HasFatalFailure()) return;
        auto* window = dynamic_cast<CView*>(rows);
        ASSERT_NE(window, nullptr);
        struct Row {
            const char* tag;
            const char* name;
            Attrs attrs;
            double height;
        };
        // The order counts: the palette row is second and is read back as selectors[1]. Heights
        // are given at scale 1.0 and multiplied when the rows are placed.
        const std::vector<Row> made = {
            {"ui:selector-group",
             "group",
             {{"button-tag", "ui:button-groupsel"},
              {"button-title-list", "ui.group-titles"},
              {"separator-char", ";"},
              {"group-selector", "ui.rows-groupsel"}},
             20},
            {"ui:selector-palette",
             "palette",
             {{"button-tag", "ui:selector-palette-button"}, {"palette-name", "Red"}, {"button-width", "24"}},
             24},
            {"ui:selector-scale",
             "scale",
             {{"button-title-list", "ui.ui-scale-titles"}, {"scale", "1.0"}},
             20},
            {"ui:selector-shared-attr",
             "oversampling",
             {{"button-title-list", "ui.oversampling-titles"}, {"value-incr", "-1"}, {"value", "1"}},
             20},
            {"ui:selector-shared-attr",
             "phase",
             {{"button-title-list", "ui.phase-titles"}, {"value", "1"}},
             20},
        };
        // Adding 0.5 rounds to the nearest pixel: at 0.8 the window is 205 by 154, from 204.8 and
        // 153.6.
        const int32_t width = int32_t(256 * scale + 0.5), height = int32_t(192 * scale + 0.5);
        viewtest::place(window, 0, 0, width, height);
        std::vector<CSelector*> selectors;
        double y = 8;
        for (const Row& r : made) {
            CSelector* selector = row(r.tag, r.name, r.attrs);
            ASSERT_NE(selector, nullptr) << r.name;
            viewtest::place(selector, 8, y, 240 * scale, r.height * scale);
            selectors.push_back(selector);
            // The gap of 8 scales with the row: at 1.25 a row of 20 moves the next one down by 35.
            y += (r.height + 8) * scale;
        }
        viewtest::layOut(window);
        ASSERT_EQ(takeEntries(window->sectorMap->resize(window, width, height)), std::vector<std::string>{});

        const std::filesystem::path folder = drawtest::snapshotFolder();
        for (const char* palette : {"Military", "Default", "Red", "Blue", "Green"}) {
            SCOPED_TRACE(palette);
            ASSERT_EQ(takeMessage(window->setAttribute(CString("palette"), CString(palette), true)), "");
            viewtest::layOut(window);
            drawviewtest::renderSectors(window, 1);
            const WindowHandle shown = sectorWindows.show(window, width, height);
            const CHeadlessWindowSystem::Frame* frame = system.frame(shown);
            ASSERT_NE(frame, nullptr);
            // Relations only: every row draws, and the palette buttons differ from each other.
            for (CSelector* selector : selectors) {
                const CRect box = selector->viewArea->totalRect();
                // The mask drops the top byte of a pixel, so black counts as not drawn whatever
                // that byte holds; one pixel of another colour is enough for the row to pass.
                int32_t drawn = 0;
                for (int32_t py = int32_t(box.y); py < int32_t(box.y + box.height); ++py)
                    for (int32_t px = int32_t(box.x); px < int32_t(box.x + box.width); ++px)
                        drawn += (frame->pixel(px, py) & 0xFFFFFF) != 0;
                EXPECT_GT(drawn, 0) << utf8(selector->fullName());
            }
            // A set keeps one copy of equal entries, so a size of 5 means five buttons of which no
            // two look alike. The comma after each number keeps neighbouring pixels apart: 1,23
            // and 12,3 would otherwise read the same.
            std::set<std::string> buttons;
            for (int i = 0; i < selectors[1]->buttons.count(); ++i) {
                const CRect box = dynamic_cast<CView*>(selectors[1]->buttons[i])->viewArea->totalRect();
                std::string pixels;
                for (int32_t py = int32_t(box.y); py < int32_t(box.y + box.height); ++py)
                    for (int32_t px = int32_t(box.x); px < int32_t(box.x + box.width); ++px)
                        pixels += std::to_string(frame->pixel(px, py) & 0xFFFFFF) + ",";
                buttons.insert(pixels);
            }
            EXPECT_EQ(buttons.size(), 5u);
            // Palette and scale are both in the name, so the captures of the three tests and five
            // palettes do not overwrite each other.
            const std::string file =
                "selectors-" + std::string(palette) + "-" + utf8(CString::fromReal(scale, 2)) + ".png";
            EXPECT_TRUE(system.capturePng(shown, (folder / file).string()));
        }
    }

    // Declared before sectorWindows, which is built from it: members are constructed in this order
    // and destroyed in reverse.
    CHeadlessWindowSystem system;
    drawviewtest::TSectorWindows sectorWindows{system, "Selector Skin Test"};
    double savedScale = 1.0;
    CNativeWindowSystem* previousSystem = nullptr;
};

// The fixture is set up by each snapshot at its scale.
class SelectorSkinSnapshot : public SelectorSkinTest {
protected:
    // GoogleTest calls SetUp() before the test body, when the scale is not yet set; without this
    // empty one the base would load the skin at the old scale, and snapshot() would then set it up
    // a second time.
    void SetUp() override {}
};

TEST_F(SelectorSkinSnapshot, RowsAtScaleFourFifthsForLookingAt) {
    snapshot(0.8);
}

TEST_F(SelectorSkinSnapshot, RowsAtScaleOneForLookingAt) {
    snapshot(1.0);
}

TEST_F(SelectorSkinSnapshot, RowsAtScaleOneAndAQuarterForLookingAt) {
    snapshot(1.25);
}

} // namespace tml::selectorskintest
