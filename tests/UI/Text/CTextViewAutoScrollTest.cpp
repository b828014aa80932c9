// Auto-scrolling labels in a window: the text follows the pointer with its arrows, glides back
// after the pointer leaves, snaps back when it fits, and a label without its arrows is not made.
#include "UI/CTextViewAutoScroll.h"
#include "Other/DrawingTestSupport.h"
#include "UI/CTextWrapper.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/TextModelFixtures.h"
#include "UI/WindowInputTestSupport.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace tml::autoscrolltest {

using namespace windowinputtest;

// The label as a concrete class binds it: the timer's ticks step the animation.
class TScrollLabel : public CTextViewAutoScroll {
    TML_OBJECT_CLASS(TScrollLabel)

public:
    static void describe(CClassBinder<TScrollLabel>& binder) {
        TML_BIND_EVENT(binder, "auto-scroll-timer", onAutoScrollTimer);
    }
};

inline const CClassTagEntry* autoScrollRows() {
    static const CClassTagEntry rows[] = {
        classRow<TScrollLabel>("test:auto-scroll-label"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// A label 100 wide of the test fonts in the main window.
class AutoScrollTest : public WindowInputTest {
protected:
    static constexpr double kWidth = 100.0;

    std::vector<const CClassTagEntry*> testRows() const override {
        std::vector<const CClassTagEntry*> rows = WindowInputTest::testRows();
        rows.push_back(autoScrollRows());
        return rows;
    }
    void SetUp() override {
        WindowInputTest::SetUp();
        auto* fonts = add<CFontObject>(ui, "font", "font-test", {});
        ASSERT_NE(fonts, nullptr);
        fonts->setFont(CFontObject::kRegular, textmodeltest::makeTestFont(textmodeltest::kRegularAdvance));
        fonts->setFont(CFontObject::kBold, textmodeltest::makeTestFont(textmodeltest::kBoldAdvance));
        ASSERT_EQ(takeEntries(main->loadDescription(CString("Test/UI/TextViewAutoScroll.xml"), false)),
                  std::vector<std::string>{});
    }
    // The fixture's label "short" or "long", placed at (10, 10) and laid out.
    TScrollLabel* label(const char* name) {
        auto* view = find<TScrollLabel>(main, name);
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        place(view, 10, 10, kWidth, 20);
        settle(main);
        return view;
    }
    // The pointer at fraction of the label's width (outside the window for a negative one).
    std::string pointAt(TScrollLabel* view, double fraction) {
        if (fraction < 0)
            return move(mainWindow, CPoint{mainWindow->actualX() + 390, mainWindow->actualY() + 290});
        return move(mainWindow, at(view, fraction * kWidth, 10));
    }
    void ticks(int count) {
        for (int i = 0; i < count; ++i) pumpEditor(20);
    }
    static double overflowOf(TScrollLabel* view) {
        double widest = 0.0;
        double height = 0.0;
        view->textWrapper->getTextSize(widest, height);
        return widest - kWidth;
    }
    static bool shows(CView* arrow) { return arrow->activeStates.find(CString("show")) != nullptr; }
};

TEST_F(AutoScrollTest, TheTextFollowsThePointerWithArrowsWhereTextIsHidden) {
    struct Case {
        const char* label;
        double pointer;
        double position;
        double offsetPart; // of the overflow
        bool left;
        bool right;
    };
    const Case cases[] = {
        {"short", 0.5, 0.0, 0.0, false, false},
        {"long", 0.5, 0.5, 0.5, true, true},
        {"long", 0.25, 0.25, 0.1, false, true},
        {"long", 0.95, 0.95, 1.0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(c.pointer));
        TScrollLabel* view = label(c.label);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->leftArrow && view->rightArrow);
        const bool fits = overflowOf(view) <= 0.0;
        ASSERT_EQ(fits, c.position == 0.0);
        ASSERT_EQ(pointAt(view, c.pointer), "");
        ASSERT_NE(view->scrollTimer, nullptr);
        ticks(150);
        if (fits) {
            EXPECT_EQ(view->overflowWidth, 0.0);
            EXPECT_EQ(view->textOffsetX, 0.0);
        } else {
            EXPECT_NEAR(view->scrollPosition, c.position, 0.01);
            EXPECT_NEAR(view->textOffsetX, -c.offsetPart * overflowOf(view), 0.02 * overflowOf(view));
        }
        EXPECT_EQ(shows(view->leftArrow), c.left);
        EXPECT_EQ(shows(view->rightArrow), c.right);
        // The text keeps out of the cells of the shown arrows.
        const CRect& cell = view->cells[view->textCell]->rect;
        EXPECT_DOUBLE_EQ(cell.x - view->viewArea->totalRect().x, c.left ? 11.0 : 0.0);
        EXPECT_DOUBLE_EQ(cell.width, kWidth - (c.left ? 11.0 : 0.0) - (c.right ? 12.0 : 0.0));
        ASSERT_EQ(pointAt(view, -1), "");
        ticks(80);
        EXPECT_EQ(view->scrollTimer, nullptr);
    }
}

TEST_F(AutoScrollTest, AfterThePointerLeavesTheTextGlidesBackAndTheTimerGoes) {
    TScrollLabel* view = label("long");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(pointAt(view, 0.999), "");
    ticks(200);
    ASSERT_GT(view->scrollPosition, 0.98);
    ASSERT_EQ(pointAt(view, -1), "");
    int count = 0;
    while (view->scrollTimer && count < 200) {
        ticks(1);
        ++count;
    }
    // 0.9^66 < 0.001: about 1.3 s at 50 ticks a second.
    EXPECT_GE(count, 64);
    EXPECT_LE(count, 67);
    EXPECT_LT(view->scrollPosition, 0.001);
    // The timer object goes at the loop's next turn.
    pumpEditor();
    EXPECT_EQ(view->findObject(CString(".auto-scroll-timer")), nullptr);
    EXPECT_FALSE(shows(view->leftArrow));
}

TEST_F(AutoScrollTest, APointerBackDuringTheGlideKeepsTheTextFollowingIt) {
    TScrollLabel* view = label("long");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(pointAt(view, 0.999), "");
    ticks(200);
    ASSERT_EQ(pointAt(view, -1), "");
    ticks(60);
    ASSERT_NE(view->scrollTimer, nullptr);
    // Back in at the left edge, where the position still falls below the stop threshold.
    ASSERT_EQ(pointAt(view, 0.0), "");
    ticks(40);
    EXPECT_NE(view->scrollTimer, nullptr);
    ASSERT_EQ(pointAt(view, 0.5), "");
    ticks(150);
    EXPECT_NEAR(view->scrollPosition, 0.5, 0.01);
    EXPECT_TRUE(shows(view->leftArrow));
}

TEST_F(AutoScrollTest, AWiderViewSnapsBackAndDropsTheArrowsAtOnce) {
    TScrollLabel* view = label("long");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(pointAt(view, 0.5), "");
    ticks(150);
    ASSERT_LT(view->textOffsetX, -0.4);
    ASSERT_TRUE(shows(view->leftArrow) && shows(view->rightArrow));
    ASSERT_EQ(takeMessage(view->setAttribute(CString("width"), CString("390"), true)), "");
    settle(main);
    EXPECT_EQ(view->overflowWidth, 0.0);
    EXPECT_EQ(view->textOffsetX, 0.0);
    EXPECT_FALSE(shows(view->leftArrow) || shows(view->rightArrow));
    EXPECT_FALSE(view->isLeftArrowShown || view->isRightArrowShown);
}

TEST_F(AutoScrollTest, ALabelWithoutAnArrowIsNotMade) {
    // Made as a description makes it, with only its left arrow when its children are initialised.
    CObject* view = nullptr;
    ASSERT_EQ(
        takeMessage(main->addChild(view, CString("test:auto-scroll-label"), CString("one-arrow"), false)),
        "");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(takeEntries(view->init()), std::vector<std::string>{});
    EXPECT_EQ(takeEntries(view->postInit()), std::vector<std::string>{});
    ASSERT_NE(addView(view, "auto-scroll-arrow-left", {}), nullptr);
    const std::vector<std::string> errors = takeEntries(view->initChilds());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(
        errors[0],
        "Unable to find object '.auto-scroll-arrow-right' ('ui.main.one-arrow.auto-scroll-arrow-right')");
}

// A long label in the skin's font with the pointer resting in its middle, both arrows showing,
// written to build/<preset>/view-snapshots/ for looking at.
class AutoScrollSnapshotTest : public AutoScrollTest {
protected:
    void drawAtScale(double uiScaleValue, const char* suffix) {
        drawtest::ScaleGuard scale(uiScaleValue);
        loadSkin();
        const double s = uiScaleValue;
        ASSERT_EQ(takeMessage(main->setAttribute(CString("palette"), CString("Default"), true)), "");
        ASSERT_NE(addBackdrop(main, 400, 300), nullptr);
        ASSERT_EQ(takeEntries(main->loadDescription(CString("Test/UI/TextViewAutoScrollSkin.xml"), false)),
                  std::vector<std::string>{});
        auto* view = find<TScrollLabel>(main, "skin-label");
        ASSERT_NE(view, nullptr);
        place(view, 20 * s, 20 * s, 160 * s, 20 * s);
        settle(main);
        ASSERT_EQ(move(mainWindow, at(view, 80 * s, 10 * s)), "");
        ticks(150);
        EXPECT_NEAR(view->scrollPosition, 0.5, 0.01);
        auto* left = find<CView>(view, "auto-scroll-arrow-left");
        auto* right = find<CView>(view, "auto-scroll-arrow-right");
        ASSERT_TRUE(left && right);
        EXPECT_TRUE(shows(left));
        EXPECT_TRUE(shows(right));
        settle(main);

        // The window's views drawn sector by sector and shown in a headless window of their own.
        const WindowHandle handle = drawSectors(main, 400, 300);
        const CHeadlessWindowSystem::Frame* frame = system.frame(handle);
        ASSERT_NE(frame, nullptr);
        const std::filesystem::path folder = drawtest::snapshotFolder();
        EXPECT_TRUE(
            system.capturePng(handle, (folder / (std::string("auto-scroll-") + suffix + ".png")).string()));
        // Something is drawn between the arrows, and each arrow is drawn in its place.
        const uint32_t panel = frame->pixel(int32_t(300 * s), int32_t(250 * s)) & 0xFFFFFF;
        auto drawnIn = [&](const CRect& rect) {
            for (int32_t y = int32_t(rect.y); y < int32_t(rect.y + rect.height); ++y)
                for (int32_t x = int32_t(rect.x); x < int32_t(rect.x + rect.width); ++x)
                    if ((frame->pixel(x, y) & 0xFFFFFF) != panel) return true;
            return false;
        };
        const CRect total = view->viewArea->totalRect();
        EXPECT_TRUE(drawnIn(CRect{total.x + 20 * s, total.y, total.width - 40 * s, total.height}));
        EXPECT_TRUE(drawnIn(left->viewArea->totalRect()));
        EXPECT_TRUE(drawnIn(right->viewArea->totalRect()));
    }
};

TEST_F(AutoScrollSnapshotTest, ALongLabelInTheSkinsFontIsDrawnWithItsArrowsForLookingAt) {
    drawAtScale(1.0, "1.0");
}

TEST_F(AutoScrollSnapshotTest, ALongLabelInTheSkinsFontIsDrawnWithItsArrowsForLookingAtScaled) {
    drawAtScale(1.25, "1.25");
}

TEST_F(AutoScrollSnapshotTest, ALongLabelInTheSkinsFontIsDrawnWithItsArrowsForLookingAtSmall) {
    drawAtScale(0.8, "0.8");
}

} // namespace tml::autoscrolltest
