// The render pass of a window: the clock it advances, what it leaves alone during a resize, the
// sectors it redraws and how (static caches restored, dynamic views and the views above them drawn
// again), the native window it invalidates and sizes, and the picture that reaches the window. For
// looking at: a window of the generated skin drawn through the pass.
#include "Other/DrawingTestSupport.h"

#include "WindowTestSupport.h"

#include <filesystem>

namespace tml::windowrenderpasstest {

using namespace windowlayertest;

// Records the user-interface clock each time it hears an event ("heard").
class TClockListener : public CObject {
    // A null return tells the event system that the handler succeeded, so the listener records the
    // clock and cannot make the render pass fail.
    TML_OBJECT_CLASS(TClockListener)

public:
    CErrorList* onHeard() {
        clocks.push_back(renderClock());
        return nullptr;
    }
    static void describe(CClassBinder<TClockListener>& binder) { TML_BIND_EVENT(binder, "heard", onHeard); }
    std::vector<double> clocks;
};

// The table is a function-local static, so the pointer handed out stays valid after the call. The
// end row closes it, and a new class row has to go before that one.
const CClassTagEntry* clockRows() {
    static const CClassTagEntry rows[] = {
        classRow<TClockListener>("test:clock-listener"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// Where the snapshots go: beside the test stores in the build folder.
std::filesystem::path renderSnapshotFolder() {
    return drawtest::snapshotFolder();
}

// A main window of fill views inside the host's window at (0, 0): the root view fills the window
// with its own colour.
class RenderPassTest : public WindowLayerTest {
protected:
    // The classes named in the tests by strings such as "test:fill" and "test:clock-listener" come
    // from these tables. A test that creates a class of another table needs that table added here.
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), windowLayerRows(), clockRows()};
    }

    // The window of that size, opened and drawn once.
    void openMain(double width, double height, const char* fill = "000000") {
        // The order matters. The host's handle is stored on the root object before the renderer
        // exists, the root view is placed and laid out before its window is added, and
        // "content-ready" then creates the native window. The sector map is picked up after that,
        // and the closing pump leaves the window drawn once, so that the tests start from a
        // settled picture.
        const NativeParentId host = system.createHostWindow(1000, 800);
        ASSERT_EQ(
            ui->root()->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))),
            nullptr);
        root = addView<TFillView>(ui, "main",
                                  {{"is-root-view", "true"}, {"window-alignment", "bottom"}, {"fill", fill}},
                                  "test:fill");
        ASSERT_NE(root, nullptr);
        place(root, 0, 0, width, height);
        layOut(root);
        window = addWindow<TRecordingRenderer>(root, "test:renderer", "window-renderer",
                                               {{"is-main-window", "true"}, {"is-plugin-vst", "true"}});
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(takeMessage(window->runEvent(CString("content-ready"))), "");
        ASSERT_TRUE(window->isWindowCreated());
        map = root->sectorMap;
        pumpEditor();
    }
    // One pass, then the paints of the window.
    void pass() {
        // The update region is read between the render and the pump, because the paints that the
        // pump delivers use the region up. Swapping the two steps would leave `updated` empty for
        // a pass that did invalidate something. Clearing it first keeps the rectangle of an
        // earlier pass from being taken for this one's.
        ASSERT_EQ(takeMessage(window->render()), "");
        updated = {};
        system.getUpdateRect(window->nativeWindow(), updated);
        pumpEditor();
    }
    uint32_t pixel(int32_t x, int32_t y) const {
        // The mask drops the top byte, so a view filled with "ff0000" compares equal to 0xFF0000
        // whatever that byte holds.
        return system.frame(window->nativeWindow())->pixel(x, y) & 0xFFFFFF;
    }
    // Every view's drawings so far, by name.
    static std::map<std::string, int> drawings(std::initializer_list<TFillView*> views) {
        // The counts are running totals since each view was created. Tests take one map before a
        // pass and one after it and compare the differences.
        std::map<std::string, int> counts;
        for (TFillView* view : views) counts[utf8(view->fullName())] = view->drawings();
        return counts;
    }

    TFillView* root = nullptr;
    TRecordingRenderer* window = nullptr;
    CSectorMap* map = nullptr;
    // The window's update region that the last pass left.
    WindowRect updated;
};

TEST_F(RenderPassTest, ThePassAdvancesTheClockAfterItsListenersAndSamplesThePointer) {
    openMain(200, 100);
    auto* listener = add<TClockListener>(ui, "test:clock-listener", "listener", {});
    // The window's "render" event is tied to the listener's "heard", so each pass adds one entry
    // to `clocks`.
    listener->listenObject(window->fullName(), CString("render"), CString("heard"));
    // The first pass of the process makes the loop's time the clock's zero, whatever the clock read.
    setRenderClockForTesting(7.0);
    restartRenderClockForTesting();
    shared->hidInfo().cursorPos = CPoint{33, 44};
    const uint32_t passes = window->renderPassCount();
    pass();
    EXPECT_EQ(window->renderPassCount(), passes + 1);
    // The one entry is the 7.0 set by hand, though the clock reads 0.0 once the pass is over. So
    // the event is sent before the clock moves on, and a listener works with the time of the
    // previous pass.
    EXPECT_EQ(listener->clocks, std::vector<double>{7.0}) << "listeners see the clock of the pass before";
    EXPECT_EQ(renderClock(), 0.0);
    // `cursorPos` is the raw position and `currentPos` the sample that a pass takes of it. The two
    // agree here because the pass ran after the raw position was set.
    EXPECT_EQ(shared->hidInfo().currentPos.x, 33.0);
    EXPECT_EQ(shared->hidInfo().currentPos.y, 44.0);
    // The loop counts in milliseconds and the clock in seconds: 250 on from the zero of the first
    // pass gives 0.25.
    loop->advance(250);
    pass();
    EXPECT_EQ(renderClock(), 0.25);
}

TEST_F(RenderPassTest, APassDuringAResizeOfTheSectorMapPaintsNothingAndKeepsItsWork) {
    openMain(300, 200);
    TFillView* view = addFill(root, "view", 10, 10, 50, 50, "ff0000");
    pass();
    ASSERT_EQ(pixel(20, 20), 0xFF0000u);
    // The view turns green before the resize flag goes up, so there is pending work which the pass
    // under the flag has to leave for later.
    ASSERT_EQ(takeMessage(view->setAttribute(CString("fill"), CString("00ff00"), true)), "");
    // The flag is set directly, without a real resize, so the sector map keeps its size and
    // bitmaps and the flag is the one thing that can hold the pass back.
    map->isResizing = true;
    const int drawn = view->drawings();
    const uint32_t passes = window->renderPassCount();
    shared->hidInfo().cursorPos = CPoint{5, 6};
    pass();
    // A held-back pass is still a pass: it is counted and it samples the pointer. What it leaves
    // out is the drawing and the invalidation.
    EXPECT_EQ(window->renderPassCount(), passes + 1);
    EXPECT_EQ(shared->hidInfo().currentPos.x, 5.0);
    EXPECT_EQ(view->drawings(), drawn);
    EXPECT_TRUE(updated.isEmpty());
    // A paint meanwhile copies nothing.
    const WindowRect all{0, 0, 300, 200};
    // The whole window is invalidated by hand to force a paint while the flag is up. The pixel
    // staying red shows that the window keeps its old picture during the resize.
    system.invalidate(window->nativeWindow(), &all);
    pumpEditor();
    EXPECT_EQ(pixel(20, 20), 0xFF0000u);
    map->isResizing = false;
    pass();
    // One more drawing, with no new change to the view, proves that the dirty state outlived the
    // skipped pass.
    EXPECT_EQ(view->drawings(), drawn + 1);
    EXPECT_EQ(pixel(20, 20), 0x00FF00u);
}

TEST_F(RenderPassTest, OnlyTheSectorOfAChangedViewIsRedrawnAndInvalidated) {
    // 500 x 380: 4 x 3 sectors, a view in each.
    openMain(500, 380);
    // The views are stored row by row, so the view of a column and row is at row * 4 + column, and
    // its name holds the column first: index 6 is "v21". Each one starts 20 pixels into its
    // 128-pixel sector and is 60 wide and high, so none crosses into a neighbour, not even in the
    // last column and row, which the window cuts to 116 and 124 pixels.
    std::vector<TFillView*> views;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) {
            std::string name = "v";
            name += std::to_string(column);
            name += std::to_string(row);
            views.push_back(addFill(root, name.c_str(), column * 128 + 20, row * 128 + 20, 60, 60, "404040"));
        }
    // Sectors are 128 pixels wide and high and a partly filled one counts: 500 / 128 is 3.9 and
    // gives 4 columns, 380 / 128 is 2.97 and gives 3 rows.
    ASSERT_EQ(map->columns(), 4);
    ASSERT_EQ(map->rows(), 3);
    pass();
    std::map<std::string, int> before;
    for (TFillView* view : views) before[utf8(view->fullName())] = view->drawings();
    // The root covers every sector, so its count per sector shows which backgrounds were drawn
    // again. The copy is taken after the first full pass, as the baseline for the differences
    // below.
    const std::map<std::pair<int32_t, int32_t>, int> rootDrawn = root->drawn;

    TFillView* changed = views[1 * 4 + 2]; // column 2, row 1
    ASSERT_EQ(takeMessage(changed->setAttribute(CString("fill"), CString("c0ffee"), true)), "");
    // Paint events of the earlier passes are dropped, so that the count below belongs to the next
    // pass alone.
    window->events.clear();
    pass();
    for (TFillView* view : views)
        EXPECT_EQ(view->drawings() - before[utf8(view->fullName())], view == changed ? 1 : 0)
            << utf8(view->fullName());
    // The view covers 276 to 335 by 148 to 207, but the whole of sector (2, 1) is invalidated: it
    // starts at 2 * 128 = 256 and 1 * 128 = 128. A change to a static view costs its full sector,
    // unlike that of a dynamic view.
    EXPECT_EQ(updated, (WindowRect{256, 128, 128, 128}));
    const std::vector<Event> paints = window->named("paint");
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].arg("x") + " " + paints[0].arg("y"), "256 128");
    EXPECT_EQ(pixel(256 + 50, 128 + 50), 0xC0FFEEu);
    // A static view's change drops its sector's static cache: the background is drawn again there.
    std::map<std::pair<int32_t, int32_t>, int> rootAgain = root->drawn;
    // `at` throws for a sector that the baseline does not have, so a sector first drawn in the
    // second pass fails the test too.
    for (auto& [sector, count] : rootAgain) count -= rootDrawn.at(sector);
    for (const auto& [sector, count] : rootAgain)
        EXPECT_EQ(count, sector == std::make_pair(2, 1) ? 1 : 0) << sector.first << "," << sector.second;
}

TEST_F(RenderPassTest, ADynamicViewIsDrawnOverTheStaticCacheAndTheStaticViewsAboveItAgain) {
    // The window is a single sector, so all the views share one static cache and their order of
    // creation is their order of drawing. The last argument of `addFill` makes a view dynamic.
    openMain(128, 128, "202020");
    TFillView* below = addFill(root, "below", 0, 0, 128, 64, "303030");
    TFillView* dynamic = addFill(root, "dynamic", 10, 10, 40, 40, "ff0000", true);
    TFillView* above = addFill(root, "above", 30, 30, 40, 40, "0000ff");
    TFillView* aside = addFill(root, "aside", 100, 100, 20, 20, "00ff00");
    pass();
    const std::map<std::string, int> first = drawings({root, below, dynamic, above, aside});

    ASSERT_EQ(takeMessage(dynamic->setAttribute(CString("fill"), CString("ffff00"), true)), "");
    pass();
    std::map<std::string, int> second = drawings({root, below, dynamic, above, aside});
    // Subtracting the first totals leaves the drawings of the second pass alone. Root and "below"
    // come before the dynamic view and are restored from the cache, hence 0. "aside" lies at 100
    // to 119, far from the dynamic view's 10 to 49, and is still drawn: the place in the order
    // decides, not an overlap.
    for (auto& [name, count] : second) count -= first.at(name);
    // Every static view after the dynamic one is drawn again (within the dirty part).
    EXPECT_EQ(second, (std::map<std::string, int>{{"ui.main", 0},
                                                  {"ui.main.below", 0},
                                                  {"ui.main.dynamic", 1},
                                                  {"ui.main.above", 1},
                                                  {"ui.main.aside", 1}}));
    // The sample points tell the layers apart: (15, 15) is covered by the dynamic view and not by
    // "above", (35, 35) by both, (5, 5) by "below" and the root, and (110, 110) by "aside".
    EXPECT_EQ(pixel(15, 15), 0xFFFF00u);
    EXPECT_EQ(pixel(35, 35), 0x0000FFu) << "the static view above stays above";
    EXPECT_EQ(pixel(5, 5), 0x303030u);
    EXPECT_EQ(pixel(110, 110), 0x00FF00u);
}

TEST_F(RenderPassTest, TheStaticCacheRestoresEveryPixelThatAFractionalDirtyRectangleTouches) {
    openMain(128, 128, "102030");
    TFillView* dynamic = addFill(root, "dynamic", 100, 100, 20, 20, "ff0000", true);
    ASSERT_NE(dynamic, nullptr);
    pass();
    CSector* sector = map->sector(0, 0);
    // The test depends on the cache being valid already: with an invalid one the pass would draw
    // the root instead of restoring its pixels, and the rounding would go untested.
    ASSERT_TRUE(sector->isStaticCacheValid);
    // Stale pixels in the sector; the dirty rectangle reaches x 31.1 and y 7.2.
    for (int32_t x = 8; x < 40; ++x)
        for (int32_t y = 0; y < 12; ++y) {
            // The three colour bytes get the same value, so the stale pixels read as 0xEEEEEE
            // whatever the channel order. They cover columns 8 to 39 and rows 0 to 11, a margin
            // around the dirty rectangle that shows where the restoring stops.
            uint8_t* p = sector->bitmap.pixelAt(x, y);
            p[0] = p[1] = p[2] = 0xEE;
        }
    const int rootDrawings = root->drawings();
    // The rectangle runs from 10.5 to 10.5 + 20.6 = 31.1 and from 3.2 to 3.2 + 4.0 = 7.2. Rounded
    // outwards it touches columns 10 to 31 and rows 3 to 7. Truncating the width and height
    // instead would leave stale pixels along the right and lower edges.
    sector->dirtyRect = CRect{10.5, 3.2, 20.6, 4.0};
    // Setting the rectangle by hand does not tell the map about it, so the sector is put on the
    // list of dirty sectors as well.
    map->dirtySectors.add(CSectorMap::Position{0, 0});
    pass();
    EXPECT_EQ(root->drawings(), rootDrawings) << "restored, not drawn";
    auto at = [&](int32_t x, int32_t y) { return rgb(sector->bitmap, x, y); };
    EXPECT_EQ(at(10, 3), 0x102030u);
    EXPECT_EQ(at(31, 7), 0x102030u) << "the last column and row the rectangle touches";
    EXPECT_EQ(at(32, 5), 0xEEEEEEu) << "nothing beyond it";
    EXPECT_EQ(at(20, 8), 0xEEEEEEu);
    EXPECT_EQ(at(9, 5), 0xEEEEEEu);
    EXPECT_TRUE(sector->dirtyRect.isEmpty());
}

TEST_F(RenderPassTest, ASectorWithNothingToDrawKeepsItsDirtyRectangleAndIsNotInvalidated) {
    // A root that paints nothing and one hidden view in sector (1, 0).
    const NativeParentId host = system.createHostWindow(1000, 800);
    ASSERT_EQ(ui->root()->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))),
              nullptr);
    TPainter* painter = makeRoot(ui, "main", 256, 128, nullptr, {{"window-alignment", "bottom"}});
    ASSERT_NE(painter, nullptr);
    // With the root painting nothing, the hidden view is the one thing that sector (1, 0) could
    // show, so once it is hidden the sector has nothing to draw.
    painter->paintable = false;
    window = addWindow<TRecordingRenderer>(painter, "test:renderer", "window-renderer",
                                           {{"is-main-window", "true"}});
    ASSERT_EQ(takeMessage(window->runEvent(CString("content-ready"))), "");
    map = painter->sectorMap;
    TFillView* hidden = addFill(painter, "hidden", 150, 10, 30, 30, "ff0000");
    pass();
    ASSERT_EQ(hidden->drawings(), 1);
    // Hiding the view is itself a change. The pass after it deals with that change, so what the
    // last render finds comes from the new fill alone.
    ASSERT_EQ(takeMessage(hidden->setAttribute(CString("is-hidden"), CString("true"), true)), "");
    pass();
    ASSERT_EQ(takeMessage(hidden->setAttribute(CString("fill"), CString("00ff00"), true)), "");
    // The render is called without `pass()`, as the test needs the return value of `getUpdateRect`
    // with no pump in between: false says that nothing was invalidated.
    ASSERT_EQ(takeMessage(window->render()), "");
    EXPECT_EQ(hidden->drawings(), 1);
    // The rectangle is kept in window coordinates: x is 150 although the sector starts at 128. It
    // stays behind while the sector leaves the dirty list, so the area is still known when the
    // sector is next drawn.
    EXPECT_EQ(map->sector(1, 0)->dirtyRect, (CRect{150, 10, 30, 30}));
    WindowRect update;
    EXPECT_FALSE(system.getUpdateRect(window->nativeWindow(), update));
    EXPECT_TRUE(map->dirtySectors.isEmpty());
}

TEST_F(RenderPassTest, TheWindowFollowsItsContentsSizeOnlyWhenTheBoundsUpdateAsksForIt) {
    system.setWorkArea(WindowRect{0, 0, 1920, 1080});
    for (const bool embedded : {true, false}) {
        SCOPED_TRACE(embedded);
        // A zero handle as "ParentWindow" gives a stand-alone window, a real one embeds the window
        // in the host's.
        const NativeParentId host = embedded ? system.createHostWindow(1000, 800, 50, 40) : 0;
        ASSERT_EQ(
            ui->root()->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))),
            nullptr);
        CView* main = openWindow(ui, "test-main", "main", {{"width", "300"}, {"height", "200"}});
        ASSERT_NE(main, nullptr);
        TRecordingRenderer* mainWindow = renderer(main);
        const WindowRect opened = windowRect(system, mainWindow->nativeWindow());
        // The contents grow from 300 x 200 to 350 x 220, and the layout alone must leave the
        // native window at its old size.
        place(main, 0, 0, 350, 220);
        ASSERT_EQ(takeEntries(main->refreshLayout()), std::vector<std::string>{});
        EXPECT_EQ(windowRect(system, mainWindow->nativeWindow()), opened) << "no resize without is-winsize";
        if (!embedded) {
            EXPECT_TRUE(mainWindow->isPositionPending()) << "the next pass moves it";
        }
        CAttrMap winsize;
        // This attribute on the event makes the bounds update resize the native window as well.
        // The position is compared with the one at opening, so a resize that also moved the window
        // would fail.
        winsize.setBool("is-winsize", true);
        ASSERT_EQ(takeMessage(mainWindow->runEvent(CString("update-window-bounds"), winsize)), "");
        EXPECT_EQ(windowRect(system, mainWindow->nativeWindow()), (WindowRect{opened.x, opened.y, 350, 220}))
            << "resized where it was";
        EXPECT_FALSE(mainWindow->isPositionPending());
        EXPECT_EQ(mainWindow->sectorMap()->columns(), 3);
        // The next round opens another "main" under the same parent, so this one has to go first.
        CObject::destroyTree(main);
    }
}

TEST_F(RenderPassTest, TheWindowShowsTheViewsAfterAFullPassAndAfterOnlyTheDynamicViewChanged) {
    // 200 x 200: 2 x 2 sectors. A static view across all four, a dynamic one in sector (1, 0).
    openMain(200, 200, "101010");
    // The square runs from 100 to 159 both ways and so crosses the sector border at 128 in both
    // directions. A sector copied to the wrong place would break it visibly. The lamp, at 140 to
    // 179 by 20 to 59, stays within one sector.
    TFillView* square = addFill(root, "square", 100, 100, 60, 60, "3366cc");
    TFillView* lamp = addFill(root, "lamp", 140, 20, 40, 40, "20c040", true);
    ASSERT_TRUE(square && lamp);
    // The expected picture is computed without the drawing code: background first, then the two
    // rectangles, which do not overlap. The inner `fill` does not clip, so its rectangles have to
    // lie within 200 x 200.
    auto expected = [&](uint32_t lampColour) {
        std::vector<uint32_t> image(200 * 200, 0x101010);
        auto fill = [&](int x0, int y0, int w, int h, uint32_t colour) {
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x) image[size_t(y) * 200 + size_t(x)] = colour;
        };
        fill(100, 100, 60, 60, 0x3366CC);
        fill(140, 20, 40, 40, lampColour);
        return image;
    };
    // The picture is read back from the window's frame, not from the sector bitmaps, so the copy
    // to the window is tested along with the drawing.
    auto shown = [&] {
        std::vector<uint32_t> image(200 * 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) image[size_t(y) * 200 + size_t(x)] = pixel(x, y);
        return image;
    };
    pass();
    EXPECT_TRUE(shown() == expected(0x20C040));
    const int squareDrawings = square->drawings();
    ASSERT_EQ(takeMessage(lamp->setAttribute(CString("fill"), CString("e04020"), true)), "");
    pass();
    EXPECT_TRUE(shown() == expected(0xE04020));
    // The square was added before the lamp and lies below it, so in the lamp's sector it comes
    // back from the static cache. Added after the lamp it would have been drawn again.
    EXPECT_EQ(square->drawings(), squareDrawings);
    // The lamp's 40 x 40 pixels and the column and row its dirty rectangle rounds out to: only
    // what the pass redrew goes to the window, not the whole sector.
    EXPECT_EQ(updated, (WindowRect{140, 20, 41, 41}));
}

TEST_F(RenderPassTest, TheGeneratedSkinDrawnThroughThePassForLookingAt) {
    // The skin comes first, because the views below name its palette, colours and image set in
    // their attributes.
    loadSkin();
    const NativeParentId host = system.createHostWindow(1000, 800);
    ASSERT_EQ(ui->root()->setAttrPointer(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))),
              nullptr);
    TPainter* main = addView<TPainter>(
        ui, "main", {{"is-root-view", "true"}, {"palette", "Default"}, {"window-alignment", "bottom"}},
        "test:painter");
    ASSERT_NE(main, nullptr);
    place(main, 0, 0, 352, 160);
    layOut(main);
    main->draw = [](TPainter& v) { v.fillCell(v.totalCellIndex, v.colorSlots->getColor(0), 128); };
    TPainter* knob = addView<TPainter>(main, "knob",
                                       {{"color", "Knob"},
                                        {"color-slots", ".|Indicator|/Custom1"},
                                        {"image-set", "shared::is.knob"},
                                        {"is-dynamic", "true"}},
                                       "test:painter");
    ASSERT_NE(knob, nullptr);
    place(knob, 24, 24, 70, 74);
    // The lambda holds a reference to this local, so assigning a new number changes what the next
    // drawing shows without replacing the lambda.
    int frame = 20;
    knob->draw = [&frame](TPainter& v) {
        v.drawImage(frame, true, int32_t(v.lastTotalRect.x), int32_t(v.lastTotalRect.y), 1, 1.0, false, false,
                    false);
    };
    TPainter* second = addView<TPainter>(
        main, "second",
        {{"color", "Knob"}, {"color-slots", ".|Indicator|/Custom1"}, {"image-set", "shared::is.knob"}},
        "test:painter");
    place(second, 250, 24, 70, 74);
    second->draw = [](TPainter& v) {
        v.drawImage(60, true, int32_t(v.lastTotalRect.x), int32_t(v.lastTotalRect.y), 1, 1.0, false, false,
                    false);
    };
    window =
        addWindow<TRecordingRenderer>(main, "test:renderer", "window-renderer", {{"is-main-window", "true"}});
    ASSERT_EQ(takeMessage(window->runEvent(CString("content-ready"))), "");
    pumpEditor();
    const WindowHandle handle = window->nativeWindow();
    ASSERT_TRUE(system.capturePng(handle, (renderSnapshotFolder() / "render-pass.png").string()));
    // The point lies inside the second knob, which covers 250 to 319 by 24 to 97. It is compared
    // again after the first knob has turned.
    const uint32_t secondKnob = pixel(285, 60);
    auto knobPixels = [&] {
        // The loops cover exactly the first knob's 70 x 74 pixels: columns 24 to 93 and rows 24 to
        // 97.
        std::vector<uint32_t> pixels;
        for (int32_t y = 24; y < 98; ++y)
            for (int32_t x = 24; x < 94; ++x) pixels.push_back(pixel(x, y));
        return pixels;
    };
    const std::vector<uint32_t> knobBefore = knobPixels();
    EXPECT_NE(pixel(59, 60), pixel(4, 4)) << "the knob shows";

    // The knob turns: its sector is drawn again, the other knob's is not.
    const size_t secondPaints = second->paints.size();
    frame = 70;
    // Changing `frame` tells the view nothing, so the redraw has to be asked for. The first knob
    // lies in sector (0, 0), while the second one starts at x 250 and spans sectors (1, 0) and (2,
    // 0), which stay untouched.
    knob->requestRedraw();
    pass();
    ASSERT_TRUE(system.capturePng(handle, (renderSnapshotFolder() / "render-pass-knob-turned.png").string()));
    EXPECT_EQ(second->paints.size(), secondPaints);
    EXPECT_EQ(pixel(285, 60), secondKnob);
    EXPECT_TRUE(knobPixels() != knobBefore) << "the pointer moved round";
}

} // namespace tml::windowrenderpasstest
