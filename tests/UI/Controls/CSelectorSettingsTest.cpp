// The settings rows and the last-check date: the colour-scheme row (one button per palette of the
// shared "pal", each in its own colours, the name stored on a click), the scale row (the nearest
// percentage, the factor stored with four decimals and read back as a new load of the library
// would), the shared-attribute rows (the oversampling type and level), and the "last checked on"
// line with a fixed clock, the version-check page opened through the event bridge.
#include "UI/Controls/SelectorTestSupport.h"

#include "Core/Application.h"
#include "Core/BridgedTreeTestSupport.h"
#include "Core/CGlobalData.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Platform/CHeadlessSystemBackend.h"
#include "Platform/LocalClock.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CSelectorPalette.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CSelectorSharedAttr.h"

#include <cstdlib>

namespace tml::selectorsettingstest {

using namespace tml::selectortest;
using bridgedtest::RecordingLog;

// Each helper makes a row wired in two directions: a link attribute brings the shared value in,
// and "shared-attribute" names the item a click stores. A click reaches the store at once, but the
// shared attribute follows only at loop.pump(), so tests look at the two separately with stored()
// and sharedValue().
class SettingsRowTest : public SelectorTestBase {
protected:
    // The text of a 'dstr' item of a store; "(none)" without one.
    static std::string stored(CApplicationData& store, const char* item) {
        CString text;
        return utf8(CApplicationData::getStringValue(&store, text, CString(item), CString("(none)")));
    }
    // Writes an item as another program would; its shared attributes hear of it at the next pump.
    static void plant(CApplicationData& store, const char* item, const char* text) {
        // The bytes go straight to the store, past the row, so the row keeps its old button until
        // the pump. Tests use this to leave a mark such as "Marker" in the item: if it is still
        // there after a click, that click stored nothing.
        CMemoryWriteBuffer buffer;
        ASSERT_EQ(takeMessage(buffer.writeString(CString(text))), "");
        CMemoryBlock block;
        buffer.getData(block, true);
        ASSERT_TRUE(store.writeData(CString(item), block, nullptr, CApplicationData::kTypeString));
    }
    static std::string set(CObject* object, const char* name, const char* text) {
        return takeMessage(object->setAttribute(CString(name), CString(text), true));
    }

    // The title list is empty because the buttons come from the children of the shared "pal", not
    // from titles.
    CSelector* paletteRow(const char* name) {
        return row("ui:selector-palette", name,
                   {{"button-tag", "ui:selector-palette-button"},
                    {"shared-attribute", "ui.local-data.ui-color-scheme"},
                    {"palette-name", "{*/ui.local-data.ui-color-scheme palette-name}"},
                    {"button-title-list", ""}});
    }
    CSelector* scaleRow(const char* name) {
        return row("ui:selector-scale", name,
                   {{"button-title-list", "ui.ui-scale-titles"},
                    {"shared-attribute", "ui.local-data.ui-scale"},
                    {"scale", "{*/ui.local-data.ui-scale scale}"}});
    }
    // With an increment of -1 the stored value is the button index minus one: button 0 stores -1
    // and button 3 stores 2. This item is kept in CGlobalData, while the other rows use
    // CLocalData.
    CSelector* oversamplingRow(const char* name) {
        return row("ui:selector-shared-attr", name,
                   {{"button-title-list", "ui.oversampling-titles"},
                    {"value-incr", "-1"},
                    {"shared-attribute", "ui.maker-data.oversampling-level"},
                    {"value", "{*/ui.maker-data.oversampling-level oversampling-level}"}});
    }
    CSelector* phaseRow(const char* name) {
        return row("ui:selector-shared-attr", name,
                   {{"button-title-list", "ui.phase-titles"},
                    {"value-incr", "0"},
                    {"shared-attribute", "ui.local-data.lp-oversampling-enable"},
                    {"value", "{*/ui.local-data.lp-oversampling-enable lp-oversampling-enable}"}});
    }
};

// ---- Colour scheme ------------------------------------------------------------------------------

TEST_F(SettingsRowTest, EachPaletteGetsAButtonInItsColoursAndAClickStoresItsName) {
    CSelector* made = paletteRow("palettes");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getAttrInt(CString("button-count")), 5);
    std::vector<std::string> colors;
    for (int i = 0; i < made->buttons.count(); ++i) colors.push_back(attr(made->buttons[i], "color"));
    EXPECT_EQ(colors, (std::vector<std::string>{"PalIconMilitary", "PalIconDefault", "PalIconRed",
                                                "PalIconBlue", "PalIconGreen"}));
    // Nothing stored yet: the default names the first palette.
    EXPECT_EQ(active(made), "0: 1 0 0 0 0");
    // Names are compared with case: "military" matches no palette and leaves no button active,
    // "Military" gives button 0.
    EXPECT_EQ(set(made, "palette-name", "military"), "");
    EXPECT_EQ(made->activeButton, -1);
    EXPECT_EQ(set(made, "palette-name", "Military"), "");
    EXPECT_EQ(made->activeButton, 0);
    EXPECT_EQ(stored(CLocalData::instance(), "ui-color-scheme"), "(none)");

    EXPECT_EQ(click(made, 2), "");
    EXPECT_EQ(stored(CLocalData::instance(), "ui-color-scheme"), "Red");
    // The click has written "Red" already, but the shared attribute keeps the old name until the
    // pump delivers the change.
    EXPECT_EQ(sharedValue("local-data.ui-color-scheme", "palette-name"), "Military");
    loop.pump();
    EXPECT_EQ(sharedValue("local-data.ui-color-scheme", "palette-name"), "Red");
    EXPECT_EQ(active(made), "2: 0 0 1 0 0");

    // Neither the active button again, nor "active-button", nor the shared attribute's change, nor
    // a release that leaves no button active stores anything.
    plant(CLocalData::instance(), "ui-color-scheme", "Marker");
    // The planted text has not been pumped yet, so button 2 is still the active one and this click
    // changes nothing.
    EXPECT_EQ(click(made, 2), "");
    EXPECT_EQ(set(made, "active-button", "4"), "");
    EXPECT_EQ(made->activeButton, 4);
    loop.pump();
    EXPECT_EQ(made->activeButton, -1); // no palette is called "Marker"
    EXPECT_EQ(set(made, "palette-name", "Blue"), "");
    EXPECT_EQ(send(made, "button-released"), "");
    EXPECT_EQ(made->activeButton, -1);
    EXPECT_EQ(set(made, "palette-name", "Blue"), "");
    EXPECT_EQ(send(made, "button-released", "index", 9), "");
    EXPECT_EQ(stored(CLocalData::instance(), "ui-color-scheme"), "Marker");
}

TEST_F(SettingsRowTest, ThePaletteRowNeedsSharedPalAndTakesItsChildrenAsTheyAre) {
    CObject* pal = shared->findChild(CString("pal"));
    ASSERT_NE(pal, nullptr);
    CObject::destroyTree(pal);
    CSelector* made = nullptr;
    // Creation reports the error yet still hands the row over, without buttons, so the test can
    // look at it and then destroys it itself.
    EXPECT_NE(makeRow("ui:selector-palette", "no-pal", {{"button-tag", "ui:selector-palette-button"}}, &made)
                  .find("Unable to locate palette object 'shared::pal'."),
              std::string::npos);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->buttons.count(), 0);
    CObject::destroyTree(made);

    // An empty "pal": no buttons.
    CObject* empty = nullptr;
    ASSERT_EQ(create(shared, "core:object", "pal", {}, &empty), "");
    made = row("ui:selector-palette", "empty-pal",
               {{"button-tag", "ui:selector-palette-button"}, {"palette-name", "Military"}});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getAttrInt(CString("button-count")), 0);
    EXPECT_EQ(made->activeButton, -1);

    // Every child counts, whatever it is, and names the colours of its button.
    for (const char* name : {"Dusk", "Dawn"}) ASSERT_EQ(create(empty, "core:object", name, {}), "");
    // The row is made after the two children, and Dawn, the second, gets index 1. A click on
    // button 0 then stores the child's name just as it stands.
    made = row("ui:selector-palette", "plain-children",
               {{"button-tag", "ui:selector-palette-button"},
                {"palette-name", "Dawn"},
                {"shared-attribute", "ui.local-data.ui-color-scheme"}});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(active(made), "1: 0 1");
    EXPECT_EQ(attr(made->buttons[0], "color"), "PalIconDusk");
    EXPECT_EQ(click(made, 0), "");
    EXPECT_EQ(stored(CLocalData::instance(), "ui-color-scheme"), "Dusk");
}

// ---- Interface scale ----------------------------------------------------------------------------

TEST_F(SettingsRowTest, TheScaleRowActivatesTheNearestPercentageTheFirstOfEquals) {
    CSelector* made = scaleRow("scales");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->activeButton, 1); // the default "1.0"
    // With factors 0.8, 1.0 and 1.25, 1.13 is 0.13 from the second and 0.12 from the third, so
    // button 2 wins; 1.125 is 0.125 from both and the earlier one is taken. Text that is no number
    // counts as 0, nearest to 0.8. The search has a limit: 5 still finds 1.25, but 1000.8 and
    // -998.3, more than 999 away from each factor, find nothing.
    const std::pair<const char*, int32_t> cases[] = {
        {"1.0", 1},   {"1.1", 1},     {"1.13", 2}, {"5", 2},   {"0.9", 0},
        {"1.125", 1}, {"1000.8", -1}, {"0.8", 0},  {"abc", 0}, {"-998.3", -1},
    };
    for (const auto& [scale, expected] : cases) {
        EXPECT_EQ(set(made, "scale", scale), "");
        EXPECT_EQ(made->activeButton, expected) << scale;
    }
    EXPECT_EQ(stored(CLocalData::instance(), "ui-scale"), "(none)");
}

TEST_F(SettingsRowTest, ATitlesFactorIsItsPercentageReadStrictly) {
    // Percent signs are dropped wherever they stand, a comma counts as the decimal point, and the
    // rest is taken as hundredths: "1,5%" becomes 1.5 and then 0.015. A space, a second point or a
    // minus inside the number makes the whole title 0 rather than a partly read value, so "125 %"
    // gives 0.
    const std::pair<const char*, double> cases[] = {
        {"80%", 0.8},    {"100%", 1.0},  {"125%", 1.25}, {"1,5%", 0.015}, {"12.5", 0.125},
        {"%1%00%", 1.0}, {"-50%", -0.5}, {"125 %", 0.0}, {" 80%", 0.0},   {"1.2.3%", 0.0},
        {"1-2%", 0.0},   {"", 0.0},      {"x%", 0.0},    {".5%", 0.005},  {"5.%", 0.05},
    };
    for (const auto& [title, factor] : cases)
        EXPECT_DOUBLE_EQ(CSelectorScale::titleFactor(CString(title)), factor) << title;
}

TEST_F(SettingsRowTest, AClickStoresTheScaleWhichTheNextLoadReads) {
    CSelector* made = scaleRow("stored-scale");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->activeButton, 1);
    EXPECT_EQ(click(made, 2), "");
    EXPECT_EQ(stored(CLocalData::instance(), "ui-scale"), "1.2500");
    loop.pump();
    EXPECT_EQ(sharedValue("local-data.ui-scale", "scale"), "1.2500");
    EXPECT_EQ(made->activeButton, 2);

    // A new load of the library makes its stores afresh, in the user's folder the library's store
    // uses, and reads the scale once.
    const std::string relative = "Tarmilo/Audio Plug-Ins/Orlan Compressor/";
    std::string userFolder = utf8(CLocalData::instance().userFolder());
    // The two checks guard the cut below: the folder must be longer than the relative part and
    // must end with it, or the shortened path would be wrong.
    ASSERT_GT(userFolder.size(), relative.size());
    ASSERT_EQ(userFolder.substr(userFolder.size() - relative.size()), relative);
    // One character more than the relative part goes, the slash before it, which leaves the base
    // folder without a trailing slash for XDG_CONFIG_HOME.
    userFolder.resize(userFolder.size() - relative.size() - 1);
    const char* previousHome = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because a later setenv() may invalidate the pointer that getenv()
    // returned.
    const std::string savedHome = previousHome ? previousHome : "";
    ::setenv("XDG_CONFIG_HOME", userFolder.c_str(), 1);
    double scale = 0.0;
    {
        CApplicationData store(CString(relative.c_str()), CString("Orlan Compressor/"),
                               CString("AppDataLocal_"));
        readUiScale(store, scale);
    }
    ::setenv("XDG_CONFIG_HOME", savedHome.c_str(), 1);
    // 1.25 has an exact binary form, so plain equality works here, and the starting 0.0 shows that
    // the value was really read.
    EXPECT_EQ(scale, 1.25);

    // The active button again, and a release that leaves no button active, store nothing.
    plant(CLocalData::instance(), "ui-scale", "0.8000");
    loop.pump();
    EXPECT_EQ(made->activeButton, 0);
    EXPECT_EQ(click(made, 0), "");
    EXPECT_EQ(send(made, "button-released", "index", 7), "");
    EXPECT_EQ(made->activeButton, -1);
    EXPECT_EQ(stored(CLocalData::instance(), "ui-scale"), "0.8000");
}

// ---- Shared attributes --------------------------------------------------------------------------

TEST_F(SettingsRowTest, TheOversamplingLevelRowStoresIndexPlusIncrement) {
    CSelector* made = oversamplingRow("levels");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->activeButton, 2); // the default "1" is 4X
    EXPECT_EQ(click(made, 0), "");
    EXPECT_EQ(stored(CGlobalData::instance(), "oversampling-level"), "-1");
    EXPECT_EQ(click(made, 3), "");
    EXPECT_EQ(stored(CGlobalData::instance(), "oversampling-level"), "2");
    loop.pump();
    EXPECT_EQ(sharedValue("maker-data.oversampling-level", "oversampling-level"), "2");
    EXPECT_EQ(made->activeButton, 3);

    // Subtracting the increment of -1 gives the index: "abc" counts as 0 and gives 1, "3" gives 4,
    // one past the last button, and "-2" gives -1, so neither "3" nor "-2" has a button.
    const std::pair<const char*, int32_t> values[] = {{"1", 2}, {"abc", 1}, {"3", -1}, {"-1", 0}, {"-2", -1}};
    for (const auto& [value, expected] : values) {
        EXPECT_EQ(set(made, "value", value), "");
        EXPECT_EQ(made->activeButton, expected) << value;
    }
    // "value-incr" is read once.
    EXPECT_EQ(set(made, "value-incr", "5"), "");
    EXPECT_EQ(set(made, "value", "1"), "");
    // An increment of 5 would have given 1 - 5 = -4 and no button; the row still works with -1.
    // The click confirms it in the other direction, storing 1 - 1 = 0 and not 6.
    EXPECT_EQ(made->activeButton, 2);
    EXPECT_EQ(click(made, 1), "");
    EXPECT_EQ(stored(CGlobalData::instance(), "oversampling-level"), "0");
}

TEST_F(SettingsRowTest, ThePhaseRowStoresNothingWithoutAnActiveButton) {
    CSelector* made = phaseRow("phase");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(active(made), "0: 1 0"); // the default "0" is Min-Phase
    EXPECT_EQ(click(made, 1), "");
    EXPECT_EQ(stored(CLocalData::instance(), "lp-oversampling-enable"), "1");
    loop.pump();
    EXPECT_EQ(active(made), "1: 0 1");
    EXPECT_EQ(set(made, "value", "0"), "");
    EXPECT_EQ(active(made), "0: 1 0");

    // A release that names no button moves the row off every button: there is no value to store.
    plant(CLocalData::instance(), "lp-oversampling-enable", "1");
    loop.pump();
    ASSERT_EQ(made->activeButton, 1);
    EXPECT_EQ(send(made, "button-released", "index", 9), "");
    EXPECT_EQ(made->activeButton, -1);
    EXPECT_EQ(send(made, "button-released"), "");
    EXPECT_EQ(stored(CLocalData::instance(), "lp-oversampling-enable"), "1");
    // The active button again stores nothing either.
    plant(CLocalData::instance(), "lp-oversampling-enable", "Marker");
    // Without a pump the row has not heard of "Marker". Button 1 is made active through the
    // attribute, which stores nothing, so the click that follows lands on the active button.
    EXPECT_EQ(set(made, "active-button", "1"), "");
    EXPECT_EQ(click(made, 1), "");
    EXPECT_EQ(stored(CLocalData::instance(), "lp-oversampling-enable"), "Marker");
    EXPECT_EQ(click(made, 0), "");
    EXPECT_EQ(stored(CLocalData::instance(), "lp-oversampling-enable"), "0");
}

// ---- Last-check date ----------------------------------------------------------------------------

bool fixedMarch5(LocalTime& out) {
    // The day has a single digit, so a stray leading zero in the text would show. Weekdays count
    // from Sunday as 0, which makes this Tuesday 2.
    out = LocalTime{};
    out.year = 2013;
    out.month = 3;
    out.day = 5;
    out.weekday = 2;
    out.hour = 9;
    out.minute = 7;
    out.second = 3;
    return true;
}

// Adds a clock that stands still and a backend that records the pages it is asked to open, so the
// date text and the version-check address can be compared exactly.
class LastCheckDateTest : public SettingsRowTest {
protected:
    void SetUp() override {
        SettingsRowTest::SetUp();
        setLocalTimeSource(&fixedMarch5);
        previous = CSystemBackend::install(&backend);
    }
    void TearDown() override {
        // The backend is a member of the fixture and has to be taken out before the fixture dies,
        // or the installed pointer would dangle.
        CSystemBackend::install(previous);
        setLocalTimeSource(nullptr);
        SettingsRowTest::TearDown();
    }
    CLastCheckDate* view(const char* name, const Attrs& attrs = {},
                         const char* tag = "test:last-check-date") {
        CAttrMap map;
        for (const auto& [attribute, value] : attrs) map.setFromText(attribute, CString(value));
        CObject* made = nullptr;
        EXPECT_EQ(takeMessage(rows->createChild(made, CString(tag), CString(name), true, nullptr, &map)), "");
        loop.pump();
        return dynamic_cast<CLastCheckDate*>(made);
    }

    CHeadlessSystemBackend backend;
    CSystemBackend* previous = nullptr;
};

TEST_F(LastCheckDateTest, ACheckOpensThePageOnceAndTheLineShowsTheDateFromThenOn) {
    // No date yet: nothing is shown, whatever the template.
    for (const char* title : {"(last checked on %date%)", "plain"}) {
        CLastCheckDate* fresh = view("fresh", {{"title", title}});
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(attr(fresh, "title"), "") << title;
        CObject::destroyTree(fresh);
    }

    CLastCheckDate* made = view("date");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(send(made, "check"), "");
    EXPECT_EQ(backend.openedUrls(), std::vector<std::string>{}); // posted, not yet delivered
    loop.pump();
    EXPECT_EQ(backend.openedUrls(),
              std::vector<std::string>{"https://example.org/orlan-compressor/version-check"});
    EXPECT_EQ(attr(made, "title"), "(last checked on Mar 5, 2013)");
    EXPECT_EQ(stored(CLocalData::instance(), "last-check-date"), "Mar 5, 2013");

    // The next editor shows the stored date.
    CObject::destroyTree(made);
    made = view("date");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(attr(made, "title"), "(last checked on Mar 5, 2013)");

    // Each complete %date% is replaced, reading from the left. In "%date%%date%%" that takes two
    // placeholders and leaves one percent sign; "%date" has no closing sign and stays as it is.
    const std::pair<const char*, const char*> templates[] = {
        {"%date% and %date%", "Mar 5, 2013 and Mar 5, 2013"},
        {"never", "never"},
        {"%date", "%date"},
        {"%date%%date%%", "Mar 5, 2013Mar 5, 2013%"},
    };
    int n = 0;
    for (const auto& [title, shown] : templates) {
        CLastCheckDate* other = view(("template" + std::to_string(n++)).c_str(), {{"title", title}});
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(attr(other, "title"), shown) << title;
    }
}

TEST_F(LastCheckDateTest, TheDateIsEnglishWithTheDayWithoutLeadingZero) {
    struct Case {
        int32_t year, month, day, weekday;
        const char* text;
    };
    // The cases cover one-digit and two-digit days, with 10 showing that a final zero is kept, and
    // the first and last month. The weekday is set but does not appear in the text.
    const Case cases[] = {
        {2013, 3, 5, 2, "Mar 5, 2013"},
        {2024, 3, 2, 6, "Mar 2, 2024"},
        {1999, 12, 31, 5, "Dec 31, 1999"},
        {2030, 1, 10, 4, "Jan 10, 2030"},
    };
    for (const Case& c : cases) {
        LocalTime time;
        time.year = c.year;
        time.month = c.month;
        time.day = c.day;
        time.weekday = c.weekday;
        EXPECT_EQ(utf8(CLastCheckDate::dateText(time)), c.text);
    }
}

TEST_F(LastCheckDateTest, AnUnreadableDateShowsNothingAndAMissingOpenerStillRecordsTheDate) {
    CMemoryBlock damaged;
    // The literal is split so that the "3" does not become part of the hex escape before it, and
    // the length is passed because the zero bytes would end a plain string.
    damaged.assign("\x09\x00\x00\x00"
                   "3",
                   5);
    // The store takes the bytes as they are, so the damage comes to light only when the view reads
    // the item.
    ASSERT_TRUE(CLocalData::instance().writeData(CString("last-check-date"), damaged, nullptr,
                                                 CApplicationData::kTypeString));
    RecordingLog log;
    CLastCheckDate* made = view("no-opener", {}, "test:last-check-date-no-opener");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(attr(made, "title"), "");
    EXPECT_FALSE(log.lines.empty());

    // Cleared so that the next check on the log sees only what the "check" event adds.
    log.lines.clear();
    EXPECT_EQ(send(made, "check"), "");
    loop.pump();
    EXPECT_FALSE(log.lines.empty()); // the opener's absence
    EXPECT_EQ(backend.openedUrls(), std::vector<std::string>{});
    EXPECT_EQ(attr(made, "title"), "(last checked on Mar 5, 2013)");
    EXPECT_EQ(stored(CLocalData::instance(), "last-check-date"), "Mar 5, 2013");
}

} // namespace tml::selectorsettingstest
