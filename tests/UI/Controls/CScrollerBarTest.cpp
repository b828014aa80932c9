// The scroller bar: its record and init failures, the thumb's layout and painting on image sets made
// in code, the window it keeps with the scrolled view (clamping, the enlarged thumb, the three ratio
// modes, the container's state, snapshots, UI parameters), the pointer (drags with the pointer shown
// or hidden and put back, track pages on the scroll timer, zoom by right drag, grips and wheel,
// double clicks, adoption in popups, the arrow buttons of the description), and the generated
// skin's bar drawn for looking at.
#include "UI/Controls/CScrollerBar.h"
#include "Other/CParamInterfaceClassTags.h"
#include "Other/DrawingTestSupport.h"
#include "UI/CGlobalSettings.h"
#include "UI/CHIDInfo.h"
#include "UI/CUIParam.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CPicture.h"
#include "UI/Resources/CImageSetObject.h"

#include "UI/ClassRecordTestSupport.h"
#include "UI/CursorTestSupport.h"
#include "UI/DrawViewTestSupport.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace tml::scrollerbartest {

using namespace drawviewtest;
using cursortest::TOriginRenderer;

using Attributes = std::vector<std::pair<const char*, const char*>>;

// A scrollable view that logs the offsets and ratios written to it, in order.
class TScrolledView : public CView {
    // Each override logs first and then hands the value to CView, so the view still changes as
    // usual and the log keeps the order in which the bar wrote offset and ratio.
    TML_OBJECT_CLASS(TScrolledView)

public:
    CErrorList* attrOffsetX(CAttrValue* value) override {
        log("offset-x", value);
        return CView::attrOffsetX(value);
    }
    CErrorList* attrOffsetY(CAttrValue* value) override {
        log("offset-y", value);
        return CView::attrOffsetY(value);
    }
    CErrorList* attrRatioX(CAttrValue* value) override {
        log("ratio-x", value);
        return CView::attrRatioX(value);
    }
    CErrorList* attrRatioY(CAttrValue* value) override {
        log("ratio-y", value);
        return CView::attrRatioY(value);
    }

    // Entries look like "offset-x=0.7500". The tests compare the whole list, so an extra, missing
    // or swapped write fails; showWindow() empties it after its own writes.
    std::vector<std::string> writes;

private:
    // Four decimals are enough to tell the expected values apart and hide rounding noise, so a
    // value such as 0.35 can be compared as text. snprintf would cut a longer text to the buffer
    // instead of running over it.
    void log(const char* name, CAttrValue* value) {
        char text[64];
        std::snprintf(text, sizeof text, "%s=%.4f", name, value->getReal());
        writes.push_back(text);
    }
};

// The table is a static of the function, so its rows are built on the first call and the returned
// pointer stays valid for later users. The end row closes the list, which carries no count.
inline const CClassTagEntry* scrollerTestRows() {
    static const CClassTagEntry rows[] = {
        classRow<TScrolledView>("test:scrolled-view"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// Colours of the palette entries the bar's slots resolve to.
constexpr uint32_t kBar = 0xA00000;
// The four colours use different channels (red, green, blue, red with green), so one pixel tells
// both the slot, body or grip, and whether it is highlighted.
constexpr uint32_t kBarHilite = 0x00B000;
constexpr uint32_t kEdge = 0x0000C0;
constexpr uint32_t kEdgeHover = 0xC0C000;

// A thumb along x (or y): body 2 long, caps 4, grips 6, all 22 across; body and caps in slot 0,
// grips in slot 1 ("Edge").
void addThumb(CImageSet& set, bool vertical) {
    // The order is that of the bar's thumbCells: 0 body, 1 end cap, 2 start cap, 3 end grip, 4
    // start grip. The layout test reads the cells by the same numbers.
    const int32_t lengths[5] = {2, 4, 4, 6, 6};
    // Images 3 and 4 take slot 1, the others slot 0. For a vertical thumb the length becomes the
    // height: the body is 2 by 22 along x and 22 by 2 along y.
    for (int32_t i = 0; i < 5; ++i)
        addBlock(set.addImage(i), i >= 3 ? 1 : 0, vertical ? 22 : lengths[i], vertical ? lengths[i] : 22);
}

// Builds one window of 800 by 600 with a renderer, and lets each test add bars with makeBar(), set
// their window with showWindow() and drive them with run() or mouse(). The loop's clock and the
// render clock are both moved by hand, so timer ticks and morphs happen when a test asks for them.
class ScrollerBarTest : public DrawViewTest {
protected:
    // The tags used below are looked up in these tables, for example "test:scrolled-view" in the
    // rows of this test.
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), cursortest::cursorTestRows(), scrollerTestRows(),
                CParamInterfaceClassTags::rows()};
    }
    void SetUp() override {
        DrawViewTest::SetUp();
        // The render clock is set before the tree is made, so bars from the description are
        // created at time 0. The container test counts the bar's first second from there.
        setRenderClockForTesting(0.0);
        // This flag is static and outlives a test, so it is cleared on both sides of each one.
        CWindowRenderer::skipNextMouseMove = false;
        ui = makeTree(false);
        loadSkin();
        const std::vector<std::string> errors =
            takeEntries(ui->loadDescription(CString("Test/UI/Scroller.xml"), false));
        ASSERT_TRUE(errors.empty()) << errors[0];
        sharedData = find<CWindowSharedData>(ui, "window-shared-data");
        root = find(ui, "window");
        ASSERT_TRUE(sharedData && root);
        renderer = addWindow<TOriginRenderer>(root, "test:origin-renderer", "window-renderer");
        ASSERT_NE(renderer, nullptr);
        // An origin other than 0 makes screen and window coordinates differ, so mixing them up
        // shows in the expected warp positions: x 200 on a bar at 10 is screen 100 + 10 + 200 =
        // 310.
        renderer->originX = 100;
        renderer->originY = 50;
        renderer->open(0x42);
        place(root, 0, 0, 800, 600);
        layOut(root);
        // The bars made by makeBar() point straight at these two members, so they are filled here
        // once and not rebuilt while a bar uses them.
        addThumb(horizontal, false);
        addThumb(vertical, true);
        // The names are built from the bar's colour "ScrollerBar", the slot name (nothing for slot
        // 0, "Edge" for slot 1) and the suffix of the highlighted state, "_Hilite" for the body
        // and "_Hover" for the grips.
        dynamicPalette->colors["ScrollerBar"] = colorOf(kBar);
        dynamicPalette->colors["ScrollerBar_Hilite"] = colorOf(kBarHilite);
        dynamicPalette->colors["ScrollerBarEdge"] = colorOf(kEdge);
        dynamicPalette->colors["ScrollerBarEdge_Hover"] = colorOf(kEdgeHover);
    }
    // A test that warps the pointer leaves the flag set, because its moves go straight to the bar
    // and not through the renderer that would use it up. Left standing, it could swallow a move of
    // the next test.
    void TearDown() override {
        CWindowRenderer::skipNextMouseMove = false;
        DrawViewTest::TearDown();
    }

    static CColor colorOf(uint32_t rgb) { return solid(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)); }

    // A scrolled view "NAME-view" and a container NAME at (x, y) holding a bar of the given length
    // with the image set made in code; options as attributes of the bar.
    CScrollerBar* makeBar(const char* name, double length, Attributes options = {}, double x = 10,
                          double y = 300) {
        // The orientation is read from the options before anything is made, since it decides which
        // side gets the length and which image set the bar uses.
        bool isVertical = false;
        for (const auto& [key, text] : options)
            isVertical |= std::string(key) == "is-vertical" && std::string(text) == "true";
        // The path leads from the container up to its parent and down to the view beside it:
        // "zoom" gives "^zoom-view". Names must therefore differ between bars of one test.
        const std::string viewName = std::string(name) + "-view";
        const std::string path = "^" + viewName;
        // The members view and container are replaced by each call, so with several bars they
        // belong to the one made last. The view comes first, so the container's path has something
        // to find.
        view =
            addView<TScrolledView>(root, viewName.c_str(), {{"is-scrollable", "true"}}, "test:scrolled-view");
        container = addView<CPicture>(root, name, {{"scrolled-view", path.c_str()}}, "ui:picture");
        if (!view || !container) return nullptr;
        place(view, 0, 0, 100, 100);
        const double width = isVertical ? 22 : length;
        const double height = isVertical ? length : 22;
        place(container, x, y, width, height);
        // Without a timer template the bar's init fails, as the init test shows. At 16 ticks a
        // second one period is 62.5 ms.
        options.push_back({"timer-tag", "core:timer"});
        options.push_back({"scroll-fps", "16"});
        options.push_back({"color", "ScrollerBar"});
        CScrollerBar* bar = addView<CScrollerBar>(container, "bar", options, "ui:scroller-bar");
        if (!bar) return nullptr;
        // The image set is given directly instead of by attribute, so the thumb's measures come
        // from addThumb() and not from a skin.
        bar->imageSet = isVertical ? &vertical : &horizontal;
        place(bar, 0, 0, width, height);
        // The layout runs last because the thumb's cells depend on the image set and on the
        // rectangles set just before.
        layOut(root);
        return bar;
    }

    // The scrolled view shows offset and ratio; the bar hears of it.
    void showWindow(CScrollerBar* bar, double offset, double ratio) {
        // The view is taken from the bar and not from the member, so this works for an earlier bar
        // and for bars of the description as well.
        CView* scrolled = bar->scrolledView.resolve();
        ASSERT_NE(scrolled, nullptr);
        ASSERT_EQ(
            takeMessage(scrolled->setAttrReal(CString(bar->isVertical ? "ratio-y" : "ratio-x"), ratio, true)),
            "");
        ASSERT_EQ(takeMessage(scrolled->setAttrReal(CString(bar->isVertical ? "offset-y" : "offset-x"),
                                                    offset, true)),
                  "");
        // Setting the attributes on the view does not by itself count as the bar's knowledge; this
        // event makes the bar read the new window.
        ASSERT_EQ(run(bar, "update-scroller"), "");
        // What was written to set up the window is dropped, so a test sees the bar's own writes.
        // Views from the description do not log, hence the cast.
        if (auto* logging = dynamic_cast<TScrolledView*>(scrolled)) logging->writes.clear();
    }

    static std::string run(CObject* object, const char* event,
                           std::vector<std::pair<const char*, double>> values = {}) {
        CAttrMap arguments;
        // Whole numbers go as the window layer sends them, as integers.
        for (const auto& [key, value] : values) {
            // 1.0 goes as the integer 1 and 0.3 as a real. NaN and infinity fail the first check
            // and stay real, and the bound keeps the cast within int32_t, where a larger value
            // would be undefined.
            if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e9)
                arguments.setInt(key, int32_t(value));
            else
                arguments.setReal(key, value);
        }
        // The result is the error text of the event, empty on success, so a test compares it with
        // "".
        return takeMessage(object->runEvent(CString(event), arguments));
    }

    // The pointer at (x, y) of the bar (screen: window origin + the bar's place), then the event
    // with "x" and "y" and the further arguments.
    std::string mouse(CScrollerBar* bar, const char* event, double x, double y,
                      std::vector<std::pair<const char*, double>> values = {}) {
        // The event goes straight to the bar, so the shared pointer state has to be moved by hand
        // first. For (200, 10) on a bar at (10, 300) the screen point is (310, 360).
        const CPoint screen{renderer->originX + bar->lastTotalRect.x + x,
                            renderer->originY + bar->lastTotalRect.y + y};
        sharedData->hidInfo().currentPos = screen;
        sharedData->hidInfo().cursorPos = screen;
        values.push_back({"x", x});
        values.push_back({"y", y});
        return run(bar, event, values);
    }

    // The bar's cell i relative to the bar: position and length along its axis.
    static std::pair<double, double> cellAlong(const CScrollerBar* bar, int32_t cell) {
        // Cells hold window coordinates, so the bar's own place is subtracted. A cell at window x
        // 60 of a bar at x 10 gives position 50.
        const CRect& r = bar->cells[cell]->requestedRect;
        return bar->isVertical ? std::pair{r.y - bar->lastTotalRect.y, r.height}
                               : std::pair{r.x - bar->lastTotalRect.x, r.width};
    }
    // The hit areas are already relative to the bar, unlike the cells, so nothing is subtracted
    // here.
    static std::pair<double, double> rectAlong(const CScrollerBar* bar, const CRect& r) {
        return bar->isVertical ? std::pair{r.y, r.height} : std::pair{r.x, r.width};
    }

    // The window drawn from black; the pixel (x, y) as 0xRRGGBB.
    uint32_t pixel(int32_t x, int32_t y) {
        // A new pass number for each call makes fields changed directly, such as hoverPart, show
        // in the next probe. Sectors are 128 wide and high: pixel (110, 310) lies in sector (0, 2)
        // at (110, 54).
        sizeSectors(root, 800, 600);
        renderSectors(root, ++pass);
        return rgb(root->sectorMap->sector(x / 128, y / 128)->bitmap, x % 128, y % 128);
    }

    // The period of the bar's scroll timer, milliseconds, and one tick of it.
    void tick(CScrollerBar* bar) {
        // The bar keeps its timer as a more general type, so the cast both checks what it is and
        // gives access to the period.
        auto* timer = dynamic_cast<CTimer*>(bar->scrollTimer);
        ASSERT_NE(timer, nullptr);
        // The period is in seconds and the loop counts milliseconds, so it is multiplied and
        // rounded: 0.0625 gives 63. One call stands for one tick in the tests that count them.
        loop->advance(uint64_t(std::llround(timer->period() * 1000.0)));
        loop->pump();
    }

    const std::vector<std::string>& cursorLog() const { return system.cursorLog(); }

    CObject* ui = nullptr;
    CWindowSharedData* sharedData = nullptr;
    CView* root = nullptr;
    TOriginRenderer* renderer = nullptr;
    // Both belong to the bar that makeBar() made last.
    TScrolledView* view = nullptr;
    CPicture* container = nullptr;
    CImageSet horizontal;
    CImageSet vertical;
    // Counts up with each call of pixel() and is not reset within a test.
    int32_t pass = 0;
};

// ---- Record and init ----------------------------------------------------------------------------

TEST_F(ScrollerBarTest, ANewBarHasItsDefaultsAndBindsNineEventsBesideTheViews) {
    using namespace classrecordtest;
    // The object is made by its tag alone, without parent or init, so what follows are the values
    // of the constructor.
    CObject* object = createByTag("ui:scroller-bar");
    auto* bar = dynamic_cast<CScrollerBar*>(object);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->offset, 0.0);
    EXPECT_EQ(bar->ratio, 1.0);
    EXPECT_EQ(bar->thumbOffset, 0.0);
    EXPECT_EQ(bar->thumbRatio, 1.0);
    // Both snapshots start as the whole content, which is why the first "switch-snapshot" of a
    // fresh bar shows everything.
    for (const CScrollerBar::Snapshot& s : bar->snapshots) EXPECT_TRUE(s.offset == 0.0 && s.ratio == 1.0);
    // -1 stands for no part. The parts are 0 for the body, 1 for the end grip and 2 for the start
    // grip.
    EXPECT_EQ(bar->hoverPart, -1);
    EXPECT_EQ(bar->dragPart, -1);
    // The timer is made at init from the template, so a bare object has none.
    EXPECT_EQ(bar->scrollTimer, nullptr);
    EXPECT_EQ(bar->scrollDelay, 0);
    // Released through its parameter face as through the object.
    delete static_cast<CUIParamUpdateHandler*>(bar);

    // The expected map starts from the view's own events and adds nine, four in one form and five
    // in the other. Two of the four, "scroll" and "scroll-by", are driven below with an argument.
    std::map<std::string, bool> events = eventForms("ui:view");
    for (const char* name : {"change-ratio-by", "scroll", "scroll-by", "scroll-start"}) events[name] = true;
    for (const char* name :
         {"scroll-stop", "scroll-timer", "scrolled-view-changed", "switch-snapshot", "update-scroller"})
        events[name] = false;
    // Whole maps are compared, so an event too many fails as well as one missing.
    EXPECT_EQ(eventForms("ui:scroller-bar"), events);
    EXPECT_EQ(attrNames("ui:scroller-bar"), attrNames("ui:view"));
}

// Three inits fail in different ways and must leave the bar without any binding; a fourth succeeds
// and shows what init sets up.
TEST_F(ScrollerBarTest, InitNeedsAViewAsParentAndATimerTemplateAndOtherwiseBindsNothing) {
    struct Case {
        const char* name;
        bool viewParent;
        Attributes attributes;
        std::string message;
    };
    const Case cases[] = {
        {"plain parent",
         false,
         {{"is-root-view", "true"}, {"timer-tag", "core:timer"}},
         "Scroller bar parent is not a view."},
        {"no timer tag", true, {}, "Run-time template '' does not exist."},
        {"unknown timer tag",
         true,
         {{"timer-tag", "core:nothing"}},
         "Run-time template 'core:nothing' does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A picture serves as a parent that is a view, a plain core object as one that is not. The
        // cast brings both branches to the same pointer type.
        CObject* parent = c.viewParent ? static_cast<CObject*>(addView<CPicture>(
                                             root, c.name, {{"scrolled-view", "^"}}, "ui:picture"))
                                       : add(ui, "core:object", c.name, {});
        ASSERT_NE(parent, nullptr);
        CAttrMap map;
        for (const auto& [key, text] : c.attributes) map.setFromText(key, CString(text));
        // createChild() reports the failed init but still hands the object out, so the half-made
        // bar can be looked at.
        CScrollerBar* bar = nullptr;
        const std::string message = takeMessage(
            parent->createChild(bar, CString("ui:scroller-bar"), CString("bar"), false, nullptr, &map));
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        ASSERT_NE(bar, nullptr);
        // No owner for the link, no entry in the listen map and no timer child: the init must fail
        // before it binds anything, or the view's events would reach a bar that cannot work.
        EXPECT_EQ(bar->scrolledView.owner(), nullptr);
        EXPECT_TRUE(bar->listenMap().isEmpty());
        EXPECT_EQ(bar->findChild(CString("scroll-timer")), nullptr);
    }

    // A bar that inits: its timer at "scroll-fps", its slots, its subscription to the view.
    CScrollerBar* bar = makeBar("good", 200);
    ASSERT_NE(bar, nullptr);
    auto* timer = dynamic_cast<CTimer*>(bar->findChild(CString("scroll-timer")));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(bar->scrollTimer, timer);
    // 16 ticks a second are 0.0625 s; the tolerance allows a timer that counts whole milliseconds.
    EXPECT_NEAR(timer->period(), 1.0 / 16, 1e-3);
    EXPECT_EQ(bar->snapshotIndex, 0);
    // This name is what turns the colour "ScrollerBar" into "ScrollerBarEdge" for the grips.
    EXPECT_EQ(utf8(*bar->colorSlots->slotNames[1]), "Edge");
    EXPECT_EQ(bar->scrolledView.resolve(), view);
    // The subscription is filed under the view's full name; through it the view's own layout
    // reports reach the bar.
    EXPECT_NE(bar->listenMap().find(view->fullName()), nullptr);
    EXPECT_FALSE(bar->isDisabled || bar->isDisabledInChain()) << "enabled without its UI parameters";
}

// ---- Thumb layout and painting ------------------------------------------------------------------

TEST_F(ScrollerBarTest, TheThumbsCellsAndHitAreasFollowTheDrawnWindow) {
    // Each pair is position and length. With offset 0.25 and ratio 0.5 on 200 pixels the thumb
    // runs from 50 to 150: caps of 4 at 50 and 146 leave 92 for the body at 54.
    struct Case {
        const char* name;
        Attributes options;
        double thumbOffset, thumbRatio;
        // Along the axis: start cap, body, end cap, start grip, end grip cells; body and grip areas.
        std::pair<double, double> startCap, body, endCap, startGrip, endGrip, bodyArea, startArea, endArea;
    };
    // 33.333 pixels do not fall on a tenth. The cells are expected at 33.3 while the hit areas
    // keep the exact value, so drawing and hit testing differ by a fraction of a pixel.
    const double third = 100.0 / 3.0;
    const Case cases[] = {
        {"plain",
         {},
         0.25,
         0.5,
         {50, 4},
         {54, 92},
         {146, 4},
         {50, 0},
         {150, 0},
         {50, 100},
         {50, 0},
         {150, 0}},
        {"a third of a pixel",
         {},
         third / 200,
         0.5,
         {33.3, 4},
         {37.3, 92},
         {129.3, 4},
         {third, 0},
         {third + 100, 0},
         {third, 100},
         {third, 0},
         {third + 100, 0}},
        {"resizeable",
         {{"is-resizeable", "true"}},
         0.25,
         0.5,
         {50, 4},
         {54, 92},
         {146, 4},
         {50, 6},
         {144, 6},
         {56, 88},
         {50, 6},
         {144, 6}},
        {"vertical",
         {{"is-resizeable", "true"}, {"is-vertical", "true"}},
         0.25,
         0.5,
         {50, 4},
         {54, 92},
         {146, 4},
         {50, 6},
         {144, 6},
         {56, 88},
         {50, 6},
         {144, 6}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScrollerBar* bar = makeBar(("bar" + std::to_string(n++)).c_str(), 200, c.options);
        ASSERT_NE(bar, nullptr);
        // The thumb is set directly and laid out, so this tests the layout alone, without the step
        // that derives the thumb from the view's window.
        bar->thumbOffset = c.thumbOffset;
        bar->thumbRatio = c.thumbRatio;
        bar->layoutThumb();
        auto near = [](std::pair<double, double> actual, std::pair<double, double> expected) {
            EXPECT_NEAR(actual.first, expected.first, 1e-9);
            EXPECT_NEAR(actual.second, expected.second, 1e-9);
        };
        // On a resizeable bar the grips lie over the thumb's ends, 50 to 56 and 144 to 150, and
        // shorten the body's hit area to 56 to 144. On a plain bar they have length 0 and the body
        // takes the whole thumb.
        near(cellAlong(bar, bar->thumbCells[2]), c.startCap);
        near(cellAlong(bar, bar->thumbCells[0]), c.body);
        near(cellAlong(bar, bar->thumbCells[1]), c.endCap);
        near(cellAlong(bar, bar->thumbCells[4]), c.startGrip);
        near(cellAlong(bar, bar->thumbCells[3]), c.endGrip);
        near(rectAlong(bar, bar->bodyRect), c.bodyArea);
        near(rectAlong(bar, bar->startGripRect), c.startArea);
        near(rectAlong(bar, bar->endGripRect), c.endArea);
        // Across the axis every cell spans the whole bar; the images sit at the start of their cell.
        const CRect& body = bar->cells[bar->thumbCells[0]]->requestedRect;
        EXPECT_EQ(bar->isVertical ? body.width : body.height, 22.0);
        EXPECT_EQ(bar->isVertical ? bar->imagePoints[0].y : bar->imagePoints[0].x,
                  int32_t(std::lround(bar->isVertical ? body.y : body.x)));
    }
}

// Covers both bars with the same thumb and the same hover value, so each probe shows what the
// grips add.
TEST_F(ScrollerBarTest, PaintingDrawsTheGripsOfResizeableBarsAndHighlightsTheHoveredPart) {
    // Thumbs from 50 to 150 of bars 200 long at x 10, one above the other.
    CScrollerBar* plain = makeBar("plain", 200, {}, 10, 300);
    // The bars are 22 high, so 300 to 322 and 340 to 362 do not overlap. The probes at y 310 and
    // 350 each hit one bar.
    CScrollerBar* zoom = makeBar("zoom", 200, {{"is-resizeable", "true"}}, 10, 340);
    ASSERT_TRUE(plain && zoom);
    for (CScrollerBar* bar : {plain, zoom}) {
        bar->thumbOffset = 0.25;
        bar->thumbRatio = 0.5;
        bar->layoutThumb();
    }
    struct Probe {
        int32_t x;
        uint32_t plain, zoom;
    };
    struct Case {
        int32_t hover;
        std::vector<Probe> probes; // x of the bar; the plain bar and the resizeable bar's colours
    };
    // 55 and 145 sit just inside the grips (50 to 56, 144 to 150) but already on the plain bar's
    // body (54 to 146). 40 and 160 lie beside the thumb, where the bar itself draws nothing and
    // the black ground remains.
    const Case cases[] = {
        {-1,
         {{51, kBar, kEdge},
          {55, kBar, kEdge},
          {100, kBar, kBar},
          {145, kBar, kEdge},
          {40, 0, 0},
          {160, 0, 0}}},
        {0, {{51, kBarHilite, kEdge}, {100, kBarHilite, kBarHilite}, {148, kBarHilite, kEdge}}},
        {1, {{51, kBar, kEdge}, {100, kBar, kBar}, {148, kBar, kEdgeHover}}},
        {2, {{51, kBar, kEdgeHover}, {100, kBar, kBar}, {148, kBar, kEdge}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hover);
        // Hovering part 1 or 2 changes nothing on the plain bar, since it draws no grips to
        // highlight.
        plain->hoverPart = zoom->hoverPart = c.hover;
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(p.x);
            EXPECT_EQ(pixel(10 + p.x, 310), p.plain);
            EXPECT_EQ(pixel(10 + p.x, 350), p.zoom);
        }
    }
}

// ---- Position -----------------------------------------------------------------------------------

TEST_F(ScrollerBarTest, ScrollEventsClampTheOffsetAndAnUnchangedOffsetWritesNothing) {
    // The steps build on each other: each starts from the offset that the one before left.
    CScrollerBar* bar = makeBar("bar", 200);
    ASSERT_NE(bar, nullptr);
    // With ratio 0.25 the offset may run from 0 to 0.75, so a request of 1.2 ends at 0.75.
    showWindow(bar, 0.5, 0.25);
    EXPECT_NEAR(bar->offset, 0.5, 1e-6);
    EXPECT_NEAR(bar->ratio, 0.25, 1e-6);

    struct Step {
        const char* event;
        const char* argument;
        double value;
        double offset;
        std::vector<std::string> writes;
    };
    // Values that are not finite must leave offset, view and drawing as they are. A NaN let
    // through would pass plain comparisons with the limits.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Step steps[] = {
        {"scroll", "offset", 1.2, 0.75, {"offset-x=0.7500"}},
        {"scroll", "offset", -0.1, 0.0, {"offset-x=0.0000"}},
        {"scroll-by", "delta", 0.0, 0.0, {}},
        {"scroll-by", "delta", 0.3, 0.3, {"offset-x=0.3000"}},
        {"scroll", "offset", nan, 0.3, {}},
        {"scroll-by", "delta", std::numeric_limits<double>::infinity(), 0.3, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.event) + " " + std::to_string(s.value));
        // Cleared before each step, so the check after the event sees what this step alone marked
        // for redrawing.
        bar->isWholeViewDirty = false;
        EXPECT_EQ(run(bar, s.event, {{s.argument, s.value}}), "");
        EXPECT_NEAR(bar->offset, s.offset, 1e-9);
        EXPECT_EQ(view->writes, s.writes);
        EXPECT_EQ(bar->isWholeViewDirty, !s.writes.empty()) << "redrawn only for a change";
        view->writes.clear();
    }
}

// The thumb has a least length of 40 pixels. A shorter window gets that length, its position is
// adapted, and a thin band shows the true window inside it.
TEST_F(ScrollerBarTest, AShortWindowGetsAnEnlargedThumbThatMovesAtHalfSpeed) {
    CScrollerBar* bar = makeBar("long", 400, {{"is-show-real-range", "true"}});
    ASSERT_NE(bar, nullptr);
    showWindow(bar, 0.5, 0.05);
    EXPECT_NEAR(bar->offset, 0.5, 1e-7);
    EXPECT_NEAR(bar->ratio, 0.05, 1e-7);
    // The true length would be 0.05 * 400 = 20 pixels, so the thumb is set to 40 / 400 = 0.1.
    EXPECT_NEAR(bar->thumbRatio, 0.1, 1e-7);
    // The window's centre is 0.525 and the bar's is 0.5; the thumb's centre lies halfway between
    // at 0.5125, which less half its length gives 0.4625.
    EXPECT_NEAR(bar->thumbOffset, 0.4625, 1e-7);
    EXPECT_NEAR(rectAlong(bar, bar->bodyRect).first, 185, 1e-4);
    // The true window as a band 0.4 to 0.6 across, 200 to 220 along.
    const CRect& band = bar->cells[bar->realRangeCell]->requestedRect;
    EXPECT_NEAR(band.x - bar->lastTotalRect.x, 200, 1e-4);
    EXPECT_NEAR(band.width, 20, 1e-4);
    EXPECT_NEAR(band.y - bar->lastTotalRect.y, 0.4 * 22, 1e-9);
    EXPECT_NEAR(band.height, 0.2 * 22, 1e-9);

    // The window moves by 0.02 and the thumb by 0.01, since the window is half as long as the
    // thumb that stands for it.
    EXPECT_EQ(run(bar, "scroll-by", {{"delta", 0.02}}), "");
    EXPECT_NEAR(bar->offset, 0.52, 1e-7);
    EXPECT_NEAR(bar->thumbOffset, 0.4725, 1e-7);

    // 300 long with a real ratio of 0.01: a band of 3 pixels XORed inside a thumb of 40.
    CScrollerBar* strip = makeBar("strip", 300, {{"is-show-real-range", "true"}}, 10, 400);
    ASSERT_NE(strip, nullptr);
    showWindow(strip, 0.5, 0.01);
    EXPECT_NEAR(strip->cells[strip->realRangeCell]->requestedRect.width, 3, 1e-4);
    EXPECT_NEAR(strip->thumbRatio * 300, 40, 1e-9);
    // The band covers 150 to 153 along and 8.8 to 13.2 across, so row 11 is inside it and row 6 is
    // not. XOR keeps it visible on whatever colour the thumb has.
    EXPECT_EQ(pixel(int32_t(10 + 151), 400 + 11), kBar ^ 0xFFFF40) << "inside the band";
    EXPECT_EQ(pixel(int32_t(10 + 151), 400 + 6), kBar) << "above the band";

    // 30 long: the thumb always fills the bar.
    CScrollerBar* tiny = makeBar("tiny", 30, {}, 10, 450);
    ASSERT_NE(tiny, nullptr);
    showWindow(tiny, 0.3, 0.2);
    // 40 pixels do not fit into 30, so the thumb is the whole bar and has no way to move, whatever
    // window the view shows.
    EXPECT_EQ(tiny->thumbRatio, 1.0);
    EXPECT_EQ(tiny->thumbOffset, 0.0);
}

// Mode 0 keeps the centre, -1 keeps the start and moves the end, 1 keeps the end and moves the
// start. Where the new window would reach past a limit, it is shifted in mode 0 and cut in the
// other two.
TEST_F(ScrollerBarTest, RatioModesMoveTheEndTheCentreOrTheStartAndStayWithinTheLimits) {
    struct Case {
        const char* name;
        double offset, ratio;
        double request;
        int32_t mode;
        double newOffset, newRatio;
        std::vector<std::string> writes;
    };
    // In "centre near the end" the centre 0.75 would put the start at 0.45 and the end at 1.05, so
    // the start moves back to 0.4. In "end cut" the start 0.7 leaves room for 0.3 of the 0.5 asked
    // for.
    const Case cases[] = {
        {"centre", 0.25, 0.5, 0.3, 0, 0.35, 0.3, {"offset-x=0.3500", "ratio-x=0.3000"}},
        {"centre near the end", 0.5, 0.5, 0.6, 0, 0.4, 0.6, {"offset-x=0.4000", "ratio-x=0.6000"}},
        {"end cut", 0.7, 0.2, 0.5, -1, 0.7, 0.3, {"ratio-x=0.3000"}},
        {"start cut", 0.1, 0.2, 0.5, 1, 0.0, 0.3, {"offset-x=0.0000", "ratio-x=0.3000"}},
        {"below the minimum", 0.0, 0.5, 1e-6, -1, 0.0, 1e-4, {"ratio-x=0.0001"}},
        {"above 1", 0.0, 0.5, 3.0, -1, 0.0, 1.0, {"ratio-x=1.0000"}},
        {"not a number", 0.2, 0.5, std::numeric_limits<double>::quiet_NaN(), 0, 0.2, 0.5, {}},
    };
    CScrollerBar* bar = makeBar("bar", 400);
    ASSERT_NE(bar, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own window with an empty log, so the cases do not depend on
        // their order.
        showWindow(bar, c.offset, c.ratio);
        ASSERT_EQ(takeMessage(bar->setRatio(c.request, c.mode, true)), "");
        EXPECT_NEAR(bar->offset, c.newOffset, 1e-7);
        EXPECT_NEAR(bar->ratio, c.newRatio, 1e-7);
        // A value that stays the same is not written, which is why some cases list the ratio
        // alone.
        EXPECT_EQ(view->writes, c.writes) << "the offset before the ratio";
        // The rule behind all cases: offset plus ratio does not exceed 1, apart from rounding.
        EXPECT_LE(bar->offset, 1.0 - bar->ratio + 1e-12);
    }

    // The view's own minimum; "change-ratio-by" only on a resizeable bar.
    ASSERT_EQ(takeMessage(view->setAttrReal(CString("min-ratio-x"), 0.05, true)), "");
    showWindow(bar, 0.0, 0.5);
    // The plain bar takes the event without an error but keeps its ratio.
    EXPECT_EQ(run(bar, "change-ratio-by", {{"delta", -0.2}}), "");
    EXPECT_EQ(bar->ratio, 0.5);
    // setRatio() itself works on a plain bar too; 0.01 is raised to the view's minimum of 0.05
    // instead of the general 0.0001.
    ASSERT_EQ(takeMessage(bar->setRatio(0.01, 0, true)), "");
    EXPECT_NEAR(bar->ratio, 0.05, 1e-7);

    CScrollerBar* zoom = makeBar("zoom", 400, {{"is-resizeable", "true"}}, 10, 400);
    ASSERT_NE(zoom, nullptr);
    showWindow(zoom, 0.25, 0.5);
    EXPECT_EQ(run(zoom, "change-ratio-by", {{"delta", -0.2}}), "");
    // The ratio falls from 0.5 to 0.3 around the centre 0.5, so the start moves to 0.35.
    EXPECT_NEAR(zoom->ratio, 0.3, 1e-7);
    EXPECT_NEAR(zoom->offset, 0.35, 1e-7);
}

// A ratio below 1 activates the container's state "shown" and a ratio of 1 ends it. The height
// follows at once in the bar's first second and by morphing later, so a freshly opened window does
// not start with an animation.
TEST_F(ScrollerBarTest, TheContainerIsShownWhileThereIsSomethingToScroll) {
    // The description's horizontal bar: its container grows to 22 by its state "shown".
    auto* bar = find<CScrollerBar>(ui, "window.list.scroller-h.bar");
    auto* box = find(ui, "window.list.scroller-h");
    ASSERT_TRUE(bar && box);
    EXPECT_GT(bar->length(), 100.0);
    // At the start the view shows all of its content, so the container takes no room.
    EXPECT_EQ(box->getAttrReal(CString("height")), 0.0);

    // Within the bar's first second: at once.
    setRenderClockForTesting(0.5);
    ASSERT_EQ(takeMessage(bar->setRatio(0.5, 0, true)), "");
    EXPECT_NE(box->activeStates.find(CString("shown")), nullptr);
    EXPECT_EQ(box->getAttrReal(CString("height")), 22.0);

    // The whole content visible: hidden again, also at once.
    setRenderClockForTesting(0.6);
    ASSERT_EQ(takeMessage(bar->setRatio(1.0, 0, true)), "");
    EXPECT_EQ(box->activeStates.find(CString("shown")), nullptr);
    EXPECT_EQ(box->getAttrReal(CString("height")), 0.0);

    // Later it morphs with the state's duration on the window's render passes.
    setRenderClockForTesting(2.0);
    ASSERT_EQ(takeMessage(bar->setRatio(0.5, 0, true)), "");
    // The state is active right away; the height alone lags behind until render passes carry the
    // morph on.
    EXPECT_NE(box->activeStates.find(CString("shown")), nullptr);
    EXPECT_LT(box->getAttrReal(CString("height")), 22.0) << "not yet";
    // The first pass falls within the morph and the second past its end, after which the height
    // must be exactly 22.
    for (double t : {2.05, 2.2}) {
        setRenderClockForTesting(t);
        ASSERT_EQ(takeEntries(renderer->notifyEvent(CString("render"), false)), std::vector<std::string>{});
    }
    EXPECT_EQ(box->getAttrReal(CString("height")), 22.0);

    // A resizeable bar's container is shown from the start and stays so.
    CScrollerBar* zoom = makeBar("zoom", 200, {{"is-resizeable", "true"}});
    ASSERT_NE(zoom, nullptr);
    EXPECT_NE(container->activeStates.find(CString("shown")), nullptr);
    showWindow(zoom, 0.0, 0.5);
    // Even with the whole content visible the bar must remain, because its grips and its body are
    // the means to zoom in again.
    ASSERT_EQ(takeMessage(zoom->setRatio(1.0, 0, true)), "");
    EXPECT_NE(container->activeStates.find(CString("shown")), nullptr);
}

// While a part is dragged, the bar is the source of the window and ignores reports from the view;
// otherwise it takes over what the view shows.
TEST_F(ScrollerBarTest, TheBarFollowsItsViewOutsideADragAndSwapsTwoSnapshots) {
    CScrollerBar* bar = makeBar("bar", 300, {{"is-snapshots-enabled", "true"}});
    ASSERT_NE(bar, nullptr);
    showWindow(bar, 0.3, 0.2);

    // The view's own layout reports reach the bar, except while it drags.
    ASSERT_EQ(mouse(bar, "mouse-press", 100, 10), "");
    // The thumb runs from 90 to 150 (0.3 and 0.2 of 300), so the press at 100 takes the body.
    ASSERT_EQ(bar->dragPart, 0);
    ASSERT_EQ(takeMessage(view->setAttrReal(CString("offset-x"), 0.6, true)), "");
    // The report arrives during the drag, so the bar stays at 0.3 although the view is already at
    // 0.6.
    ASSERT_EQ(takeMessage(view->notifyScrollerUpdate()), "");
    EXPECT_NEAR(bar->offset, 0.3, 1e-7);
    ASSERT_EQ(mouse(bar, "mouse-release", 100, 10), "");
    // The drag is over, and the same report now brings the bar to 0.6.
    ASSERT_EQ(takeMessage(view->notifyScrollerUpdate()), "");
    EXPECT_NEAR(bar->offset, 0.6, 1e-7);
    ASSERT_EQ(takeMessage(view->setAttrReal(CString("offset-x"), 0.3, true)), "");
    ASSERT_EQ(takeMessage(view->notifyScrollerUpdate()), "");

    // The first switch shows the whole content, the second brings the first window back.
    EXPECT_EQ(run(bar, "switch-snapshot"), "");
    // The second snapshot has not been used yet and still holds its initial values, offset 0 and
    // ratio 1.
    EXPECT_NEAR(bar->offset, 0.0, 1e-7);
    EXPECT_NEAR(bar->ratio, 1.0, 1e-7);
    EXPECT_EQ(run(bar, "switch-snapshot"), "");
    EXPECT_NEAR(bar->offset, 0.3, 1e-7);
    EXPECT_NEAR(bar->ratio, 0.2, 1e-7);

    // A double click swaps too, and starts no drag; without the option it drags.
    ASSERT_EQ(mouse(bar, "mouse-press", 100, 10, {{"is-double-click", 1}}), "");
    // The press is used up by the swap. If it also took the thumb, the next move would shift the
    // window just restored.
    EXPECT_EQ(bar->dragPart, -1);
    EXPECT_NEAR(bar->ratio, 1.0, 1e-7);
    ASSERT_EQ(mouse(bar, "mouse-release", 100, 10), "");
    bar->isSnapshotsEnabled = false;
    // With the option off the event is accepted without an error and changes nothing.
    EXPECT_EQ(run(bar, "switch-snapshot"), "");
    EXPECT_NEAR(bar->ratio, 1.0, 1e-7);
    ASSERT_EQ(mouse(bar, "mouse-press", 100, 10, {{"is-double-click", 1}}), "");
    EXPECT_EQ(bar->dragPart, 0);
    ASSERT_EQ(mouse(bar, "mouse-release", 100, 10), "");
}

// The bar and its two parameters come from the description. The test follows a change from bar to
// parameters, then from parameters to view and bar.
TEST_F(ScrollerBarTest, TwoUIParametersCarryTheWindowBothWays) {
    auto* bar = find<CScrollerBar>(ui, "window.zoomed.scroller-h.bar");
    auto* zoomed = find(ui, "window.zoomed");
    auto* offsetParam = find<CUIParam>(ui, "window.zoomed.scroller-h.bar.ui-param-offset");
    auto* ratioParam = find<CUIParam>(ui, "window.zoomed.scroller-h.bar.ui-param-ratio");
    ASSERT_TRUE(bar && zoomed && offsetParam && ratioParam);
    EXPECT_TRUE(bar->active);
    EXPECT_TRUE(bar->isResizeable);

    // The bar's changes go to both.
    ASSERT_EQ(run(bar, "change-ratio-by", {{"delta", -0.5}}), "");
    // The ratio change before it left the offset at 0.25, half of what was cut off; scrolling then
    // sets 0.2, which fits since 0.2 + 0.5 is below 1.
    ASSERT_EQ(run(bar, "scroll", {{"offset", 0.2}}), "");
    CUIParamValue value;
    EXPECT_NEAR(offsetParam->getNormValue(value, 0, -1)[0], 0.2, 1e-4);
    EXPECT_NEAR(ratioParam->getNormValue(value, 0, -1)[0], 0.5, 1e-4);

    // New values of the parameters reach the view as whole-parameter updates.
    ASSERT_EQ(takeMessage(offsetParam->setAttribute(CString("shared-attribute-value"), CString("0.1"), true)),
              "");
    ASSERT_EQ(takeMessage(ratioParam->setAttribute(CString("shared-attribute-value"), CString("0.4"), true)),
              "");
    // The view's area and the bar are both checked: a parameter has to move the view, and the bar
    // has to end up with the same window.
    EXPECT_NEAR(zoomed->viewArea->value(CViewArea::varOffsetX), 0.1, 1e-6);
    EXPECT_NEAR(zoomed->viewArea->value(CViewArea::varRatioX), 0.4, 1e-6);
    EXPECT_NEAR(bar->offset, 0.1, 1e-6);
    EXPECT_NEAR(bar->ratio, 0.4, 1e-6);

    // An element change is ignored; a whole-parameter update gives the view the parameters' window.
    ASSERT_EQ(takeMessage(zoomed->setAttrReal(CString("offset-x"), 0.5, true)), "");
    CUIParamUpdate update;
    // A count of 1 marks a change of single elements, a count of 0 one of the whole parameter. The
    // handler is called directly here, so the two differ in nothing but the count.
    update.count = 1;
    update.param = offsetParam;
    update.id = bar->offsetParamId;
    ASSERT_EQ(takeMessage(bar->updateNamedParamState(update)), "");
    EXPECT_NEAR(zoomed->viewArea->value(CViewArea::varOffsetX), 0.5, 1e-6);
    update.count = 0;
    ASSERT_EQ(takeMessage(bar->updateNamedParamState(update)), "");
    // The view is pulled from 0.5 back to the 0.1 that the parameter still holds, so the parameter
    // wins over a value set on the view alone.
    EXPECT_NEAR(zoomed->viewArea->value(CViewArea::varOffsetX), 0.1, 1e-6);
}

// ---- Pointer ------------------------------------------------------------------------------------

TEST_F(ScrollerBarTest, DraggingANormalThumbFollowsThePointerUntilTheWindowReachesAnEnd) {
    CScrollerBar* bar = makeBar("bar", 300);
    ASSERT_NE(bar, nullptr);
    showWindow(bar, 0.5, 0.4);
    system.clearCursorLog();
    // The thumb covers 150 to 270.
    ASSERT_EQ(mouse(bar, "mouse-press", 200, 10), "");
    EXPECT_EQ(bar->dragPart, 0);
    // The pointer stays visible since the thumb has its true length, 120 pixels, and follows the
    // pointer one to one.
    EXPECT_FALSE(bar->isCursorHidden);
    ASSERT_EQ(mouse(bar, "mouse-move", 170, 10, {{"button", 'L'}}), "");
    // 30 pixels to the left on 300 are 0.1 of the content.
    EXPECT_NEAR(bar->offset, 0.4, 1e-7);
    EXPECT_EQ(view->writes.back(), "offset-x=0.4000");
    // 0.6 is the end: the pointer runs on to 320, the thumb stops and waits for it to come back.
    ASSERT_EQ(mouse(bar, "mouse-move", 320, 10, {{"button", 'L'}}), "");
    EXPECT_NEAR(bar->offset, 0.6, 1e-7);
    ASSERT_EQ(mouse(bar, "mouse-move", 240, 10, {{"button", 'L'}}), "");
    // At offset 0.6 the point taken at 200 would lie at 230. The pointer at 240 is still beyond
    // it, so the thumb stays.
    EXPECT_NEAR(bar->offset, 0.6, 1e-7);
    // Back inside the range the thumb moves with the pointer again.
    ASSERT_EQ(mouse(bar, "mouse-move", 220, 10, {{"button", 'L'}}), "");
    // The step counts from the last pointer position 240, not from the press: 20 pixels back, 20 /
    // 300.
    EXPECT_NEAR(bar->offset, 0.6 - 20.0 / 300, 1e-7);
    ASSERT_EQ(mouse(bar, "mouse-release", 220, 10), "");
    EXPECT_EQ(bar->dragPart, -1);
    EXPECT_TRUE(cursorLog().empty()) << "the pointer stays visible and in place";

    // Moves without a drag highlight the part under the pointer; the track clears it.
    ASSERT_EQ(mouse(bar, "mouse-move", 200, 10), "");
    EXPECT_EQ(bar->hoverPart, 0);
    ASSERT_EQ(mouse(bar, "mouse-move", 20, 10), "");
    // x 20 lies on the track, outside the thumb, so no part is hovered.
    EXPECT_EQ(bar->hoverPart, -1);
    ASSERT_EQ(mouse(bar, "mouse-move", 200, 10, {{"is-pan", 1}}), "");
    EXPECT_EQ(bar->hoverPart, -1) << "a pan move never highlights";
}

// With an enlarged thumb the pointer and the thumb would drift apart, so the pointer is hidden and
// the bar uses its movement alone. It is put back whenever it leaves the bar, and the drag has no
// end of travel.
TEST_F(ScrollerBarTest, AnEnlargedThumbHidesThePointerPutsItBackAndShowsItOnTheBody) {
    // Resizeable, so that no range stops the window while the pointer is put back.
    CScrollerBar* bar = makeBar("bar", 400, {{"is-resizeable", "true"}});
    ASSERT_NE(bar, nullptr);
    showWindow(bar, 0.5, 0.05); // the thumb: 185 to 225, its body 191 to 219
    system.clearCursorLog();
    ASSERT_EQ(mouse(bar, "mouse-press", 200, 10), "");
    EXPECT_EQ(bar->dragPart, 0);
    EXPECT_TRUE(bar->isCursorHidden);
    ASSERT_EQ(mouse(bar, "mouse-move", 210, 10, {{"button", 'L'}}), "");
    EXPECT_EQ(cursorLog(), std::vector<std::string>{"hide"});
    // 10 pixels move the window by 10 / 400 of the content, although the enlarged thumb itself
    // moves more slowly.
    EXPECT_NEAR(bar->offset, 0.525, 1e-9);
    EXPECT_FALSE(CWindowRenderer::skipNextMouseMove);
    // Leaving the bar along its axis puts the pointer back at the drag's start (screen 310, 360);
    // the warp's own move is dropped once.
    ASSERT_EQ(mouse(bar, "mouse-move", 410, 10, {{"button", 'L'}}), "");
    ASSERT_EQ(cursorLog().size(), 2u);
    EXPECT_EQ(cursorLog()[1], "warp 310 360");
    EXPECT_TRUE(CWindowRenderer::skipNextMouseMove);
    // The move of 200 pixels asks for 0.525 + 0.5 = 1.025, which is limited to 1 - 0.05.
    EXPECT_NEAR(bar->offset, 0.95, 1e-9);
    // The next step measures from the start.
    ASSERT_EQ(mouse(bar, "mouse-move", 190, 10, {{"button", 'L'}}), "");
    // After the warp the reference is the press position 200, so 190 means 10 pixels back and not
    // 220 from the last event.
    EXPECT_NEAR(bar->offset, 0.95 - 10.0 / 400, 1e-9);
    ASSERT_EQ(cursorLog().size(), 2u) << "inside the bar: left alone";
    ASSERT_EQ(mouse(bar, "mouse-release", 190, 10), "");
    // Shown again at the body's centre.
    const CRect& body = bar->bodyRect;
    // Screen position from window origin, bar and body centre. Across the bar it is 50 + 300 + 11,
    // half of the height of 22.
    const long centreX = std::lround(100 + bar->lastTotalRect.x + body.x + body.width / 2);
    ASSERT_EQ(cursorLog().size(), 4u);
    EXPECT_EQ(cursorLog()[2], "warp " + std::to_string(centreX) + " 361");
    // The warp comes before the show, so the pointer appears on the thumb and is not seen at the
    // place where it was hidden.
    EXPECT_EQ(cursorLog()[3], "show");
    EXPECT_EQ(bar->dragPart, -1);
}

// A press beside the thumb moves by one window length towards the pointer, once immediately and
// then on the scroll timer after a pause of four ticks.
TEST_F(ScrollerBarTest, ATrackPressPagesOnTheTimerUntilTheReleaseAndTheRightButtonDoesNot) {
    CScrollerBar* bar = makeBar("bar", 300);
    ASSERT_NE(bar, nullptr);
    showWindow(bar, 0.8, 0.2); // the thumb: 240 to 300
    ASSERT_EQ(mouse(bar, "mouse-press-r", 100, 10), "");
    // The right button on the track neither scrolls nor starts the timer's paging.
    EXPECT_NEAR(bar->offset, 0.8, 1e-7);
    ASSERT_EQ(mouse(bar, "mouse-release-r", 100, 10), "");

    ASSERT_EQ(mouse(bar, "mouse-press", 100, 10), "");
    EXPECT_NEAR(bar->offset, 0.6, 1e-7) << "at once";
    for (int i = 0; i < 4; ++i) tick(bar);
    EXPECT_NEAR(bar->offset, 0.6, 1e-7) << "four ticks pass";
    tick(bar);
    EXPECT_NEAR(bar->offset, 0.4, 1e-7);
    tick(bar);
    // The thumb now covers 60 to 120 and so has reached the pointer at 100.
    EXPECT_NEAR(bar->offset, 0.2, 1e-7);
    ASSERT_EQ(mouse(bar, "mouse-release", 100, 10), "");
    // More ticks than the pause has, so a paging that was still running would show.
    for (int i = 0; i < 6; ++i) tick(bar);
    EXPECT_NEAR(bar->offset, 0.2, 1e-7);
}

// A drag changes the ratio by its distance over the bar's length. The right button on the body
// keeps the centre, the end grip keeps the start and the start grip keeps the end.
TEST_F(ScrollerBarTest, ResizeableBarsZoomByRightDragGripsAndWheel) {
    struct Case {
        const char* name;
        double length;
        bool vertical;
        double offset, ratio;
        const char* press;
        double from, to; // along the axis
        double newOffset, newRatio;
    };
    // For "right drag" 20 of 200 pixels are 0.1, so 0.4 becomes 0.5 around the centre 0.5 and the
    // start goes to 0.25. For "start grip" the end stays at 0.7 while the start goes from 0.2 to
    // 0.1.
    const Case cases[] = {
        // The body, right button: around the centre, downwards on a vertical bar zooms in.
        {"right drag", 200, false, 0.3, 0.4, "mouse-press-r", 100, 120, 0.25, 0.5},
        {"right drag down", 200, true, 0.3, 0.4, "mouse-press-r", 100, 120, 0.35, 0.3},
        // The end grip (at 64 to 70) 10 towards the end; the start grip (at 20 to 26) 10 towards the start.
        {"end grip", 100, false, 0.2, 0.5, "mouse-press", 67, 77, 0.2, 0.6},
        {"start grip", 100, false, 0.2, 0.5, "mouse-press", 22, 12, 0.1, 0.6},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attributes options = {{"is-resizeable", "true"}};
        if (c.vertical) options.push_back({"is-vertical", "true"});
        CScrollerBar* bar = makeBar(("zoom" + std::to_string(n++)).c_str(), c.length, options);
        ASSERT_NE(bar, nullptr);
        showWindow(bar, c.offset, c.ratio);
        // Turns a position along the axis into (x, y). The other coordinate is 10, inside the
        // bar's 22.
        auto at = [&](double along) { return c.vertical ? std::pair{10.0, along} : std::pair{along, 10.0}; };
        const bool right = std::string(c.press) == "mouse-press-r";
        ASSERT_EQ(mouse(bar, c.press, at(c.from).first, at(c.from).second), "");
        ASSERT_EQ(mouse(bar, "mouse-move", at(c.to).first, at(c.to).second, {{"button", right ? 'R' : 'L'}}),
                  "");
        EXPECT_NEAR(bar->offset, c.newOffset, 1e-7);
        EXPECT_NEAR(bar->ratio, c.newRatio, 1e-7);
        // Zooming hides the pointer also for a thumb of true length, because the thumb's edges do
        // not have to stay under it.
        EXPECT_TRUE(bar->isCursorHidden);
        ASSERT_EQ(mouse(bar, right ? "mouse-release-r" : "mouse-release", at(c.to).first, at(c.to).second),
                  "");
        EXPECT_EQ(bar->dragPart, -1);
        EXPECT_TRUE(sharedData->hidInfo().isCursorShown);
    }

    // The wheel: a plain bar scrolls towards the start, a resizeable one zooms out; not while dragging.
    CScrollerBar* plain = makeBar("plain", 300, {}, 10, 400);
    CScrollerBar* zoom = makeBar("wheel", 300, {{"is-resizeable", "true"}}, 10, 440);
    ASSERT_TRUE(plain && zoom);
    showWindow(plain, 0.5, 0.2);
    showWindow(zoom, 0.4, 0.2);
    EXPECT_EQ(mouse(plain, "mouse-wheel", 10, 10, {{"delta", 1}}), "");
    // One notch takes 0.1 off the offset here.
    EXPECT_NEAR(plain->offset, 0.4, 1e-7);
    EXPECT_EQ(mouse(zoom, "mouse-wheel", 10, 10, {{"delta", 1}}), "");
    EXPECT_NEAR(zoom->ratio, 0.3, 1e-7);
    // The ratio grew by 0.1 around the centre 0.5, so the start moved by half of that.
    EXPECT_NEAR(zoom->offset, 0.35, 1e-7);
    // At offset 0.4 the thumb covers 120 to 180, so this press holds the body and the wheel must
    // be ignored until the release.
    ASSERT_EQ(mouse(plain, "mouse-press", 140, 10), "");
    ASSERT_EQ(plain->dragPart, 0);
    EXPECT_EQ(mouse(plain, "mouse-wheel", 140, 10, {{"delta", 1}}), "");
    EXPECT_NEAR(plain->offset, 0.4, 1e-7);
    ASSERT_EQ(mouse(plain, "mouse-release", 140, 10), "");
}

// In a popup the button may go down on the control that opened it and reach the bar still held.
// The bar then starts the drag from a move alone, and gives it up when the pointer leaves, since
// it did not receive the press.
TEST_F(ScrollerBarTest, InAPopupALeftButtonPressedElsewhereDragsFromTheThumbUntilItLeaves) {
    CScrollerBar* bar = makeBar("bar", 300);
    ASSERT_NE(bar, nullptr);
    showWindow(bar, 0.5, 0.4); // the thumb: 150 to 270
    system.clearCursorLog();
    // Not in a popup: nothing is adopted.
    ASSERT_EQ(mouse(bar, "mouse-move", 200, 10, {{"button", 'L'}}), "");
    // In an ordinary window a held button belongs to whatever was pressed, so the bar leaves the
    // move alone.
    EXPECT_EQ(bar->dragPart, -1);

    ASSERT_EQ(takeMessage(root->setAttribute(CString("is-popup-window"), CString("true"), true)), "");
    ASSERT_EQ(mouse(bar, "mouse-move", 200, 10, {{"button", 'L'}}), "");
    EXPECT_TRUE(bar->isAdoptedDrag);
    // No press was sent: this move alone took the body, at 200 within 150 to 270.
    EXPECT_EQ(bar->dragPart, 0);
    ASSERT_EQ(mouse(bar, "mouse-move", 170, 10, {{"button", 'L'}}), "");
    EXPECT_NEAR(bar->offset, 0.4, 1e-7);
    EXPECT_TRUE(cursorLog().empty()) << "an adopted drag never hides the pointer";
    ASSERT_EQ(run(bar, "mouse-exit"), "");
    EXPECT_FALSE(bar->isAdoptedDrag);
    EXPECT_EQ(bar->dragPart, -1);
    // The button is no longer held and the drag has ended, so the move changes nothing.
    ASSERT_EQ(mouse(bar, "mouse-move", 140, 10), "");
    EXPECT_NEAR(bar->offset, 0.4, 1e-7);

    // A press on the bar itself is not adopted: it drags on outside the bar.
    ASSERT_EQ(mouse(bar, "mouse-press", 160, 10), "");
    ASSERT_EQ(mouse(bar, "mouse-move", 190, 10, {{"button", 'L'}}), "");
    EXPECT_FALSE(bar->isAdoptedDrag);
    ASSERT_EQ(run(bar, "mouse-exit"), "");
    // The bar received this press itself, so the exit does not end the drag; the release does.
    EXPECT_EQ(bar->dragPart, 0);
    ASSERT_EQ(mouse(bar, "mouse-release", 190, 10), "");
}

// The buttons are wired to the bar in the description, so the test presses the button and watches
// bar and list.
TEST_F(ScrollerBarTest, TheArrowButtonsStepAtOnceThenAfterFourTicksUntilTheyAreLetGo) {
    auto* bar = find<CScrollerBar>(ui, "window.list.scroller-v.bar");
    auto* next = find(ui, "window.list.scroller-v.button-next");
    auto* list = find(ui, "window.list");
    ASSERT_TRUE(bar && next && list);
    ASSERT_GT(bar->length(), 0.1);
    ASSERT_EQ(takeMessage(list->setAttrReal(CString("ratio-y"), 0.2, true)), "");
    // The ratio was set on the list, so the bar has to be told before the step is measured.
    ASSERT_EQ(run(bar, "update-scroller"), "");
    ASSERT_NEAR(bar->ratio, 0.2, 1e-7);

    ASSERT_EQ(run(next, "mouse-press"), "");
    // The first step of 0.1 happens on the press itself, before any timer tick.
    EXPECT_NEAR(bar->offset, 0.1, 1e-7);
    EXPECT_NEAR(list->viewArea->value(CViewArea::varOffsetY), 0.1, 1e-7);
    for (int i = 0; i < 4; ++i) tick(bar);
    EXPECT_NEAR(bar->offset, 0.1, 1e-7);
    tick(bar);
    tick(bar);
    // The fifth and the sixth tick each add 0.1; the four before them were the pause.
    EXPECT_NEAR(bar->offset, 0.3, 1e-7);
    ASSERT_EQ(run(next, "mouse-release"), "");
    tick(bar);
    EXPECT_NEAR(bar->offset, 0.3, 1e-7);
    // The next press steps at once again; a cancel ends it as well.
    ASSERT_EQ(run(next, "mouse-press"), "");
    EXPECT_NEAR(bar->offset, 0.4, 1e-7);
    ASSERT_EQ(run(next, "mouse-cancel"), "");
    // Six ticks would outlast the pause, so a cancel that failed to stop the timer would move the
    // bar.
    for (int i = 0; i < 6; ++i) tick(bar);
    EXPECT_NEAR(bar->offset, 0.4, 1e-7);
}

// ---- The generated skin -------------------------------------------------------------------------

TEST_F(ScrollerBarTest, TheSkinsBarRangesHoldFiveImagesAndDrawABarForLookingAt) {
    auto* object = dynamic_cast<CImageSetObject*>(shared->findObject(CString("is.scroller")));
    ASSERT_TRUE(object && object->imageSet());
    for (const char* name : {"HBar", "VBar"}) {
        SCOPED_TRACE(name);
        const CImageSetRange* range = object->imageSet()->findRange(CString(name));
        ASSERT_NE(range, nullptr);
        // Both ends belong to the range, hence the + 1. Five images are the body, two caps and two
        // grips the bar expects.
        EXPECT_EQ(range->last - range->first + 1, 5);
        for (int32_t i = 0; i < 5; ++i) {
            const CImage* image = object->imageSet()->image(range->first + i);
            // An image without layers would draw nothing and go unnoticed in the range count.
            ASSERT_TRUE(image && !image->layers().isEmpty()) << i;
        }
    }

    // Horizontal and vertical bars with the thumb plain, hovered and resizeable with hovered grips.
    const int32_t width = 360, height = 240;
    TPainter* window = addSkinWindow(ui, "skin-window", width, height);
    ASSERT_NE(window, nullptr);
    struct Look {
        const char* name;
        bool vertical, resizeable;
        int32_t hover;
        double x, y;
    };
    // The horizontal bars stand 30 apart and the vertical ones likewise, wider than their 22, so
    // they do not overlap. Hover 1 lights the end grip and 2 the start grip.
    const Look looks[] = {{"h-plain", false, false, -1, 10, 10}, {"h-hover", false, false, 0, 10, 40},
                          {"h-grips", false, true, 1, 10, 70},   {"h-grips-start", false, true, 2, 10, 100},
                          {"v-plain", true, false, -1, 250, 10}, {"v-hover", true, false, 0, 280, 10},
                          {"v-grips", true, true, 1, 310, 10}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        const double w = look.vertical ? 22 : 220;
        const double h = look.vertical ? 220 : 22;
        auto* box = addView<CPicture>(window, look.name,
                                      {{"scrolled-view", "^"},
                                       {"image-set", "shared::is.scroller"},
                                       {"image-set-range", look.vertical ? "VBase" : "HBase"},
                                       {look.vertical ? "is-tiling-y" : "is-tiling-x", "true"},
                                       {"color", "ScrollerBar"}},
                                      "ui:picture");
        ASSERT_NE(box, nullptr);
        place(box, look.x, look.y, w, h);
        auto* bar = addView<CScrollerBar>(box, "bar",
                                          {{"is-vertical", look.vertical ? "true" : "false"},
                                           {"is-resizeable", look.resizeable ? "true" : "false"},
                                           {"timer-tag", "core:timer"},
                                           {"image-set", "shared::is.scroller"},
                                           {"image-set-range", look.vertical ? "VBar" : "HBar"},
                                           {"color", "ScrollerBar"}},
                                          "ui:scroller-bar");
        ASSERT_NE(bar, nullptr);
        place(bar, 0, 0, w, h);
        layOut(window);
        // The thumb is set after the layout, once the bar has its real size, and written directly
        // since the scrolled view here is the window itself and has no such window to show.
        bar->thumbOffset = 0.3;
        bar->thumbRatio = 0.4;
        bar->hoverPart = look.hover;
        bar->layoutThumb();
    }
    layOut(window);
    const WindowHandle shown = drawSectors(window, width, height);
    const CHeadlessWindowSystem::Frame* frame = system.frame(shown);
    ASSERT_NE(frame, nullptr);
    // Relations only: the thumb is thicker than the track beside it.
    auto drawnRows = [frame](int32_t x) {
        int rows = 0;
        for (int32_t y = 10; y < 32; ++y) rows += (frame->pixel(x, y) & 0xFFFFFF) != 0;
        return rows;
    };
    // The thumb covers 66 to 154 of the bar, so 110 is on it and 20 on the bare track. Comparing
    // the two keeps the test independent of the skin's colours.
    EXPECT_GT(drawnRows(10 + 110), drawnRows(10 + 20));
    const std::filesystem::path folder = drawtest::snapshotFolder();
    // The check covers that the picture could be written; its content is meant for the eye.
    EXPECT_TRUE(system.capturePng(shown, (folder / "scroller-bar.png").string()));
}

} // namespace tml::scrollerbartest
