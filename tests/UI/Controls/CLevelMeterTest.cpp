// The lamp level meter: lamp size and grid, strips, the lamp image, zone colours from a fixture
// palette whose gradient entry k carries k in its red plane, bars, peaks and live-channel
// substitution from values sent through the listeners, the density accumulators, the threshold drag
// through the threshold knob, a render pass of each orientation, and snapshots with the generated
// skin for looking at.
#include "UI/Knob/KnobTestSupport.h"

#include "Audio/CAudioVizDataMeter.h"
#include "Core/CTimerClass.h"
#include "Core/FileTestSupport.h"
#include "Other/DrawingTestSupport.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CRuler.h"
#include "UI/CValueList.h"
#include "UI/CViewColorSlots.h"
#include "UI/CVizExchange.h"
#include "UI/Controls/CLevelMeter.h"
#include "UI/CursorTestSupport.h"
#include "UI/DrawViewTestSupport.h"
#include "UI/RenderClock.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace tml::levelmetertest {

using namespace tml::knobtest;
using tml::filetest::takeEntries;

// Marks the fixture palette's gradient colours (their blue plane).
constexpr uint8_t kGradientMark = 200;

// The gradient entry a colour of the fixture palette stands for; -1 for any other colour.
int entryOf(const CColor* colour) {
    // Solid colours and a missing colour give -1, so a lamp painted from outside the gradient
    // can't pass for entry 0.
    if (!colour || !colour->ramp() || colour->blue(0) != kGradientMark) return -1;
    // makePalette fills the whole red plane with the entry number, so any ramp position would give
    // it; 255 is as good as another.
    return colour->red(255);
}

// A linear value of so many decibels.
double linear(double decibels) {
    // Amplitude decibels: 0 dB is 1.0, -20 dB is 0.1 and -120 dB is 1e-6.
    return std::pow(10.0, decibels / 20.0);
}

// Sets up the meters of the test description under a renderer with a known screen origin, a
// palette that can be read back from pixels, and one quiet channel for each placed meter. Tests
// push values with send, call layOutMeters when the size or channel count has changed, then
// isPaintable(1), after which they read the meter's drawItems or render it.
class LevelMeterTest : public KnobTestBase {
protected:
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), cursortest::cursorTestRows()};
    }
    // The timer class and the render clock are ready before the base fixture starts, and TearDown
    // releases them after the base has shut down.
    void SetUp() override {
        ASSERT_EQ(takeMessage(CTimerClass::init(CString("Test Orlan "))), "");
        setRenderClockForTesting(0.0);
        KnobTestBase::SetUp();
        // A fatal failure in the base's SetUp only leaves that function, so without this check the
        // code below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/LevelMeter.xml"), false)), "");
        loop.pump();
        exchange = find<CVizExchange>("viz-exchange");
        meters = find<CView>("meters");
        renderer = addRenderer();
        input = meter("input");
        gainReduction = meter("gain-reduction");
        output = meter("output");
        ASSERT_TRUE(exchange && meters && renderer && input && gainReduction && output);
        makePalette();
        // The slots hold the address of the fixture's own palette, so it has to be filled before
        // and must live as long as the views use it.
        meters->colorSlots->palette = &palette;
        meters->colorSlots->isDirty = true;
        // The origin is added to view positions wherever the screen pointer is checked: the
        // threshold meter, placed at x 300, expects its pointer at x 400.
        renderer->originX = 100;
        renderer->originY = 50;
        renderer->open(0x42);
        // Every meter shows one channel until a test sends more.
        const struct {
            const char* name;
            const char* stream;
            double x, y;
        } placed[] = {{"input", "lm.in", 10, 20},     {"gain-reduction", "lm.gr", 40, 20},
                      {"output", "lm.out", 70, 20},   {"horizontal", "lm.h", 150, 20},
                      {"minimal", "lm.min", 150, 60}, {"threshold", "lm.th", 300, 40}};
        // The positions keep the meters apart and give the pixel and pointer tests fixed numbers:
        // input starts at (10, 20), threshold at (300, 40), and horizontal at x 150, which falls
        // in the second 128-pixel column.
        for (const auto& p : placed) {
            // 1e-6 is -120 dB, far below the input scale's start at -54 dB, so its bar begins
            // dark, yet the channel exists and gives the meter a strip.
            send(p.stream, 0, 1e-6, 1e-6);
            CLevelMeter* m = meter(p.name);
            ASSERT_NE(m, nullptr);
            m->viewArea->setOuterBorderLeft(p.x);
            m->viewArea->setOuterBorderTop(p.y);
        }
        layOutMeters();
        // The first render pass takes the new channel counts.
        for (const auto& p : placed) meter(p.name)->isPaintable(1);
    }
    // Undoes SetUp in reverse: the renderer closes while its views still exist, and the timer
    // class goes last.
    void TearDown() override {
        renderer->close();
        KnobTestBase::TearDown();
        CTimerClass::release();
        setRenderClockForTesting(0.0);
        // This flag and the render clock are shared by the whole process. The threshold drag
        // leaves the flag set, and a later test would otherwise inherit it.
        CWindowRenderer::skipNextMouseMove = false;
    }

    // Gradient entry k: red k, green the ramp position, blue the mark; the named colours solid.
    void makePalette() {
        // The 64 entries must match the count passed to setGroup below, and the factor 63 in the
        // zone tests is the last index.
        for (int k = 0; k < 64; ++k) {
            // Three planes of 256 bytes, red first, then green and blue at their plane offsets.
            uint8_t planes[768];
            for (int p = 0; p < 256; ++p) {
                planes[p] = uint8_t(k);
                // With the ramp position in green, a rendered pixel tells two things apart: red
                // says which gradient entry the lamp took, green which shade of the lamp image was
                // drawn there.
                planes[CColor::kGreenPlane + p] = uint8_t(p);
                planes[CColor::kBluePlane + p] = kGradientMark;
            }
            CColor colour;
            colour.assignRamp(planes);
            palette.setColor(CString(("LevelMeterZoneGradient|" + std::to_string(k)).c_str()), colour);
        }
        palette.setGroup(CString("LevelMeterZoneGradient"), 64);
        // None of the solid colours below has the blue mark 200. The two peak colours share red
        // 250 but differ in green and blue, so a test can tell which one was used.
        const auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
            CColor colour;
            colour.assignSolid(r, g, b);
            return colour;
        };
        palette.setColor(CString("LevelMeterPeak"), solid(250, 1, 1));
        palette.setColor(CString("LevelMeterPeakRed"), solid(250, 2, 2));
        palette.setColor(CString("LevelMeterThreshold"), solid(250, 3, 3));
        palette.setColor(CString("Disabled"), solid(9, 9, 9));
    }

    // The meters' window: a renderer that reports the screen origin the test sets.
    cursortest::TOriginRenderer* addRenderer() {
        // The checks here are EXPECT because ASSERT needs a function that returns void. A failed
        // creation returns null, which the ASSERT_TRUE in SetUp then catches.
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(meters->addChild(object, CString("test:origin-renderer"),
                                               CString("window-renderer"), false)),
                  "");
        if (!object) return nullptr;
        EXPECT_EQ(takeMessage(object->init()), "");
        EXPECT_EQ(takeMessage(object->postInit()), "");
        // The timer is attached and fully initialised before the renderer's own initChilds runs at
        // the end.
        CObject* timer = nullptr;
        EXPECT_EQ(takeMessage(object->addChild(timer, CString("core:timer"), CString("render-timer"), false)),
                  "");
        if (timer) {
            EXPECT_EQ(takeMessage(timer->setAttribute(CString("fps"), CString("30"), false)), "");
            EXPECT_EQ(takeMessage(timer->init()), "");
            EXPECT_EQ(takeMessage(timer->postInit()), "");
            EXPECT_EQ(takeMessage(timer->initChilds()), "");
        }
        EXPECT_EQ(takeMessage(object->initChilds()), "");
        // Gives null when the tag produced another type, so a wrong class row shows up in SetUp
        // and not as a bad cast.
        return dynamic_cast<cursortest::TOriginRenderer*>(object);
    }

    // Looks the meter up below the "meters" view; the result may be null, so a caller with a new
    // name should check it.
    CLevelMeter* meter(const char* name) {
        return find<CLevelMeter>((std::string("meters.") + name).c_str());
    }
    CRuler* ruler(const char* name) { return find<CRuler>((std::string("meters.") + name).c_str()); }

    void layOutMeters() {
        // A failure here ends only this helper. The calling test carries on, with the failure
        // recorded.
        ASSERT_EQ(takeMessage(meters->refreshLayout()), "");
        // The list is handed over together with its ownership, so it has to be deleted; dropping
        // it also empties the store of areas gathered by earlier layouts.
        delete meters->viewArea->store()->takeRedrawList();
    }
    // One meter item of a stream: a linear value and peak on a channel.
    void send(const char* vizName, int32_t channel, double value, double peak = 0.0) {
        // The time is the same for each item, so tests that depend on elapsed time pass their own
        // times to the density methods or to onChannelValue.
        CAudioVizDataMeter item;
        item.channel = channel;
        item.value = value;
        item.peak = peak;
        item.time = 1.0;
        exchange->dispatchVizItem(CString(vizName), item);
    }
    // A value in decibels at lamp units u of a normal meter on a scale of min to max over a span
    // of span pixels with lamps of p pixels.
    static double atUnits(double u, double min, double max, double span, double p) {
        // Inverts the meter's mapping units = (value - min) / (max - min) * span / p - 0.4. The
        // scale's start is therefore at -0.4 units. For units 10 on -54 to 0 dB, a span of 99 and
        // 4-pixel lamps, 10.4 * 4 / 99 is 0.420, which gives about -31.3 dB.
        return min + (max - min) * ((u + 0.4) * p / span);
    }

    // The opacity of the column draw that covers lamp k of a strip (a normal vertical meter), -1
    // when none does.
    static double lampOpacity(CLevelMeter* m, int32_t strip, int32_t k) {
        // A strip's draws are recognised by their x, which the meter itself computes, so the
        // helper needs no knowledge of strip widths.
        int32_t x = 0;
        int32_t y = 0;
        m->getLampPosition(strip, CLevelMeter::kStripOrigin, true, x, y);
        // Lamps are 4 pixels high and counted from the bottom: in a view 100 high the centre of
        // lamp 0 is at 98 and that of lamp 10 at 58. The result holds for that lamp size only. One
        // item may cover many lamps, hence the search by centre.
        const double centre = m->viewArea->totalRect().height - 4.0 * k - 2.0;
        for (const CLevelMeterDrawItem* item : m->drawItems)
            if (item->inMeterCell && item->layer && item->imageX == x && item->y <= centre &&
                centre < item->y + item->height)
                return item->opacity;
        return -1.0;
    }
    // Peak lamps are the draw items outside the meter cell. The pointers belong to the meter and
    // are good only until it builds its draw items again, so tests fetch them anew after each
    // isPaintable.
    static std::vector<const CLevelMeterDrawItem*> peaks(CLevelMeter* m) {
        std::vector<const CLevelMeterDrawItem*> out;
        for (const CLevelMeterDrawItem* item : m->drawItems)
            if (!item->inMeterCell) out.push_back(item);
        return out;
    }
    // Runs the event with its fields as arguments and pumps the loop, so that whatever the event
    // queued has taken effect before the caller looks. An empty result means no error.
    std::string runOn(CView* view, const char* name, const Event& event) {
        CAttrMap arguments;
        fill(arguments, event);
        std::string error = takeMessage(view->runEvent(CString(name), arguments));
        loop.pump();
        return error;
    }

    CPalette palette;
    CVizExchange* exchange = nullptr;
    CView* meters = nullptr;
    cursortest::TOriginRenderer* renderer = nullptr;
    CLevelMeter* input = nullptr;
    CLevelMeter* gainReduction = nullptr;
    CLevelMeter* output = nullptr;
};

TEST_F(LevelMeterTest, LampSizeFollowsTheInterfaceScaleAndTheFlatStyle) {
    struct Case {
        const char* lampSize;
        double scale;
        bool flat;
        std::string error;
        int32_t pixels;
    };
    // Lamp size times scale, in whole pixels: 4 at 1.25 gives 5. A size of 0.3 comes to no whole
    // pixel, which is an error for lamps, while the flat style goes up to 1 pixel. An empty size
    // is refused as well.
    const Case cases[] = {
        {"4", 1.25, false, "", 5},
        {"0.3", 1.0, false, "Invalid lamp height.", 0},
        {"0.3", 1.0, true, "", 1},
        {"", 1.0, false, "Invalid lamp height.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lampSize) + (c.flat ? " flat" : ""));
        drawtest::ScaleGuard guard(c.scale);
        ASSERT_EQ(takeMessage(input->setAttribute(CString("lamp-size"), CString(c.lampSize), true)), "");
        input->isFlat = c.flat;
        // Cleared first, so that the 0 expected from the failing cases shows that no height was
        // written, and the good cases can't pass on a height left from the case before.
        input->lampImageHeight = 0;
        EXPECT_EQ(takeMessage(input->updateLamps()), c.error);
        EXPECT_EQ(input->lampImageHeight, c.pixels);
        if (c.error.empty()) {
            // The view stays 100 pixels high at either scale, so 5-pixel lamps give 20 and the
            // flat 1-pixel ones 100.
            EXPECT_EQ(input->lampCount, int32_t(std::ceil(100.0 / c.pixels)));
        }
    }
}

TEST_F(LevelMeterTest, TheLampGridAndTheRulerSpanFollowTheHeight) {
    struct Case {
        double height;
        bool zeroBase;
        int32_t lamps;
        double start;
        double end;
        int32_t offset;
    };
    // With 4-pixel lamps the count is rounded up, so 101 pixels need 26 lamps. One or two pixels
    // left over are kept off the scale as the offset: 101 spans 1 to 100 and 102 spans 2 to 101,
    // both 99 long like 100. Three left over count as a lamp, so 103 has offset 0 and spans 0 to
    // 102.
    const Case cases[] = {
        {100, false, 25, 0, 99, 0},  {101, false, 26, 1, 100, 1}, {102, false, 26, 2, 101, 2},
        {103, false, 26, 0, 102, 0}, {100, true, 25, 0, 99, 0},
    };
    CRuler* scale = ruler("input-scale");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + (c.zeroBase ? " zero-based" : ""));
        input->zeroBase = c.zeroBase;
        input->viewArea->setHeight(c.height);
        layOutMeters();
        EXPECT_EQ(input->lampCount, c.lamps);
        EXPECT_EQ(scale->scale.start, c.start);
        EXPECT_EQ(scale->scale.end, c.end);
        EXPECT_TRUE(scale->isSpanFixed);
        EXPECT_EQ(input->lampOffset, c.offset);
    }
}

TEST_F(LevelMeterTest, StripsShareTheCrossLength) {
    // A value on channel 1 makes the meter a two-channel one; the test can ask for the strips
    // straight away without a layout pass.
    send("lm.in", 1, 0.5);
    // 21 pixels over two strips are 10 each with one to spare, which goes to the first strip.
    // Below, 31 over three strips leave one again, and there the middle strip takes it.
    EXPECT_EQ(input->layoutStrips(21, false), 10);
    EXPECT_EQ(std::vector<int32_t>(input->stripWiderFlags.begin(), input->stripWiderFlags.end()),
              (std::vector<int32_t>{1, 0}));
    send("lm.in", 2, 0.5);
    EXPECT_EQ(input->layoutStrips(31, false), 10);
    EXPECT_EQ(std::vector<int32_t>(input->stripWiderFlags.begin(), input->stripWiderFlags.end()),
              (std::vector<int32_t>{0, 1, 0}));

    // A minimal meter shows one strip for any number of channels and hides its channel ruler.
    CLevelMeter* minimal = meter("minimal");
    send("lm.min", 1, 0.5);
    layOutMeters();
    EXPECT_EQ(minimal->stripWiderFlags.count(), 1);
    EXPECT_EQ(minimal->lampImageWidth, 30);
    CRuler* channels = ruler("minimal-channels");
    EXPECT_EQ(utf8(channels->getAttrString(CString("is-hidden"))), "true");
    EXPECT_EQ(utf8(channels->getAttrString(CString("titles"))), "");
}

// The channel ruler's labels are one strip wide at every interface scale: the meter's strip pitch
// (in pixels) is scaled once, not again by the ruler.
TEST_F(LevelMeterTest, TheChannelRulersLabelsAreOneStripWideAtEveryScale) {
    CLevelMeter* m = meter("minimal");
    CRuler* channels = ruler("minimal-channels");
    auto* names = find<CValueList>("meters.threshold.level-meter-listener.group-per-channel-values");
    ASSERT_TRUE(m && channels && names);
    // Turned off so that this meter shows a strip for each of its two channels and its channel
    // ruler has labels to size.
    m->isMinimal = false;
    send("lm.min", 1, 0.5);
    // The names are borrowed from the threshold meter's listener. The pointer is taken back at the
    // end of the test, before teardown destroys the views.
    m->listeners[0]->channelList = names;
    std::map<double, double> sizes;
    for (double scale : {0.8, 1.0, 1.25}) {
        SCOPED_TRACE(scale);
        drawtest::ScaleGuard guard(scale);
        // The widths are 32, 40 and 50 pixels, so two strips give labels of 16, 20 and 25. Were
        // the pitch scaled a second time by the ruler, scale 1.25 would show 31.25.
        m->viewArea->setWidth(std::round(40 * scale));
        layOutMeters();
        ASSERT_EQ(takeMessage(m->updateChannelRulers()), "");
        ASSERT_EQ(m->stripCount(), 2);
        EXPECT_EQ(channels->scale.labelSize, std::round(40 * scale) / 2);
        sizes[scale] = channels->scale.labelSize;
    }
    // Comparing the sizes with each other catches an error that the width-based check inside the
    // loop would share. The map lookups work because the keys are the very literals of the loop.
    EXPECT_EQ(sizes[1.25], sizes[1.0] * 1.25);
    EXPECT_EQ(sizes[0.8], sizes[1.0] * 0.8);
    m->listeners[0]->channelList = nullptr;
}

TEST_F(LevelMeterTest, TheLampImageHasItsRimAndABodyGradient) {
    // The second channel narrows the strips to the 10-pixel lamp width checked below; isPaintable
    // then takes the new channel count and with it the new lamp image.
    send("lm.in", 1, 0.5);
    send("lm.gr", 1, 0.5);
    for (CLevelMeter* m : {input, gainReduction}) EXPECT_TRUE(m->isPaintable(1));
    // Drawn in a colour whose ramp entry p is red p, each pixel shows its ramp position.
    uint8_t planes[768] = {};
    // Only the red plane is filled; green and blue stay zero, since the test reads back red alone.
    for (int p = 0; p < 256; ++p) planes[p] = uint8_t(p);
    CColor positions;
    positions.assignRamp(planes);
    const auto rows = [&](CLevelMeter* m) {
        CLinearBitmap bitmap;
        EXPECT_EQ(takeMessage(bitmap.resize(10, 4)), "");
        drawviewtest::clear(bitmap);
        bitmap.drawImageLayer(*m->lampImages[0], 0, 0, CIntRect{0, 0, 10, 4}, positions, 1.0, false);
        std::vector<std::vector<int>> out;
        for (int y = 0; y < 4; ++y) {
            std::vector<int> row;
            // Index 2 of a pixel is its red byte, which here equals the ramp position of the lamp
            // image at that point.
            for (int x = 0; x < 10; ++x) row.push_back(bitmap.pixelAt(x, y)[2]);
            out.push_back(row);
        }
        return out;
    };
    using Rows = std::vector<std::vector<int>>;
    // A lamp row across the strip: one rim pixel at ramp position 160 on each side and eight body
    // pixels between them.
    const auto row = [](int body) {
        return std::vector<int>{160, body, body, body, body, body, body, body, body, 160};
    };
    const std::vector<int> rim(10, 160);
    EXPECT_EQ(input->lampImageWidth, 10);
    EXPECT_EQ(input->lampImageHeight, 4);
    // The body darkens from 255 over 224 to 192 going down, and the closing rim row separates the
    // lamp from the one below.
    EXPECT_EQ(rows(input), (Rows{row(255), row(224), row(192), rim}));
    // Inverted and not zero-based: the rim comes first.
    EXPECT_EQ(rows(gainReduction), (Rows{rim, row(255), row(224), row(192)}));
}

TEST_F(LevelMeterTest, LampsTakeTheirZoneColours) {
    ASSERT_EQ(input->lampCount, 25);
    ASSERT_EQ(input->lampColors.count(), 25);
    // Both boundaries at or above the top: every lamp in the lower half, c^2 / 2 of the gradient.
    for (int i = 0; i < 25; ++i) {
        // A lamp's position c runs from 0 at the first lamp to 1 at the last. With the yellow
        // boundary held at the top, the entry is c * c / 2 of 63: lamp 12 has c 0.5, so 7.875
        // becomes entry 8.
        const double c = i / 24.0;
        EXPECT_EQ(entryOf(input->lampColors[i]), int(std::lround(c * c * 0.5 * 63))) << i;
    }
    // The top lamp reaches exactly half: 31.5 is rounded up to 32.
    EXPECT_EQ(entryOf(input->lampColors[24]), 32);

    EXPECT_NEAR(gainReduction->yellowPosition, 0.625, 1e-12);
    EXPECT_NEAR(gainReduction->redPosition, 0.8333333333, 1e-9);
    // Both halves of the gradient follow a square. Lamp 12 is at 0.5, which is 0.8 of the way to
    // yellow at 0.625: 0.64 / 2 * 63 = 20.16, entry 20. Lamp 18 is at 0.75, 0.6 of the way from
    // yellow to red: (0.5 + 0.36 / 2) * 63 = 42.84, entry 43. Lamp 21 at 0.875 is beyond red and
    // takes the last entry.
    const std::map<int, int> grEntries = {{0, 0}, {12, 20}, {18, 43}, {21, 63}, {24, 63}};
    for (const auto& [lamp, entry] : grEntries)
        EXPECT_EQ(entryOf(gainReduction->lampColors[lamp]), entry) << lamp;

    // A red zone below the yellow one: every lamp below it takes the gradient's end, and the
    // change shows at once.
    const auto columnBytes = [&] {
        const CImageLayer* column = input->columnImages[0];
        return std::vector<uint8_t>(column->encodedData(), column->encodedData() + column->encodedSize());
    };
    const std::vector<uint8_t> before = columnBytes();
    // Cleared so that the flag found set below can only come from the zone change.
    input->isWholeViewDirty = false;
    CUIParam* zoneRed = uiParam("meters.input.ui-param-zone-red");
    ASSERT_EQ(takeMessage(zoneRed->setAttribute(CString("shared-attribute-value"), CString("-27"), true)),
              "");
    // The parameter's change reaches the meter through the loop, so the field is checked only
    // after pumping.
    loop.pump();
    EXPECT_EQ(input->zoneRed, -27.0);
    EXPECT_EQ(entryOf(input->lampColors[0]), 63);
    EXPECT_TRUE(input->isWholeViewDirty);
    EXPECT_NE(columnBytes(), before);

    // The peak time changes the density decay only.
    std::vector<const CColor*> colours(input->lampColors.begin(), input->lampColors.end());
    CUIParam* peakTime = uiParam("meters.input.ui-param-peaktime");
    ASSERT_EQ(takeMessage(peakTime->setAttribute(CString("shared-attribute-value"), CString("2.5"), true)),
              "");
    loop.pump();
    EXPECT_EQ(input->peakHoldTime, 2.5);
    // The colours are compared by address: each lamp must still refer to the same palette entry.
    EXPECT_EQ(std::vector<const CColor*>(input->lampColors.begin(), input->lampColors.end()), colours);

    // One lamp: one colour at the gradient's start, the column images as they were.
    input->viewArea->setHeight(4);
    layOutMeters();
    EXPECT_EQ(input->lampCount, 1);
    ASSERT_EQ(input->lampColors.count(), 1);
    EXPECT_EQ(entryOf(input->lampColors[0]), 0);
    // The column image keeps the height of the former 100-pixel view, although the view is now 4
    // high.
    EXPECT_EQ(input->columnImages[0]->fullHeight(), 100);
}

TEST_F(LevelMeterTest, BarsLightTheLampsUpToTheValue) {
    struct Case {
        const char* name;
        double units;
        std::map<int, double> opacities;
    };
    // Lamp k is lit by units - k + 1, held between 0 and 1, and its opacity is 0.1 + 0.9 times
    // that. At units -0.4 lamp 0 gets 0.6 and so 0.64; at -0.9 it gets 0.1 and so 0.19; at -1.1
    // nothing remains but the 0.1 of an off lamp.
    const Case cases[] = {
        {"the scale's start lights lamp 0 at 0.6", -0.4, {{0, 0.64}, {1, 0.1}}},
        {"lamp units 10: lamps 0 to 10, lamp 11 off", 10.0, {{0, 1.0}, {10, 1.0}, {11, 0.1}, {24, 0.1}}},
        {"0.5 lamp below the start: lamp 0 at 0.5", -0.9, {{0, 0.1 + 0.9 * 0.1}, {1, 0.1}}},
        {"more than 0.6 lamp below: all off", -1.1, {{0, 0.1}, {1, 0.1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value goes in as a linear one and the meter turns it back into decibels, which is
        // why the opacities are compared with a small tolerance.
        send("lm.in", 0, linear(atUnits(c.units, -54, 0, 99, 4)));
        ASSERT_TRUE(input->isPaintable(1));
        for (const auto& [lamp, opacity] : c.opacities)
            EXPECT_NEAR(lampOpacity(input, 0, lamp), opacity, 1e-6) << lamp;
    }
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        // Written straight into the listener's reading, so that the meter's own handling of a
        // value that is no finite number is tested, whatever the dispatch does with such values.
        // An infinite level must leave the lamps off, not light the full bar.
        input->listeners[0]->channelFirstReadings[0].value = bad;
        ASSERT_TRUE(input->isPaintable(1));
        for (int lamp : {0, 12, 24})
            EXPECT_NEAR(lampOpacity(input, 0, lamp), 0.1, 1e-12) << bad << " " << lamp;
    }
}

// A zero-based gain-reduction meter (inverted, -9 to 3 dB, lamp 0 at the top) lights the lamps
// between the value and the 0 dB line of its ruler: nothing but the 0 dB lamp for no gain change,
// the lamps above the line for a gain above unity, those below it for a reduction.
TEST_F(LevelMeterTest, AZeroBasedInvertedMeterLightsFromTheZeroLine) {
    gainReduction->zeroBase = true;
    layOutMeters();
    CRuler* scale = ruler("gr-scale");
    ASSERT_NE(scale, nullptr);
    // The ruler's pixel of a value, from the meter's top edge.
    const auto pixelOf = [&](double decibels) {
        // The ruler is the reference: bar and scale have to agree on where a value is, so the
        // expected pixels are not computed by hand here.
        return scale->scale.valueToPosition(decibels, false, false);
    };
    for (double decibels : {0.0, 1.5, 3.0, -0.5, -4.5, -9.0}) {
        SCOPED_TRACE(decibels);
        send("lm.gr", 0, linear(decibels), linear(decibels));
        ASSERT_TRUE(gainReduction->isPaintable(1));
        const double zero = pixelOf(0.0);
        const double value = pixelOf(decibels);
        // The lit lamps (beyond half intensity) cover the span from the 0 dB line to the value,
        // give or take a lamp.
        double top = 1e9;
        // The bounds start crossed over, so the first lit item sets both; if none is lit they stay
        // crossed and the ASSERT_LT below reports it.
        double bottom = -1e9;
        for (const CLevelMeterDrawItem* item : gainReduction->drawItems) {
            // Half intensity is 0.1 + 0.9 * 0.5 = 0.55. Leaving out weaker lamps drops the unlit
            // background and the faint half of a partly lit end lamp.
            if (!item->inMeterCell || !item->layer || item->opacity < 0.55 || item->height <= 0.0) continue;
            top = std::min(top, item->y);
            bottom = std::max(bottom, item->y + item->height);
        }
        ASSERT_LT(top, bottom) << "nothing lit";
        // Four bounds hold each end of the lit span to within one 4-pixel lamp on both sides: the
        // first two catch a bar that is too long, the next two one that is too short.
        EXPECT_GE(top, std::min(zero, value) - 4.0);
        EXPECT_LE(bottom, std::max(zero, value) + 4.0);
        EXPECT_LE(top, std::min(zero, value) + 4.0);
        EXPECT_GE(bottom, std::max(zero, value) - 4.0);
        // The tolerances above would let through a span of two lamps around the line, so no gain
        // change gets this tighter check.
        if (decibels == 0.0) EXPECT_LE(bottom - top, 4.0) << "more than the 0 dB lamp";
    }
}

TEST_F(LevelMeterTest, PeakLampsStayInsideTheViewAndTurnRedInTheRedZone) {
    // A peak of 0 dB is the top of the input scale: 99 / 4 - 0.4 = 24.35 units, so the lamp's top
    // edge would be at 100 - 24.35 * 4 - 4 = -1.4.
    send("lm.in", 0, linear(-20), linear(0.0));
    ASSERT_TRUE(input->isPaintable(1));
    auto found = peaks(input);
    ASSERT_EQ(found.size(), 1u);
    // 24.35 lamp units lie 1.4 pixels above the view: clamped to its top edge.
    EXPECT_EQ(found[0]->imageY, 20);
    EXPECT_EQ(found[0]->imageX, 10);
    EXPECT_EQ(found[0]->colour, palette.findColor(CString("LevelMeterPeak"), 0.0));
    EXPECT_EQ(found[0]->layer, input->lampImages[0]);

    struct Case {
        double peak;
        const char* colour;
    };
    // In the output meter 0 dB already counts as red while -1 dB does not. The input meter above
    // shows the same 0 dB peak in the plain colour, because its red boundary lies at or above its
    // top.
    for (const Case& c :
         {Case{0.0, "LevelMeterPeakRed"}, Case{-1.0, "LevelMeterPeak"}, Case{3.0, "LevelMeterPeakRed"}}) {
        SCOPED_TRACE(c.peak);
        send("lm.out", 0, linear(-20), linear(c.peak));
        ASSERT_TRUE(output->isPaintable(1));
        found = peaks(output);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->colour, palette.findColor(CString(c.colour), 0.0));
    }
}

TEST_F(LevelMeterTest, AStripOfAChannelThatIsNotLiveShowsAnEarlierLiveOne) {
    // Ends the life of the channel that SetUp fed, so the meter has no live channel until the next
    // send.
    input->listeners[0]->onVizTimeout();
    send("lm.in", 2, linear(atUnits(5, -54, 0, 99, 4)));
    layOutMeters();
    ASSERT_TRUE(input->isPaintable(1));
    ASSERT_EQ(input->stripWiderFlags.count(), 3);
    // Channel 2 alone is enough to make three strips. Strips 0 and 1 stay dark: a strip borrows
    // from a lower channel only, and none of those is live.
    for (int strip : {0, 1}) EXPECT_NEAR(lampOpacity(input, strip, 0), 0.1, 1e-12) << strip;
    EXPECT_NEAR(lampOpacity(input, 2, 5), 1.0, 1e-6);

    // Once channel 0 is live, strip 1 shows its level, lit up to lamp 10, while strip 2 keeps its
    // own value and ends at lamp 5.
    send("lm.in", 0, linear(atUnits(10, -54, 0, 99, 4)));
    ASSERT_TRUE(input->isPaintable(1));
    EXPECT_NEAR(lampOpacity(input, 1, 10), 1.0, 1e-6);
    EXPECT_NEAR(lampOpacity(input, 1, 11), 0.1, 1e-6);
    EXPECT_NEAR(lampOpacity(input, 2, 6), 0.1, 1e-6);
}

TEST_F(LevelMeterTest, DensityAccumulatesTheTimeAValueStaysAtALamp) {
    struct Case {
        bool flat;
        double span;
        double pixels;
        double units;
        std::map<int, double> bins;
    };
    // Weight 10 x 0.5 s; units 10.25 share 0.75 and 0.25 between lamps 10 and 11.
    const Case cases[] = {
        {false, 99, 4, 10.25, {{10, 3.75}, {11, 1.25}}},
        {true, 99, 1, 41.25, {{42, 3.75}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flat ? "flat" : "lamps");
        ASSERT_EQ(
            takeMessage(input->setAttribute(CString("is-flat"), CString(c.flat ? "true" : "false"), true)),
            "");
        // Setting the mode throws away the bins and times of the case before, so each case starts
        // from empty accumulators.
        ASSERT_EQ(takeMessage(input->setAttribute(CString("is-density-mode"), CString("true"), true)), "");
        EXPECT_TRUE(input->densityBins.isEmpty());
        // The first time only sets the starting point; the second makes the 0.5 s that weigh the
        // value added next.
        input->recordDensityTime(0, 1.0);
        input->recordDensityTime(0, 1.5);
        input->addDensityValue(0, atUnits(c.units, -54, 0, c.span, c.pixels), true);
        ASSERT_EQ(input->densityBins.count(), 1);
        const CArray<double>& bins = *input->densityBins[0];
        ASSERT_EQ(bins.count(), input->lampCount);
        for (int k = 0; k < bins.count(); ++k) {
            const auto expected = c.bins.find(k);
            EXPECT_NEAR(bins[k], expected == c.bins.end() ? 0.0 : expected->second, 1e-9) << k;
        }
    }

    // Turning density mode on starts the display afresh.
    ASSERT_FALSE(input->densityBins.isEmpty());
    ASSERT_EQ(takeMessage(input->setAttribute(CString("is-density-mode"), CString("true"), true)), "");
    EXPECT_TRUE(input->densityBins.isEmpty());
    EXPECT_TRUE(input->densityTimes.isEmpty());

    // A hold time of 0, a value far off the scale and one that is no number keep every
    // accumulator finite.
    CUIParam* peakTime = uiParam("meters.input.ui-param-peaktime");
    // With no hold time there is nothing to spread the density decay over, the case in which a
    // division would produce infinities.
    ASSERT_EQ(takeMessage(peakTime->setAttribute(CString("shared-attribute-value"), CString("0"), true)), "");
    loop.pump();
    ASSERT_EQ(input->peakHoldTime, 0.0);
    double time = 2.0;
    // An ordinary value comes last, so anything non-finite left by the extreme ones would carry
    // over into the bins checked below.
    for (double value : {-20.0, 1e30, -1e30, std::nan(""), std::numeric_limits<double>::infinity(), -20.0}) {
        input->addDensityValue(0, value, true);
        input->recordDensityTime(0, time += 0.5);
    }
    // Channel 3 has had no time recorded and no value before, so its first value is also one that
    // is no number.
    input->addDensityValue(3, std::nan(""), true);
    for (const CArray<double>* bins : input->densityBins)
        for (double v : *bins) EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(input->isPaintable(1));
}

TEST_F(LevelMeterTest, MetersWithoutARangeOrRulerOrWithAStaleStripTablePaintNothing) {
    EXPECT_TRUE(input->isPaintable(1));
    // A strip table of an earlier layout.
    send("lm.in", 1, 0.5);
    // With the flag off the meter is told its layout still holds, although the strip table has one
    // strip and the stream now two channels. It has to refuse, since painting would go beyond the
    // table; with the flag on it lays the strips out again and can paint.
    input->isLayoutChanged = false;
    EXPECT_FALSE(input->isPaintable(1));
    input->isLayoutChanged = true;
    EXPECT_TRUE(input->isPaintable(1));
    // No range.
    ASSERT_EQ(takeMessage(input->setAttribute(CString("min-max"), CString("ui.none"), true)), "");
    EXPECT_FALSE(input->isPaintable(1));
    ASSERT_EQ(takeMessage(input->setAttribute(CString("min-max"), CString("ui.lm-in-range"), true)), "");
    // The range is back, and its limits are taken over by this direct call before the meter is
    // asked to paint.
    input->updateScaleFields();
    EXPECT_TRUE(input->isPaintable(1));
    // No value ruler: nothing is placed, and the threshold drag leaves the pointer alone.
    ASSERT_EQ(takeMessage(input->setAttribute(CString("ruler-scale"), CString("ui.meters.none"), true)), "");
    EXPECT_FALSE(input->isPaintable(1));
    EXPECT_TRUE(std::isnan(input->lampUnits(-20)));
    EXPECT_EQ(takeMessage(input->updateLamps()), "");
    // A threshold is put in place so that the missing ruler is the one reason left for not moving
    // the pointer.
    input->thresholds.findOrInsert(0)->value() = -20.0;
    system.clearCursorLog();
    input->placeCursorAtThreshold();
    EXPECT_TRUE(system.cursorLog().empty());
}

TEST_F(LevelMeterTest, TheThresholdMeterDragsTheThresholdKnob) {
    // The local variable hides the fixture's method of the same name, hence the explicit this.
    CLevelMeter* meter = this->meter("threshold");
    ASSERT_EQ(meter->thresholds.count(), 1);
    EXPECT_EQ(meter->thresholds.find(0)->value(), 10.0);
    const double top = meter->viewArea->totalRect().y;
    ASSERT_EQ(top, 40.0);

    // Meters without a target knob or without a threshold do nothing, the wheel included.
    for (const char* event : {"mouse-enter", "mouse-press", "mouse-wheel"}) {
        SCOPED_TRACE(event);
        restart();
        ASSERT_EQ(runOn(output, event, {5, 5, {}, 0, 1.0}), "");
        EXPECT_EQ(knob->gestureKind, CKnob::kNoGesture);
        EXPECT_NEAR(norm(knob), 0.1, 1e-9);
        EXPECT_EQ(stepsGained(), 0u);
        EXPECT_TRUE(system.cursorLog().empty());
    }

    struct Case {
        const char* name;
        bool inverse;
        double dy;
        bool doubleClick;
        double (*expect)(double before);
    };
    const Case cases[] = {
        {"drag up raises", false, -20, false, [](double before) { return before + 0.01; }},
        {"inverse: drag up lowers", true, -20, false, [](double before) { return before - 0.01; }},
        {"double click resets", false, 0, true, [](double) { return 0.1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNorm(knob, 0.3);
        meter->thresholdInverse = c.inverse;
        // Makes the meter take up the changed direction before the drag starts.
        meter->reconfigure();
        restart();
        std::vector<const char*> flags = {"is-button-l"};
        if (c.doubleClick) flags.push_back("is-double-click");
        ASSERT_EQ(runOn(meter, "mouse-press", {5, 60, flags, 1}), "");
        EXPECT_EQ(knob->gestureKind, c.doubleClick ? CKnob::kNoGesture : CKnob::kLinear);
        if (!c.doubleClick) {
            // The pointer state and the event's own y move by the same amount, as they would with
            // a real mouse: 20 pixels up takes y from 60 to 40.
            hid->currentPos.y += c.dy;
            hid->cursorPos = hid->currentPos;
            ASSERT_EQ(runOn(meter, "mouse-move", {5, 60 + c.dy, {"is-button-l"}, 1}), "");
        }
        ASSERT_EQ(runOn(meter, "mouse-release", {5, 60 + c.dy, {}, 1}), "");
        // For drags only the direction is checked, so the knob's sensitivity can change without
        // touching this test. A double click has an exact target, the default 0.1.
        const double value = norm(knob);
        if (c.doubleClick)
            EXPECT_NEAR(value, 0.1, 1e-9);
        else if (c.inverse)
            EXPECT_LT(value, 0.3);
        else
            EXPECT_GT(value, 0.3);
        // Press, move and release together count as one step.
        EXPECT_EQ(stepsGained(), 1u);
        // The threshold came back into the table; the pointer stands at it on the meter.
        ASSERT_NE(meter->thresholds.find(meter->thresholdChannel), nullptr);
        const double threshold = meter->thresholds.find(meter->thresholdChannel)->value();
        // The knob's 0 to 1 is 0 to 100 on the threshold; a tolerance just over a half allows for
        // a threshold in whole units. The sign is left out of the comparison.
        EXPECT_NEAR(std::fabs(threshold), value * 100.0, 0.51);
        // The meter's top, the place on its 99-pixel scale and the renderer's y origin added up.
        // After the double click the threshold is 10: 40 + 0.9 * 99 + 50 = 179.1.
        const double expectedY = top + (1.0 - threshold / 100.0) * 99.0 + 50.0;
        EXPECT_EQ(hid->cursorPos.x, 400.0);
        EXPECT_NEAR(hid->cursorPos.y, expectedY, 1e-9);
        ASSERT_FALSE(system.cursorLog().empty());
        if (!c.doubleClick) {
            EXPECT_EQ(system.cursorLog().front(), "hide");
        }
        // The system receives whole pixels, so 179.1 is logged as a warp to 179, while the stored
        // pointer position keeps its fraction.
        EXPECT_EQ(system.cursorLog().back(), "warp 400 " + std::to_string(std::lround(expectedY)));
        EXPECT_TRUE(CWindowRenderer::skipNextMouseMove);
    }
    meter->thresholdInverse = false;

    // The threshold switched off: nothing is forwarded, the wheel included.
    CUIParam* enabled = uiParam("meters.threshold.ui-param-threshold-enabled");
    ASSERT_EQ(takeMessage(enabled->setAttribute(CString("shared-attribute-value"), CString("0"), true)), "");
    loop.pump();
    // Switching the parameter off takes the entry out of the table, and the drag treats a missing
    // entry as having no threshold.
    EXPECT_EQ(meter->thresholds.count(), 0);
    setNorm(knob, 0.3);
    restart();
    ASSERT_EQ(runOn(meter, "mouse-wheel", {5, 60, {}, 0, 1.0}), "");
    ASSERT_EQ(runOn(meter, "mouse-press", {5, 60, {"is-button-l"}, 1}), "");
    EXPECT_EQ(knob->gestureKind, CKnob::kNoGesture);
    EXPECT_NEAR(norm(knob), 0.3, 1e-9);
    EXPECT_EQ(stepsGained(), 0u);

    // A target that does not resolve disables the drag.
    ASSERT_EQ(takeMessage(enabled->setAttribute(CString("shared-attribute-value"), CString("1"), true)), "");
    loop.pump();
    ASSERT_EQ(meter->thresholds.count(), 1);
    ASSERT_EQ(takeMessage(meter->setAttribute(CString("target-knob"), CString("ui.editor.nowhere"), true)),
              "");
    // The knob is looked up by the current attribute: a path that leads nowhere gives null, and
    // the next valid path finds the knob again.
    EXPECT_EQ(meter->findTargetKnob(), nullptr);
    ASSERT_EQ(takeMessage(meter->setAttribute(CString("target-knob"), CString("ui.editor.knob"), true)), "");
    EXPECT_EQ(meter->findTargetKnob(), knob);
}

// ---- Render passes -------------------------------------------------------------------------------

TEST_F(LevelMeterTest, ARenderPassDrawsTheLampsInTheirColours) {
    CLinearBitmapDC bitmap;
    // Renders one 128-pixel sector into a cleared bitmap. Its pixels count from the sector's
    // corner, so in column 1 a view x of 150 is read at 22. An ASSERT that fails in here leaves
    // the lambda only.
    const auto renderSector = [&](CLevelMeter* m, int32_t column) {
        ASSERT_EQ(takeMessage(bitmap.resize(128, 128)), "");
        drawviewtest::clear(bitmap);
        ASSERT_TRUE(m->isPaintable(1));
        m->render(&bitmap, column, 0, CIntRect{0, 0, 128, 128});
    };
    // Vertical: lamp 0 at the bottom (rows 96 to 99 of the view), lit up to lamp 5, peak at lamp 10.
    send("lm.in", 0, linear(atUnits(5.5, -54, 0, 99, 4)), linear(atUnits(10, -54, 0, 99, 4)));
    renderSector(input, 0);
    const auto pixel = [&](int32_t x, int32_t y) { return drawviewtest::rgb(bitmap, x, y); };
    // Read the colour as entry, ramp position and mark: 00 is gradient entry 0, FF the brightest
    // body shade, C8 the mark 200. The third body row has C0 (192) and the rim A0 (160), as in the
    // lamp image.
    EXPECT_EQ(pixel(11, 20 + 96), 0x00FFC8u) << "lamp 0, first body row";
    EXPECT_EQ(pixel(11, 20 + 98), 0x00C0C8u) << "lamp 0, third body row";
    EXPECT_EQ(pixel(10, 20 + 96), 0x00A0C8u) << "lamp 0, rim";
    // Lamp 5 starts at 100 - 4 * 5 - 4 = 76. Its entry is 25 / 576 * 31.5 = 1.37, rounded to 1.
    EXPECT_EQ(pixel(11, 20 + 76), 0x01FFC8u) << "lamp 5";
    EXPECT_EQ(pixel(11, 20 + 56), 0xFA0101u) << "the peak lamp";
    // Off lamps at 10 %: lamp 20 (entry 22) over black.
    const uint32_t off = pixel(11, 20 + 16);
    // A tenth of entry 22 is 2.2, stored as 2, and a tenth of the full ramp 255 is 25.5, which may
    // be rounded either way.
    EXPECT_EQ(off >> 16, 2u);
    EXPECT_NEAR(double(off >> 8 & 0xFF), 25.5, 1.0);
    EXPECT_EQ(pixel(5, 60), 0u) << "nothing outside the meter";

    // Horizontal: lamp 0 at the left, rim in its first column.
    send("lm.h", 0, linear(atUnits(5.5, -54, 0, 99, 4)));
    renderSector(meter("horizontal"), 1);
    // Along a horizontal meter the rim is the lamp's first column, so the body starts one pixel
    // further right.
    EXPECT_EQ(pixel(150 - 128 + 1, 21), 0x00FFC8u) << "lamp 0, first body column";
    EXPECT_EQ(pixel(150 - 128, 21), 0x00A0C8u) << "lamp 0, rim";
    EXPECT_EQ(pixel(150 - 128 + 4 * 5 + 1, 21), 0x01FFC8u) << "lamp 5";
    EXPECT_EQ(pixel(150 - 128 + 1, 20), 0x00A0C8u) << "the strip's edge";
}

// ---- The generated skin ---------------------------------------------------------------------------

std::filesystem::path levelMeterSnapshotFolder() {
    return drawtest::snapshotFolder();
}

// Answers each message with 0, since the snapshot window is painted directly by the test.
intptr_t quietLevelMeterWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t) {
    return 0;
}

TEST_F(LevelMeterTest, TheSkinsMetersDrawnForLookingAt) {
    ASSERT_EQ(takeEntries(shared->loadDescription(CString("Test/UI/Skin.xml"), true)),
              std::vector<std::string>{});
    // The class is registered once for the three scales and can be unregistered at the end because
    // each round destroys its window.
    ASSERT_EQ(system.registerClass("Meter Snapshot", &quietLevelMeterWindowProc, 0, WindowCursor::Inherit),
              0);
    CLevelMeter* threshold = meter("threshold");
    CLevelMeter* horizontal = meter("horizontal");
    for (double scale : {0.8, 1.0, 1.25}) {
        SCOPED_TRACE(scale);
        drawtest::ScaleGuard guard(scale);
        // Takes the fixture's palette out of the slots before the skin's palette is chosen by
        // name, so these pictures show the skin's colours and not the test marks.
        meters->colorSlots->palette = nullptr;
        ASSERT_EQ(takeMessage(meters->setAttribute(CString("palette"), CString("Default"), true)), "");
        const auto px = [scale](double v) { return std::round(v * scale); };
        // Each sector of 128 x 128: the input meter with two channels at two levels, the
        // gain-reduction meter, the output meter in its red zone, flat, in density mode, and the
        // threshold meter with its bar; the horizontal meter below.
        struct Shot {
            CLevelMeter* m;
            const char* stream;
            double value;
            double peak;
            bool flat;
            bool density;
        };
        // The input and output meters appear twice in different modes, so each shot sets both mode
        // attributes, including those it turns off.
        const Shot shots[] = {
            {input, "lm.in", -30, -12, false, false},    {gainReduction, "lm.gr", -4, -2, false, false},
            {output, "lm.out", 2, 4, false, false},      {output, "lm.out", -10, -3, true, false},
            {input, "lm.in", -18, -6, false, true},      {threshold, "lm.th", 60, 75, false, false},
            {horizontal, "lm.h", -20, -6, false, false},
        };
        // Has to equal the number of shots: it gives the window its width of 896 pixels, and each
        // shot takes one 128-pixel column.
        const int32_t columns = 7;
        meters->viewArea->setWidth(columns * 128);
        NativeWindowParams params;
        params.className = "Meter Snapshot";
        params.bounds = {0, 0, columns * 128, 128};
        WindowHandle window = 0;
        ASSERT_EQ(system.createWindow(window, params), 0);
        CPaintTarget target;
        ASSERT_TRUE(system.beginPaint(window, target));
        // The clip is widened to the whole window so that no sector's blit is cut off.
        target.clip = WindowRect{0, 0, columns * 128, 128};
        int32_t column = 0;
        for (const Shot& s : shots) {
            ASSERT_EQ(
                takeMessage(s.m->setAttribute(CString("is-flat"), CString(s.flat ? "true" : "false"), true)),
                "");
            ASSERT_EQ(takeMessage(s.m->setAttribute(CString("is-density-mode"),
                                                    CString(s.density ? "true" : "false"), true)),
                      "");
            CViewArea* area = s.m->viewArea;
            area->setOuterBorderLeft(px(10) + column * 128);
            area->setOuterBorderTop(px(8));
            area->setWidth(px(s.m == horizontal ? 100 : 22));
            area->setHeight(px(s.m == horizontal ? 20 : 88));
            layOutMeters();
            const double v = linear(s.value);
            const double p = linear(s.peak);
            send(s.stream, 0, v, p);
            // The second channel is set lower to make the strips differ: 0.6 is about 4.4 dB down
            // for the bar and 0.8 about 1.9 dB down for the peak.
            send(s.stream, 1, v * 0.6, p * 0.8);
            // Laid out again because the second channel may have only just appeared, and the
            // strips must be divided anew before painting.
            layOutMeters();
            // Density needs a history: 20 readings 50 ms apart, stepping through the base level
            // plus 0, 2, 4, 6 and 8 dB. The clock is moved along with the time that is passed, so
            // both agree.
            for (int i = 0; i < 20 && s.density; ++i) {
                setRenderClockForTesting(0.05 * i);
                send(s.stream, 0, linear(s.value + (i % 5) * 2.0), p);
                s.m->onChannelValue(0, 0, 0.05 * i);
            }
            CLinearBitmapDC bitmap;
            ASSERT_EQ(takeMessage(bitmap.resize(128, 128)), "");
            // The background is grey 40, which is 0x28 in each channel, the colour the search for
            // a drawn pixel compares with.
            drawviewtest::clear(bitmap, 40);
            ASSERT_TRUE(s.m->isPaintable(1));
            s.m->render(&bitmap, column, 0, CIntRect{0, 0, 128, 128});
            // Relations only: something lit inside the meter.
            bool drawn = false;
            for (int y = 0; y < 128 && !drawn; ++y)
                for (int x = 0; x < 128 && !drawn; ++x) drawn = drawviewtest::rgb(bitmap, x, y) != 0x282828u;
            EXPECT_TRUE(drawn) << column;
            bitmap.blitTo(target, column * 128, 0);
            ++column;
        }
        system.endPaint(window, target);
        const std::string name = std::string("level-meters-") +
                                 (scale == 0.8   ? "0.8"
                                  : scale == 1.0 ? "1.0"
                                                 : "1.25") +
                                 ".png";
        // Captured after the painting has ended and while the window still exists.
        EXPECT_TRUE(system.capturePng(window, (levelMeterSnapshotFolder() / name).string()));
        system.destroyWindow(window);
    }
    EXPECT_EQ(CWindowRegistry::unregisterClass("Meter Snapshot"), 0);
}

} // namespace tml::levelmetertest
