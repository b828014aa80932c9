// The knob's painting on an image set made in code (85 frames whose one layer lights one pixel that
// tells the frame's number; frame 0 with a layer on each of the slots 0, 1 and 2): the value's
// frame, the tints of the colour table and its hover state, ranges the set lacks, a range of one
// image, colour slots beyond the table, the geometry of another size; and the generated skin's
// knob drawn at several values, hovered and not, at scales 1.0 and 1.5 for looking at.
#include "UI/Knob/KnobTestSupport.h"

#include "Core/Application.h"
#include "Core/BridgedTreeTestSupport.h"
#include "Core/FileTestSupport.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"
#include "Other/DrawingTestSupport.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CViewColorSlots.h"
#include "UI/ViewTestSupport.h"

#include <filesystem>

using namespace tml;
using namespace tml::knobtest;

namespace knobpainttest {

using filetest::takeEntries;

// The pixel (x, y) of a bitmap as 0xRRGGBB.
uint32_t pixelOf(const CLinearBitmap& bitmap, int32_t x, int32_t y) {
    const uint8_t* p = bitmap.pixelAt(x, y);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

CColor solidColor(uint32_t rgb) {
    CColor color;
    color.assignSolid(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
    return color;
}

// A layer in colour slot slot lighting the one pixel (x, y) of a 60 x 16 picture, at full strength.
void addDot(CImage* image, int32_t slot, int32_t x, int32_t y) {
    const uint8_t pixel[4] = {255, 255, 255, 255};
    image->addLayer()->encodePixels(1.0, slot, pixel, 1, 1, 32, x, y, 60 - 1, 16 - 1, 1.0, 1, false);
}

// Frame k lights (k % 50, 10 + k / 50); image 100 lights (0, 12).
void addFrameDot(CImage* image, int32_t k) {
    if (k == 100)
        addDot(image, 0, 0, 12);
    else
        addDot(image, 0, k % 50, 10 + k / 50);
}

constexpr uint32_t kKnob = 0x402010;
constexpr uint32_t kIndicator = 0x10A040;
constexpr uint32_t kAccent = 0x2040C0;
constexpr uint32_t kKnobHover = 0x503020;
constexpr uint32_t kIndicatorHover = 0x20B050;
constexpr uint32_t kAccentHover = 0x3050D0;

class KnobPaintTest : public KnobTestBase {
protected:
    void SetUp() override {
        KnobTestBase::SetUp();
        if (HasFatalFailure()) return;
        for (auto [name, rgb] :
             std::vector<std::pair<const char*, uint32_t>>{{"Knob", kKnob},
                                                           {"KnobIndicator", kIndicator},
                                                           {"Custom1", kAccent},
                                                           {"Knob_Hover", kKnobHover},
                                                           {"KnobIndicator_Hover", kIndicatorHover},
                                                           {"Custom1_Hover", kAccentHover}})
            palette.setColor(CString(name), solidColor(rgb));
        editor->colorSlots->palette = &palette;
        editor->colorSlots->isDirty = true;
        knob->colorSlots->isDirty = true;

        // Frames 0 to 84 and image 100 lighting their dots; frame 0 also (0, 1) and (0, 2) in
        // slots 1 and 2. Image 90 in slots 3 and 7.
        CImage* first = frames.addImage(0);
        addFrameDot(first, 0);
        addDot(first, 1, 0, 1);
        addDot(first, 2, 0, 2);
        for (int32_t k = 1; k <= 84; ++k) addFrameDot(frames.addImage(k), k);
        CImage* slots = frames.addImage(90);
        addDot(slots, 3, 0, 0);
        addDot(slots, 7, 1, 0);
        addFrameDot(frames.addImage(100), 100);
        frames.setRange(CString(), 0, 84);
        frames.setRange(CString("Slots"), 90, 90);
        frames.setRange(CString("LabelBG"), 100, 100);
        moveContainer(knob, 20, 20);
        useFrames(&frames, "");
        log.lines.clear();
    }

    // The knob draws from set, in range.
    void useFrames(CImageSet* set, const char* range) {
        ASSERT_EQ(takeMessage(knob->setAttribute(CString("image-set-range"), CString(range), true)), "");
        knob->imageSet = set;
        ASSERT_EQ(
            takeMessage(knob->handleViewAreaUpdate(knob->viewArea->totalRect(), knob->viewArea->clipRect())),
            "");
    }
    // The frame drawn, told by its dot (-1: nothing drawn).
    int32_t drawnFrame() {
        render(knob, bitmap);
        if (pixelOf(bitmap, 20, 20 + 12) != 0) return 100;
        for (int32_t row = 0; row < 2; ++row)
            for (int32_t x = 0; x < 50; ++x)
                if (pixelOf(bitmap, 20 + x, 20 + 10 + row) != 0) return row * 50 + x;
        return -1;
    }

    CPalette palette;
    CImageSet frames;
    CLinearBitmapDC bitmap;
    bridgedtest::RecordingLog log;
};

} // namespace knobpainttest

using namespace knobpainttest;

TEST_F(KnobPaintTest, TheValueChoosesTheFrameAndTheColourTableTintsItsLayers) {
    EXPECT_EQ(knob->imageX, 20);
    EXPECT_EQ(knob->imageY, 20);
    EXPECT_EQ(knob->firstFrame, 0);
    EXPECT_EQ(knob->lastFrame, 84);
    for (auto [value, frame] : std::vector<std::pair<double, int32_t>>{
             {-0.2, 0}, {1.7, 84}, {0.5, 42}, {0.506, 43}, {0.0, 0}, {1.0, 84}}) {
        knob->value = value;
        EXPECT_EQ(drawnFrame(), frame) << value;
    }
    // From the parameter: 0.25 of the range is frame 21.
    setNorm(knob, 0.25);
    EXPECT_EQ(drawnFrame(), 21);

    setNorm(knob, 0.0);
    render(knob, bitmap);
    EXPECT_EQ(pixelOf(bitmap, 20, 30), kKnob);
    EXPECT_EQ(pixelOf(bitmap, 20, 21), kIndicator);
    EXPECT_EQ(pixelOf(bitmap, 20, 22), kAccent);
    // Pointed at: the hover colours.
    ASSERT_EQ(run(knob, "mouse-enter", {}), "");
    render(knob, bitmap);
    EXPECT_EQ(pixelOf(bitmap, 20, 30), kKnobHover);
    EXPECT_EQ(pixelOf(bitmap, 20, 21), kIndicatorHover);
    EXPECT_EQ(pixelOf(bitmap, 20, 22), kAccentHover);
    ASSERT_EQ(run(knob, "mouse-exit", {}), "");
    render(knob, bitmap);
    EXPECT_EQ(pixelOf(bitmap, 20, 30), kKnob);
    EXPECT_FALSE(log.contains("WRONG COLOR INDEX"));

    // Slot 3 of a table of three names drawn in two colour states is the second state's slot 0;
    // slot 7 lies beyond it: the palette's default colour, and a line in the log.
    useFrames(&frames, "Slots");
    render(knob, bitmap);
    EXPECT_EQ(pixelOf(bitmap, 20, 20), kKnobHover);
    const CColor& fallback = palette.defaultColor();
    CLinearBitmapDC expected;
    ASSERT_EQ(takeMessage(expected.resize(1, 1)), "");
    expected.fillRect(CIntRect{0, 0, 1, 1}, fallback, 255, 1.0);
    EXPECT_EQ(pixelOf(bitmap, 21, 20), pixelOf(expected, 0, 0));
    EXPECT_TRUE(log.contains("WRONG COLOR INDEX 7"));
}

TEST_F(KnobPaintTest, RangesTheSetLacksDrawNothingAndARangeOfOneImageAlwaysShowsIt) {
    useFrames(&frames, "Missing");
    log.lines.clear();
    knob->value = 0.5;
    EXPECT_EQ(drawnFrame(), -1);
    EXPECT_EQ(drawnFrame(), -1);
    int lines = 0;
    for (const std::string& line : log.lines)
        lines += line.find("Range not found <Missing>") != std::string::npos;
    EXPECT_EQ(lines, 2) << "one line at every paint";

    // A set without the empty range: nothing, silently.
    CImageSet unranged;
    addDot(unranged.addImage(0), 0, 0, 0);
    unranged.setRange(CString("Other"), 0, 0);
    log.lines.clear();
    useFrames(&unranged, "");
    EXPECT_EQ(drawnFrame(), -1);
    EXPECT_TRUE(log.lines.empty());

    useFrames(&frames, "LabelBG");
    for (double value : {0.0, 0.5, 1.0}) {
        knob->value = value;
        EXPECT_EQ(drawnFrame(), 100) << value;
    }
}

TEST_F(KnobPaintTest, TheGeometryFollowsTheViewsSize) {
    knob->viewArea->setWidth(100);
    knob->viewArea->setHeight(50);
    layOut();
    EXPECT_NEAR(knob->center.x, 50.0, 1e-9);
    EXPECT_NEAR(knob->center.y, 22.5, 1e-9);
    EXPECT_NEAR(knob->innerRadius, 27.0, 1e-9);
    EXPECT_NEAR(knob->outerRadius, 44.0, 1e-9);
}

// ---- The generated skin ---------------------------------------------------------------------------

namespace knobpainttest {

using tml::filetest::takeEntries;

// The snapshots go beside the test stores in the build folder.
std::filesystem::path knobSnapshotFolder() {
    return drawtest::snapshotFolder();
}

intptr_t quietKnobWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t) {
    return 0;
}

class KnobSkinTest : public KnobTestBase {
protected:
    // The knob drawn with the skin at values 0 to 1 in sixths, plain (top row) and hovered
    // (bottom row), each in a sector of its own, into one window captured as a PNG.
    void snapshot(double scale, const char* file) {
        drawtest::ScaleGuard guard(scale);
        ASSERT_EQ(takeEntries(shared->loadDescription(CString("Test/UI/Skin.xml"), true)),
                  std::vector<std::string>{});
        ASSERT_EQ(takeMessage(editor->setAttribute(CString("palette"), CString("Default"), true)), "");
        ASSERT_EQ(takeMessage(knob->setAttribute(CString("image-set"), CString("shared::is.knob"), true)),
                  "");
        ASSERT_NE(knob->imageSet, nullptr);
        moveContainer(knob, 0, 0);
        for (CView* view : {static_cast<CView*>(knob), knob->placementParent}) {
            view->viewArea->setWidth(70 * scale);
            view->viewArea->setHeight(74 * scale);
        }
        layOut();
        ASSERT_EQ(
            takeMessage(knob->handleViewAreaUpdate(knob->viewArea->totalRect(), knob->viewArea->clipRect())),
            "");
        EXPECT_EQ(knob->lastFrame - knob->firstFrame, 84);

        const int32_t columns = 7;
        ASSERT_EQ(system.registerClass("Knob Snapshot", &quietKnobWindowProc, 0, WindowCursor::Inherit), 0);
        NativeWindowParams params;
        params.className = "Knob Snapshot";
        params.bounds = {0, 0, columns * 128, 2 * 128};
        WindowHandle window = 0;
        ASSERT_EQ(system.createWindow(window, params), 0);
        CPaintTarget target;
        ASSERT_TRUE(system.beginPaint(window, target));
        target.clip = WindowRect{0, 0, columns * 128, 2 * 128};
        std::vector<uint32_t> centres;
        for (int32_t row = 0; row < 2; ++row) {
            if (row == 1) {
                ASSERT_EQ(run(knob, "mouse-enter", {}), "");
            }
            for (int32_t column = 0; column < columns; ++column) {
                knob->value = column / 6.0;
                render(knob, bitmap);
                centres.push_back(pixelOf(bitmap, int32_t(knob->center.x), int32_t(knob->center.y)));
                bitmap.blitTo(target, column * 128, row * 128);
            }
        }
        system.endPaint(window, target);
        // Relations only: the knob's face is drawn, and hovering changes its look.
        EXPECT_NE(centres[0], 0u);
        EXPECT_NE(centres[0], centres[columns]);
        EXPECT_TRUE(system.capturePng(window, (knobSnapshotFolder() / file).string()));
        system.destroyWindow(window);
        EXPECT_EQ(CWindowRegistry::unregisterClass("Knob Snapshot"), 0);
    }

    CLinearBitmapDC bitmap;
};

} // namespace knobpainttest

TEST_F(KnobSkinTest, TheSkinsKnobDrawnAtScaleOneForLookingAt) {
    snapshot(1.0, "knob-1.0.png");
}

TEST_F(KnobSkinTest, TheSkinsKnobDrawnAtScaleOneAndAHalfForLookingAt) {
    snapshot(1.5, "knob-1.5.png");
}
