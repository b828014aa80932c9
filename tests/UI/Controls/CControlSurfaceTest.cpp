// The control surface object: its configuration, the references and timer its init makes and the
// ways init fails, its attribute and event table, and its teardown during a drag.
#include "UI/Controls/ControlSurfaceTestSupport.h"

#include "Core/CTimer.h"
#include "UI/CWindowSharedData.h"

using namespace tml;
using namespace tml::controlsurfacetest;

namespace controlsurfaceobjecttest {

// Drives control surfaces through their start-up calls, their attribute and event table and their
// destruction, and reads the results from attributes, public fields and the recorded logs. Tests
// either make a new surface below "ui" or take one the base fixture already holds, such as "eq" or
// "curve". A new surface must get its attributes first and then run init, postInit and initChilds
// in that order. Timers move when a test advances and pumps the loop, so what depends on them is
// checked after a pump.
class ControlSurfaceObjectTest : public ControlSurfaceTestBase {
protected:
    // A surface made now below "ui" with the attributes given; init's message, empty for success.
    std::string makeSurface(const char* name,
                            std::initializer_list<std::pair<const char*, const char*>> attributes,
                            TRecordingSurface** surface = nullptr) {
        // Checks in this helper are EXPECT, not ASSERT: ASSERT returns without a value and so does
        // not compile in a function that returns a string. A failed check is therefore recorded
        // and the helper goes on.
        CObject* made = nullptr;
        EXPECT_EQ(ui->addChild(made, CString("test:recording-surface"), CString(name), false), nullptr);
        // Leaves before the null pointer is used below. The text matches no expected message, so
        // the caller's comparison fails as well.
        if (!made) return "not made";
        if (surface) *surface = dynamic_cast<TRecordingSurface*>(made);
        EXPECT_EQ(made->setAttribute(CString("is-root-view"), CString("true"), false), nullptr);
        for (const auto& [attribute, value] : attributes)
            EXPECT_EQ(made->setAttribute(CString(attribute), CString(value), false), nullptr);
        // Each stage runs only if the one before it gave no message, so the caller gets the first
        // failure and no later stage overwrites it.
        std::string message = takeMessage(made->init());
        if (message.empty()) message = takeMessage(made->postInit());
        if (message.empty()) message = takeMessage(made->initChilds());
        return message;
    }
};

} // namespace controlsurfaceobjecttest

using namespace controlsurfaceobjecttest;

TEST_F(ControlSurfaceObjectTest, InitReadsTheConfigurationAndPublishesTheReadOutDefaults) {
    struct Case {
        const char* name;
        // An initializer_list does not own its elements. They live here because each list is
        // written in place inside the braces of the cases array; a list copied out of a temporary
        // Case would dangle.
        std::initializer_list<std::pair<const char*, const char*>> attributes;
        std::vector<std::string> rulers;
        // rangeFrom, rangeTo, filterType per row.
        std::vector<std::vector<int32_t>> autoTypes;
        bool freehand;
    };
    // Numbers are taken in threes and an incomplete group is dropped: "1,2" gives no row, and
    // seven numbers give two rows without the 7. Blanks before a number are accepted, "0x10" reads
    // as 16, and doubled or trailing blanks add no empty ruler.
    const Case cases[] = {
        {"no ruler, the product's auto types",
         {{"add-band-auto-types", "0,100,2, 100,7000,1,  7000,96000,3"}},
         {},
         {{0, 100, 2}, {100, 7000, 1}, {7000, 96000, 3}},
         false},
        {"doubled and trailing blanks between rulers; two numbers",
         {{"ruler", "ui.ruler-a  ui.ruler-b "}, {"add-band-auto-types", "1,2"}},
         {"ui.ruler-a", "ui.ruler-b"},
         {},
         false},
        {"seven numbers; simple x-y mode forces freehand drawing",
         {{"add-band-auto-types", "1,2,3,4,5,6,7"},
          {"is-simple-xy-param-mode", "true"},
          {"is-freehand-mode-allowed", "false"}},
         {},
         {{1, 2, 3}, {4, 5, 6}},
         true},
        {"a part that is no number reads 0; hexadecimal parts",
         {{"add-band-auto-types", "low,0x10,$2"}},
         {},
         {{0, 16, 2}},
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The curpos values given here differ on purpose from the expected defaults: 4 against -1
        // for the band, 0 against 1 for the two hide flags. With equal values the checks below
        // could not tell a replaced attribute from one left alone.
        std::vector<std::pair<const char*, const char*>> attributes = {
            {"is-root-view", "true"},    {"interface-client", "ui.interface-client"},
            {"timer-tag", "core:timer"}, {"curpos-band-sel", "4"},
            {"curpos-hide-labels", "0"}, {"curpos-hide-td-values", "0"}};
        for (const auto& a : c.attributes) attributes.push_back(a);
        CObject* object = nullptr;
        // The surfaces of earlier rows stay below "ui" while the loop runs, so each row gets its
        // own name, "made1" to "made4".
        const std::string name = "made" + std::to_string(++n);
        CObject* made = nullptr;
        ASSERT_EQ(ui->addChild(made, CString("test:recording-surface"), CString(name.c_str()), false),
                  nullptr);
        for (const auto& [attribute, value] : attributes)
            ASSERT_EQ(made->setAttribute(CString(attribute), CString(value), false), nullptr);
        ASSERT_EQ(takeMessage(made->init()), "");
        ASSERT_EQ(takeMessage(made->postInit()), "");
        // The counter has to be attached before initChilds, during which the counted event comes;
        // attached later it would read 0. That is why the stages are written out here instead of
        // calling makeSurface, which runs all three without a pause.
        TestEventCounter* ready = countEvents(made, "control-surface-ready");
        ASSERT_EQ(takeMessage(made->initChilds()), "");
        object = made;
        auto* s = dynamic_cast<TRecordingSurface*>(object);
        ASSERT_NE(s, nullptr);

        EXPECT_EQ(ready->count, 1);
        std::vector<std::string> rulers;
        for (int i = 0; i < s->rulers.count(); ++i) rulers.push_back(utf8(s->rulers[i]->fixedPath()));
        EXPECT_EQ(rulers, c.rulers);
        std::vector<std::vector<int32_t>> rows;
        for (int i = 0; i < s->addBandAutoTypes.count(); ++i) {
            const CAddBandAutoType& row = *s->addBandAutoTypes[i];
            rows.push_back({row.rangeFrom, row.rangeTo, row.filterType});
        }
        EXPECT_EQ(rows, c.autoTypes);
        EXPECT_EQ(s->isFreehandModeAllowed, c.freehand);
        // Before the first layout the plot is 0.001 square, so no mapping divides by zero.
        EXPECT_EQ(s->plotWidth, 0.001);
        EXPECT_EQ(s->plotHeight, 0.001);
        // The read-out defaults replace what the description gave.
        EXPECT_EQ(s->getAttrInt(CString("curpos-band-sel")), -1);
        for (const char* hide :
             {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values", "curpos-hide-td-values"})
            EXPECT_EQ(s->getAttrInt(CString(hide)), 1) << hide;
        EXPECT_EQ(utf8(s->getAttrString(CString("curpos-alignment"))), "bottom");
        EXPECT_EQ(utf8(s->getAttrString(CString("curpos-active-color"))), "Default");
        // Four cells after the view's own, in order.
        EXPECT_EQ(s->pointLineCell, s->selectionAreaCell + 3);
        EXPECT_EQ(s->cursorCellB, s->cursorCellA + 1);
        EXPECT_TRUE(s->graphPointDirty);
    }
}

TEST_F(ControlSurfaceObjectTest, TheZoomInLabelIsBoundOnlyWithZooming) {
    TRecordingSurface* off = nullptr;
    TRecordingSurface* on = nullptr;
    // Both surfaces get the same label path and differ in "is-zooming-enabled" alone, so a missing
    // owner on the first can't come from a missing label.
    ASSERT_EQ(makeSurface("zoom-off",
                          {{"interface-client", "ui.interface-client"},
                           {"timer-tag", "core:timer"},
                           {"zoom-in-label", "ui.label"}},
                          &off),
              "");
    ASSERT_EQ(makeSurface("zoom-on",
                          {{"interface-client", "ui.interface-client"},
                           {"timer-tag", "core:timer"},
                           {"zoom-in-label", "ui.label"},
                           {"is-zooming-enabled", "true"}},
                          &on),
              "");
    EXPECT_EQ(off->zoomInLabel.owner(), nullptr);
    EXPECT_EQ(on->zoomInLabel.owner(), on);
    EXPECT_EQ(utf8(on->zoomInLabel.attrName()), "zoom-in-label");
}

TEST_F(ControlSurfaceObjectTest, InitFailsWithoutTimerTemplateOrInterfaceClient) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> attributes;
        std::string message;
    };
    // Each row breaks one thing: the first two have a valid client but no usable template, the
    // last two a valid template but no usable client. A path that finds nothing and a path to an
    // object of another kind give the same message, with the path in it.
    const Case cases[] = {
        {"no template",
         {{"interface-client", "ui.interface-client"}, {"timer-tag", "core:none"}},
         "Run-time template 'core:none' does not exist."},
        {"no timer tag",
         {{"interface-client", "ui.interface-client"}},
         "Run-time template '' does not exist."},
        {"no client",
         {{"interface-client", "ui.nothing"}, {"timer-tag", "core:timer"}},
         "Control surface needs an interface client ('ui.nothing')."},
        {"not a client",
         {{"interface-client", "ui.cs-swatch"}, {"timer-tag", "core:timer"}},
         "Control surface needs an interface client ('ui.cs-swatch')."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makeSurface(("failing" + std::to_string(++n)).c_str(), c.attributes), c.message);
    }
    // Nothing went to the parameter side for the surfaces without a client.
    EXPECT_EQ(connector->takeSent(), (std::vector<std::string>{"create-undo-data", "create-undo-data"}));
}

TEST_F(ControlSurfaceObjectTest, TheTableBindsTheSurfacesEventsAndLocatesTheirErrors) {
    TRecordingSurface* curve = surface("curve");
    TRecordingSurface* eq = surface("eq");
    // In simple x-y mode there is no band to step to.
    const std::vector<std::string> before = positions(layerOf("curve"));
    // The event is known in this mode too and succeeds without doing anything, unlike the unknown
    // name at the end of the test, which gives an error.
    EXPECT_EQ(takeMessage(curve->runEvent(CString("sel-next"))), "");
    EXPECT_EQ(positions(layerOf("curve")), before);
    EXPECT_TRUE(curve->selectedPoints.isEmpty());

    // Handlers with arguments get an empty list when the event comes without one.
    EXPECT_EQ(takeMessage(eq->runEvent(CString("copy-group"))), "");
    EXPECT_EQ(takeMessage(eq->runEvent(CString("reset"))), "");
    EXPECT_EQ(eq->copyArguments, 0);
    EXPECT_EQ(eq->resetArguments, 0);

    // A handler's error keeps its entries and gains the table's.
    eq->failCsvLoad = true;
    CAttrMap arguments;
    arguments.setString("path", CString("/tmp/"));
    const std::vector<std::string> error = entries(eq->runEvent(CString("perform-csv-load"), arguments));
    // ... and the object model's own, last.
    ASSERT_EQ(error.size(), 5u);
    // Entries run from the innermost outwards: the message, the reader, the csv step, the table,
    // the object model. The table's entry names its place without the "//" that the two before it
    // carry.
    EXPECT_EQ(error[0], "File is broken.");
    EXPECT_NE(error[1].find("// reader"), std::string::npos);
    EXPECT_NE(error[2].find("// csv"), std::string::npos);
    EXPECT_NE(error[3].find("CControlSurfaceEvents"), std::string::npos);
    EXPECT_EQ(error[3].find("//"), std::string::npos);

    // "on-csv-load" of its own runs "perform-csv-load".
    eq->failCsvLoad = false;
    // The failure switch has to be off again first, or the forwarded event would fail as the
    // direct one did. A count above 0 shows that the arguments of "on-csv-load" reach the handler.
    CAttrMap load;
    load.setString("filename", CString("points.csv"));
    EXPECT_EQ(takeMessage(eq->notifyEvent(CString("on-csv-load"), load, false)), "");
    EXPECT_GT(eq->csvArguments, 0);

    EXPECT_EQ(takeMessage(eq->runEvent(CString("sel-first"))), "Unknown event 'sel-first'.");
}

TEST_F(ControlSurfaceObjectTest, TheFlagAttributesAndTheUpdateTimer) {
    TRecordingSurface* eq = surface("eq");
    EXPECT_EQ(takeMessage(eq->setAttribute(CString("is-crosshair-shown"), CString("true"), true)), "");
    EXPECT_TRUE(eq->isCrosshairShown);
    EXPECT_EQ(takeMessage(eq->setAttribute(CString("ui-style-shadow-hidden"), CString("false"), true)), "");
    EXPECT_FALSE(eq->isShadowHidden);
    EXPECT_EQ(takeMessage(eq->setAttribute(CString("is-slider-mode"), CString("true"), true)), "");
    EXPECT_TRUE(eq->isSliderMode);
    EXPECT_TRUE(surface("slider")->isSliderMode);

    // Looks the child up afresh at each call and gives null when there is none, so the checks can
    // tell a timer that was kept from one that was removed.
    auto timerOf = [&] { return dynamic_cast<CTimer*>(eq->findChild(CString("update-timer"))); };
    EXPECT_EQ(takeMessage(eq->setAttribute(CString("update-fps"), CString("0"), true)), "");
    EXPECT_EQ(timerOf(), nullptr);
    EXPECT_EQ(takeMessage(eq->setAttribute(CString("update-fps"), CString("30"), true)), "");
    CTimer* timer = timerOf();
    ASSERT_NE(timer, nullptr);
    // The period is shorter than one divided by the rate: 1/30 is about 0.033 but 0.02 is
    // expected, and 1/60 is about 0.017 but 0.01 is expected below.
    EXPECT_NEAR(timer->period(), 0.02, 1e-12);
    EXPECT_EQ(takeMessage(eq->setAttribute(CString("update-fps"), CString("60"), true)), "");
    // The same pointer shows that a new rate changes the existing timer instead of adding a second
    // one.
    EXPECT_EQ(timerOf(), timer);
    EXPECT_NEAR(timer->period(), 0.01, 1e-12);
    EXPECT_EQ(takeMessage(eq->setAttribute(CString("update-fps"), CString("none"), true)), "");
    // A value that is no number switches the timer off. The reference is empty at once, while the
    // child is looked for after a pump, which leaves room for a deferred removal.
    EXPECT_EQ(eq->updateTimer.owner(), nullptr);
    loop.pump();
    EXPECT_EQ(timerOf(), nullptr);
}

TEST_F(ControlSurfaceObjectTest, TheAutoScrollTimerTicksUntilTheSurfaceGoes) {
    TRecordingSurface* eq = surface("eq");
    auto* timer = dynamic_cast<CTimer*>(eq->findChild(CString("auto-scroll-timer")));
    ASSERT_NE(timer, nullptr);
    EXPECT_NEAR(timer->period(), 0.01, 1e-12);
    loop.advance(35);
    loop.pump();
    EXPECT_GE(eq->ticks, 1);

    // Destroyed during a drag: the pointer comes back and shows, and nothing reaches the
    // parameter side but the removal of the combiner's empty entry.
    CHIDInfo* hid = &find<CWindowSharedData>("window-shared-data")->hidInfo();
    // The drag starts at 300, 200 and then moves 40 down. The warp expected after destruction goes
    // to the start, not to 300, 240.
    hid->currentPos = hid->cursorPos = CPoint{300, 200};
    ASSERT_EQ(takeMessage(eq->dragInfo.startDrag(eq, nullptr, true, true, true)), "");
    hid->currentPos = hid->cursorPos = CPoint{300, 240};
    eq->dragInfo.updateDrag(false);
    // Both logs are emptied after the drag has begun and moved, so what they hold below comes from
    // the destruction alone.
    connector->takeSent();
    system.clearCursorLog();
    // From here eq dangles, so the remaining checks use the logs and a lookup by name. Advancing
    // the loop afterwards gives a timer that outlived the surface the chance to fire.
    CObject::destroyTree(eq);
    EXPECT_EQ(system.cursorLog(), (std::vector<std::string>{"warp 300 200", "show"}));
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{"remove-undo-data"});
    loop.advance(100);
    loop.pump();
    EXPECT_EQ(find<CObject>("eq"), nullptr);
}
