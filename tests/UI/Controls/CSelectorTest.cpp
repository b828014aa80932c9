// The button-row selector base and the channel-group row: the row built from a template and a
// title list (titles cut at the separator, the buttons' arguments and commands, templates that do
// not exist), the active button moved by clicks and attributes and kept or moved again by a
// rebuild; the group row following and setting the group selector, stepping with the x-buttons and
// the wheel, its label, and the opposite row driven by the right button.
#include "Core/NotesTestSupport.h"
#include "UI/Controls/SelectorTestSupport.h"

#include "Core/BridgedTreeTestSupport.h"
#include "UI/CTextLine.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/Controls/CSelectorGroup.h"
#include "UI/ViewTestSupport.h"

#include <tuple>

namespace tml::selectorbasetest {

using namespace tml::selectortest;

using bridgedtest::RecordingLog;
using Lines = std::vector<std::string>;

// A plain row that records each setActiveButton as "index notify -> active".
class TRecordingSelector : public CSelector, public notestest::TNotes {
    TML_OBJECT_CLASS(TRecordingSelector)

public:
    // The base call runs first, so the text after the arrow is the index the row ended with, not
    // the one asked for: asking an emptied row for 0 logs "0 notify -> -1". The base's error is
    // passed on unchanged, so the recorder does not alter what callers see.
    CErrorList* setActiveButton(int32_t index, bool notify) override {
        CErrorList* error = CSelector::setActiveButton(index, notify);
        log.push_back(std::to_string(index) + (notify ? " notify" : " quiet") + " -> " +
                      std::to_string(activeButton));
        return error;
    }
};

// The table is static because callers keep only a pointer to it. kEndRow closes it and must stay
// last, since no length is handed over with the pointer.
inline const CClassTagEntry* selectorTestRows() {
    static const CClassTagEntry rows[] = {classRow<TRecordingSelector>("test:recording-selector"),
                                          CClassTagTable::kEndRow};
    return rows;
}

// Fixture for the plain row and base of the group-row fixture. It adds class tables to the shared
// support, makes recording rows and rewrites the title lists that rows are built from.
class SelectorTest : public SelectorTestBase {
protected:
    // The recording selector's own table has to be in this list, otherwise the tag
    // "test:recording-selector" used by nearly every plain-row test names no class.
    std::vector<const CClassTagEntry*> moreRows() const override {
        return {uiParamTestRows(), selectorSupportRows(), selectorTestRows()};
    }
    // Returns null both when no row was made and when the object has another class, so callers
    // assert on the result before they use it.
    TRecordingSelector* recording(const char* name, const Attrs& attrs) {
        return dynamic_cast<TRecordingSelector*>(row("test:recording-selector", name, attrs));
    }
    // Replaces the whole content of the list. Rows already built from it change only when the
    // event loop runs, so a test that expects a rebuild pumps the loop afterwards. An empty
    // initializer list empties the value list.
    void setItems(const char* list, std::initializer_list<const char*> texts) {
        COwnedArray<CString> items;
        for (const char* text : texts) items.add(new CString(text));
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
        // the old items and fails at its own checks.
        ASSERT_EQ(takeMessage(find<CValueList>(list)->setValues(items)), "");
    }
};

// Each expected entry is the button's title, a bar and the uncut list item. Buttons made from the
// count alone have neither, which shows as "?|?".
TEST_F(SelectorTest, TitlesComeFromTheListCutAtTheLastSeparatorElseFromTheCount) {
    struct Case {
        const char* list;
        const char* separator;
        const char* count;
        Lines titles;
    };
    // An existing list decides the number of buttons even when it is empty, so the count of 5
    // yields none and the count of 1 still yields three. The count is used only without a list
    // name or when the list is not found. The cut is at the last match: "A;B;3" with ";" gives
    // "A;B". The separator is matched as a whole string, so ";B" gives "A" and leaves "Left;2"
    // alone, and an empty separator cuts nothing.
    const Case cases[] = {
        {"ui.empty-titles", ";", "5", {}},
        {"", ";", "3", {"?|?", "?|?", "?|?"}},
        {"ui.no-such-list", "", "2", {"?|?", "?|?"}},
        {"ui.cut-titles", ";", "1", {"Left|Left;2", "A;B|A;B;3", "Plain|Plain"}},
        {"ui.cut-titles", "", "0", {"Left;2|Left;2", "A;B;3|A;B;3", "Plain|Plain"}},
        {"ui.cut-titles", ";B", "0", {"Left;2|Left;2", "A|A;B;3", "Plain|Plain"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh name per case, because the rows of earlier cases are not destroyed and would
        // otherwise share one name. It also labels a failed check.
        const std::string name = "row" + std::to_string(n++);
        CSelector* made =
            row("test:recording-selector", name.c_str(),
                {{"button-title-list", c.list}, {"separator-char", c.separator}, {"button-count", c.count}});
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(titles(made), c.titles) << name;
    }
}

// A button does not know its row. It reports through child commands that turn its own mouse events
// into events run on the row, with the button's index as argument.
TEST_F(SelectorTest, EachButtonCarriesItsIndexArgumentAndTheSevenCommands) {
    CSelector* made =
        row("test:recording-selector", "commands",
            {{"button-count", "2"}, {"is-right-click-allowed", "true"}, {"button-height", "18"}});
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->buttons.count(), 2);
    // Each tuple holds the command's child name, the mouse event it listens for and the event it
    // runs on the row. The right-button events keep their "-r" suffix in the row's event, which
    // lets the row tell the two buttons apart.
    const std::vector<std::tuple<const char*, const char*, const char*>> commands = {
        {"cmd-release", "mouse-release", "button-released"},
        {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
        {"cmd-press-r", "mouse-press-r", "button-pressed-r"},
        {"cmd-release-r", "mouse-release-r", "button-released-r"},
        {"cmd-enter", "mouse-enter", "button-enter"},
        {"cmd-exit", "mouse-exit", "button-exit"},
        {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton"},
    };
    for (int i = 0; i < 2; ++i) {
        CObject* button = made->buttons[i];
        EXPECT_EQ(attr(button, "name"), "button" + std::to_string(i));
        // The generated name also has to work for a lookup from the row, and it must lead to the
        // same object as the buttons array.
        EXPECT_EQ(button, made->findChild(CString(("button" + std::to_string(i)).c_str())));
        EXPECT_EQ(attr(button, "placement"), "left");
        EXPECT_EQ(attr(button, "width"), "balanced");
        EXPECT_EQ(button->getAttrInt(CString("height")), 18);
        EXPECT_EQ(button->getAttrInt(CString("is-right-click-allowed")), 1);
        CObject* params = button->findChild(CString("run-event-params"));
        ASSERT_NE(params, nullptr);
        CObject* param = params->findChild(CString("param"));
        ASSERT_NE(param, nullptr);
        // This parameter is how one handler on the row serves all buttons: it reads "index" to
        // learn which button the event came from.
        EXPECT_EQ(attr(param, "attr"), "index");
        EXPECT_EQ(param->getAttrInt(CString("value")), i);
        for (const auto& [name, onEvent, runEvent] : commands) {
            SCOPED_TRACE(name);
            CObject* command = button->findChild(CString(name));
            ASSERT_NE(command, nullptr);
            EXPECT_EQ(attr(command, "on-event"), onEvent);
            EXPECT_EQ(attr(command, "run-event"), runEvent);
            // Target and parameters are given by full name, so the command does not depend on
            // where the name would be looked up from.
            EXPECT_EQ(attr(command, "run-event-target"), utf8(made->fullName()));
            EXPECT_EQ(attr(command, "run-event-params"), utf8(params->fullName()));
            // The x-button command alone forwards an argument of the mouse event. Without it the
            // row would know that an x-button was released but not which one, and could not choose
            // a direction.
            EXPECT_EQ(attr(command, "run-event-forward-params"),
                      std::string(name) == "cmd-xbutton" ? "xbutton" : "");
        }
    }
}

// makeRow returns the error text and still hands out the row, so the test can look at what a
// failed build leaves behind.
TEST_F(SelectorTest, AMissingTemplateFailsTheRowWhichKeepsOnlyTheButtonsMade) {
    CSelector* made = nullptr;
    EXPECT_NE(makeRow("test:recording-selector", "no-button",
                      {{"button-count", "2"}, {"button-tag", "test:none"}}, &made)
                  .find("Run-time template 'test:none' does not exist."),
              std::string::npos);
    ASSERT_NE(made, nullptr);
    // With the button template missing nothing could be made, so the array is empty and not filled
    // with null entries.
    EXPECT_EQ(made->buttons.count(), 0);

    // The first button is made before its commands fail.
    EXPECT_NE(makeRow("test:recording-selector", "no-command",
                      {{"button-count", "3"}, {"view-command-tag", "test:no-command"}}, &made)
                  .find("Run-time template 'test:no-command' does not exist."),
              std::string::npos);
    ASSERT_NE(made, nullptr);
    // Building stops at the first error: of the three requested buttons only button0 exists, and
    // it stays listed in the array as well as findable as a child.
    ASSERT_EQ(made->buttons.count(), 1);
    EXPECT_EQ(made->buttons[0], made->findChild(CString("button0")));
    EXPECT_EQ(made->findChild(CString("button1")), nullptr);
}

// The attribute and a direct quiet call move the active button without notifying; a click goes
// through the same setActiveButton but with notify set.
TEST_F(SelectorTest, ClicksAndActiveButtonMoveTheActiveButtonAndOnlyClicksNotify) {
    TRecordingSelector* made = recording("plain", {{"button-count", "3"}, {"active-button", "1"}});
    ASSERT_NE(made, nullptr);
    // The text from active() is the row's index, a colon and then the is-active flag of each
    // button. "1: 0 1 0" means index 1 of three, with only the middle button lit.
    EXPECT_EQ(active(made), "1: 0 1 0");
    // Empties the record, so that calls made while the row was built do not count in the
    // comparisons below.
    made->take();

    // The current index again walks nothing: an inconsistent button stays as it is.
    ASSERT_EQ(takeMessage(made->buttons[2]->setAttrInt(CString("is-active"), 1, true)), "");
    EXPECT_EQ(takeMessage(made->setActiveButton(1, false)), "");
    EXPECT_EQ(active(made), "1: 0 1 1");
    ASSERT_EQ(takeMessage(made->buttons[2]->setAttrInt(CString("is-active"), 0, true)), "");

    // One index below the row and one just past its end: both become -1, whatever the value was,
    // and the button that was lit goes dark.
    for (int32_t outside : {-5, 3}) {
        // Puts button 1 back first. Otherwise the second pass would start at -1 already and prove
        // nothing about switching a button off.
        EXPECT_EQ(takeMessage(made->setAttrInt(CString("active-button"), 1, true)), "");
        EXPECT_EQ(takeMessage(made->setActiveButton(outside, false)), "");
        EXPECT_EQ(active(made), "-1: 0 0 0") << outside;
    }
    made->take();

    EXPECT_EQ(click(made, 2), "");
    EXPECT_EQ(active(made), "2: 0 0 1");
    EXPECT_EQ(made->take(), Lines{"2 notify -> 2"});
    // A release that names no button turns every button off.
    EXPECT_EQ(send(made, "button-released"), "");
    EXPECT_EQ(active(made), "-1: 0 0 0");
    EXPECT_EQ(made->take(), Lines{"-1 notify -> -1"});
    // Naming index 0 explicitly must select the first button, so a given 0 is told apart from a
    // missing index, which selected none just above.
    EXPECT_EQ(send(made, "button-released", "index", 0), "");
    EXPECT_EQ(made->take(), Lines{"0 notify -> 0"});
}

// The key is the part of the title after the separator. After a rebuild the row compares the key
// at the active index with the one it had before; the visible name plays no part.
TEST_F(SelectorTest, ARebuildKeepsTheActiveIndexWhileItsKeyStaysElseSelectsTheFirstButton) {
    struct Case {
        const char* name;
        int32_t activeBefore;
        std::initializer_list<const char*> before;
        std::initializer_list<const char*> after;
        Lines calls;
        std::string active;
    };
    // "Renamed;2" still has key 2 at index 1, so only the quiet call is logged. "Side;5" has
    // another key and a row of one has no index 1, so a notifying move to 0 follows; on an emptied
    // row that move ends at -1. With no active button there is nothing to compare and nothing is
    // selected. An active button whose old title was empty keeps its index although the new item
    // has key 4.
    const Case cases[] = {
        {"same key", 1, {"Main;1", "Side;2"}, {"Main;1", "Renamed;2", "Aux;3"}, {"1 quiet -> 1"}, "1: 0 1 0"},
        {"other key",
         1,
         {"Main;1", "Side;2"},
         {"Main;1", "Side;5"},
         {"1 quiet -> 1", "0 notify -> 0"},
         "0: 1 0"},
        {"row too short", 1, {"Main;1", "Side;2"}, {"Main;1"}, {"1 quiet -> 1", "0 notify -> 0"}, "0: 1"},
        {"to empty", 0, {"Main;1"}, {}, {"0 quiet -> 0", "0 notify -> -1"}, "-1:"},
        {"none active", -1, {"Main;1", "Side;2"}, {"Other;7"}, {"-1 quiet -> -1"}, "-1: 0"},
        {"empty title", 0, {"", "Side;2"}, {"New;4", "Side;2"}, {"0 quiet -> 0"}, "0: 1 0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is filled before the row is made, so the first build already uses the case's
        // items and the later change is the only rebuild measured.
        setItems("group-titles", c.before);
        const std::string name = "rebuilt" + std::to_string(n++);
        const std::string activeText = std::to_string(c.activeBefore);
        TRecordingSelector* made = recording(name.c_str(), {{"button-title-list", "ui.group-titles"},
                                                            {"separator-char", ";"},
                                                            {"active-button", activeText.c_str()}});
        ASSERT_NE(made, nullptr);
        // Drops the calls logged during construction, leaving just those of the rebuild.
        made->take();
        setItems("group-titles", c.after); // "values-changed" rebuilds the row
        // The rebuild waits for the event loop; without this the record would still be empty and
        // the old buttons would be in place.
        loop.pump();
        EXPECT_EQ(made->take(), c.calls);
        EXPECT_EQ(active(made), c.active);
        // The cases share one list. A row left alive would be rebuilt again by the setItems calls
        // of the next case.
        CObject::destroyTree(made);
    }
}

// The widths of a row sized by its titles: with room to spare the narrowest buttons rise to one
// level and the others keep their needs; without, the widest come down to one level. The pixels
// that rounding the level leaves go one each to the levelled buttons from the left.
TEST_F(SelectorTest, ARowSizedByItsTitlesSharesItsWidthNarrowestFirst) {
    struct Case {
        std::vector<int32_t> needs;
        int32_t room;
        std::vector<int32_t> widths;
    };
    // For needs 10, 40, 12 in 81 the even share is 27, which 40 exceeds, so it keeps its 40 and
    // the other two share 41: 20 each and the odd pixel to the first. For 30, 50, 10 in 61 the
    // share is about 20, the 10 stays below it, and 51 is split into 26 and 25. In every case with
    // buttons the widths add up to exactly the room.
    const Case cases[] = {
        {{10, 20, 30}, 90, {30, 30, 30}},         // all at the level
        {{10, 40, 12}, 80, {20, 40, 20}},         // the wide one keeps its need
        {{10, 40, 12}, 81, {21, 40, 20}},         // one pixel left by the level 20.5
        {{10, 40, 12, 11}, 89, {17, 40, 16, 16}}, // 16.33: 16s and one 17 from the left
        {{30, 50, 20}, 60, {20, 20, 20}},         // too little room: the widest come down
        {{30, 50, 10}, 61, {26, 25, 10}},         // to 25.5, the narrow one kept
        {{}, 40, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.needs) + " in " + std::to_string(c.room));
        CArray<int32_t> needs, widths;
        for (const int32_t need : c.needs) needs.add(need);
        CSelector::shareWidth(needs, c.room, widths);
        // Copied into a standard vector so that the comparison works directly and a failure prints
        // the widths.
        EXPECT_EQ(std::vector<int32_t>(widths.begin(), widths.end()), c.widths);
    }
}

// A row sized by its titles, placed and then narrowed and widened: each time its buttons fill it
// side by side with every title inside its button; a title that cannot fit is cut to one that
// does, ending in '.', with the whole title as its button's hint, and comes back whole, without the
// hint, once the row is wide again.
TEST_F(SelectorTest, ARowSizedByItsTitlesFitsThemAgainWhenItsWidthChanges) {
    CSelector* made =
        row("test:recording-selector", "fitted",
            {{"button-width", "titles"}, {"button-title-list", "ui.group-titles"}, {"separator-char", ";"}});
    ASSERT_NE(made, nullptr);
    const std::vector<std::string> whole = {"Main", "Side", "Aux"};
    // Wide, narrow, wide again: the last pass equals the first in size, so it shows that the cut
    // titles and their hints do not stick.
    for (const double width : {200.0, 64.0, 200.0}) {
        SCOPED_TRACE(width);
        viewtest::place(made, 0, 0, width, 20);
        viewtest::layOut(made->rootView);
        // The right edge of the previous button. Each button must start exactly there, which rules
        // out both gaps and overlaps, and after the last one it must equal the row's width.
        double right = 0.0;
        int32_t cut = 0;
        for (int32_t i = 0; i < made->buttons.count(); ++i) {
            auto* button = dynamic_cast<CView*>(made->buttons[i]);
            auto* label = dynamic_cast<CTextView*>(button->findChild(CString("label")));
            ASSERT_TRUE(button->viewArea && label && label->textWrapper);
            const std::string title = attr(button, "title");
            if (title != whole[size_t(i)]) {
                ++cut;
                // The title without its final dot has to be a beginning of the whole one: rfind
                // with start position 0 can match only at the front, so 0 means "starts with".
                EXPECT_EQ(whole[size_t(i)].rfind(title.substr(0, title.size() - 1), 0), 0u) << title;
                EXPECT_EQ(title.back(), '.') << title;
                EXPECT_EQ(attr(button, "hint"), whole[size_t(i)]);
            } else {
                EXPECT_EQ(attr(button, "hint"), "");
            }
            const CRect plate = button->viewArea->totalRect();
            EXPECT_NEAR(plate.x, right, 1e-6) << title;
            right = plate.x + plate.width;
            const CTextLine* line = label->textWrapper->firstLine();
            ASSERT_NE(line, nullptr);
            // The line's x counts from the left edge of the label's area, so both are added to
            // compare the text with the button's edges.
            const double left = label->viewArea->totalRect().x + line->x;
            // At least one pixel stays free on either side, so text touching the button's edge
            // counts as not fitting.
            EXPECT_GE(left, plate.x + 1.0) << title;
            EXPECT_LE(left + line->width, right - 1.0) << title;
        }
        EXPECT_NEAR(right, width, 1e-6);
        // Ties the cutting to the width in both directions: at 64 some title must have been cut,
        // at 200 none may be.
        EXPECT_EQ(cut > 0, width < 100.0);
    }
}

// ---- The channel-group row ----------------------------------------------------------------------

class SelectorGroupTest : public SelectorTest {
protected:
    void SetUp() override {
        SelectorTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so the failure
        // is checked here before the tree is searched.
        if (HasFatalFailure()) return;
        groupSelector = find<CParamGroupSelector>("rows-groupsel");
        label = find<CObject>("rows.label-view.label");
        ASSERT_TRUE(groupSelector && label);
    }
    // Makes a group row bound to the shared title list, label and group selector. The opposite row
    // is left empty and the right button off, so a test has to ask for both.
    CSelectorGroup* groupRow(const char* name, const Attrs& more = {}) {
        Attrs attrs = {{"button-tag", "ui:button-groupsel"},
                       {"button-title-list", "ui.group-titles"},
                       {"separator-char", ";"},
                       {"group-label", "^label-view.label"},
                       {"group-selector", "ui.rows-groupsel"},
                       {"is-right-click-allowed", "false"},
                       {"group-selector-opposite", ""}};
        // Appended after the defaults, so a test's value for the same attribute comes later in the
        // list. The tests rely on that later value winning, for example when an empty
        // "group-selector" replaces the default.
        for (const auto& pair : more) attrs.push_back(pair);
        return dynamic_cast<CSelectorGroup*>(row("ui:selector-group", name, attrs));
    }
    // Both pointers refer to objects found in the tree during SetUp; the fixture does not delete
    // them.
    CParamGroupSelector* groupSelector = nullptr;
    CObject* label = nullptr;
};

// Control runs both ways: a click on the row sets the selector's group, and a change of the
// selector moves the row.
TEST_F(SelectorGroupTest, TheRowFollowsTheGroupSelectorAndAClickSetsIt) {
    CSelectorGroup* made = groupRow("groups");
    ASSERT_NE(made, nullptr);
    // No active button was given, so index 1 comes from the group selector, which starts at group
    // 1.
    EXPECT_EQ(active(made), "1: 0 1 0");
    EXPECT_EQ(attr(label, "title"), "Group");
    EXPECT_EQ(titles(made), (Lines{"Main|Main;1", "Side|Side;2", "Aux|Aux;3"}));

    EXPECT_EQ(click(made, 2), "");
    EXPECT_EQ(groupSelector->currentGroup, 2);
    EXPECT_EQ(active(made), "2: 0 0 1");

    // A change made elsewhere moves the row without a second change of the group.
    EXPECT_EQ(takeMessage(groupSelector->setGroupIndex(0)), "");
    EXPECT_EQ(active(made), "0: 1 0 0");
    EXPECT_EQ(groupSelector->currentGroup, 0);
    EXPECT_EQ(send(made, "group-change", "index", 1), "");
    EXPECT_EQ(active(made), "1: 0 1 0");
    // A group no button has changes nothing.
    EXPECT_EQ(send(made, "group-change", "index", 6), "");
    EXPECT_EQ(active(made), "1: 0 1 0");
}

// A key that is no number reads as 0, so it matches just as a real 0 does, and the first match
// from the left wins: "Odd;x" before "Zero;0" in the first case, "Zero;0" before "Odd;" in the
// second.
TEST_F(SelectorGroupTest, AGroupChangeWithoutIndexPicksTheFirstButtonKeyedZeroOrUnreadable) {
    struct Case {
        std::initializer_list<const char*> items;
        std::string active;
    };
    const Case cases[] = {
        {{"Main;1", "Odd;x", "Zero;0"}, "1: 0 1 0"},
        {{"Main;1", "Zero;0", "Odd;"}, "1: 0 1 0"},
        {{"Main;1", "Side;2"}, "0: 1 0"}, // no such button: the row stays where it was
    };
    int n = 0;
    for (const Case& c : cases) {
        setItems("group-titles", c.items);
        // The row takes its start from the selector, so it begins at button 0. An active button of
        // 1 afterwards can then only come from the event.
        ASSERT_EQ(takeMessage(groupSelector->setGroupIndex(0)), "");
        CSelectorGroup* made = groupRow(("keys" + std::to_string(n++)).c_str());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(send(made, "group-change"), "");
        EXPECT_EQ(active(made), c.active) << n;
        CObject::destroyTree(made);
    }
}

TEST_F(SelectorGroupTest, XButtonsAndTheWheelStepThroughTheRowWrappingAndTheGroupFollows) {
    struct Case {
        int32_t start;
        const char* event;
        const char* argument;
        int32_t value;
        int32_t active;
    };
    // X-button 1 and a positive wheel delta step forward, x-button 2 and a negative delta step
    // back; a delta of 0 also steps back, from 1 to 0. With three buttons, forward from 2 wraps to
    // 0 and back from 0 wraps to 2. With none active, forward enters at the first button and back
    // at the last.
    const Case cases[] = {
        {2, "mouse-xbutton-release", "xbutton", 1, 0},
        {0, "mouse-xbutton-release", "xbutton", 2, 2},
        {1, "mouse-xbutton-release", "xbutton", 1, 2},
        {-1, "mouse-xbutton-release", "xbutton", 1, 0},
        {-1, "mouse-xbutton-release", "xbutton", 2, 2},
        {2, "mouse-wheel", "delta", 1, 0},
        {0, "mouse-wheel", "delta", -1, 2},
        {1, "mouse-wheel", "delta", 0, 0},
    };
    CSelectorGroup* made = groupRow("steps");
    // A row with no button active stays so only without a group selector, which would name one.
    CSelectorGroup* loose = groupRow("loose", {{"group-selector", ""}});
    ASSERT_TRUE(made && loose);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + std::to_string(c.value) + " from " +
                     std::to_string(c.start));
        CSelectorGroup* target = c.start < 0 ? loose : made;
        // A quiet move only sets the starting point; the group is expected to follow the step
        // itself.
        EXPECT_EQ(takeMessage(target->setActiveButton(c.start, false)), "");
        EXPECT_EQ(target->activeButton, c.start);
        // Over any button of the row.
        EXPECT_EQ(send(target->buttons[1], c.event, c.argument, c.value), "");
        EXPECT_EQ(target->activeButton, c.active);
        if (target == made) {
            EXPECT_EQ(groupSelector->currentGroup, c.active);
        }
    }
}

TEST_F(SelectorGroupTest, AnEmptyRowSetsGroupZeroAndTheLabelReadsNoGroups) {
    CSelectorGroup* made = groupRow("emptied");
    ASSERT_NE(made, nullptr);
    // The group must not be 0 beforehand, or the change to 0 below would not be visible.
    ASSERT_EQ(groupSelector->currentGroup, 1);
    setItems("group-titles", {});
    loop.pump();
    EXPECT_EQ(made->buttons.count(), 0);
    EXPECT_EQ(made->activeButton, -1);
    EXPECT_EQ(groupSelector->currentGroup, 0);
    EXPECT_EQ(attr(label, "title"), "No groups");
    // Stepping an empty row changes nothing.
    EXPECT_EQ(send(made, "button-xbutton", "xbutton", 1), "");
    EXPECT_EQ(made->activeButton, -1);

    setItems("group-titles", {"Main;1", "Side;2"});
    loop.pump();
    // Refilling brings the row back to a valid index: button 0, in line with group 0 that the
    // emptied row had set.
    EXPECT_EQ(active(made), "0: 1 0");
    EXPECT_EQ(attr(label, "title"), "Group");
}

// The driving row remembers the pressed button in pressedButton and shows it on the opposite row
// through is-temp-pushed. Only the release makes that button active there.
TEST_F(SelectorGroupTest, TheRightButtonPushesAndActivatesTheOppositeRowsButton) {
    CSelectorGroup* other = groupRow("other");
    ASSERT_NE(other, nullptr);
    // Kept as a separate string because the name is still needed for the log check after the row
    // itself is destroyed.
    const std::string otherName = utf8(other->fullName());
    CSelectorGroup* made = groupRow(
        "driver", {{"is-right-click-allowed", "true"}, {"group-selector-opposite", otherName.c_str()}});
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(other->activeButton, 1);
    // Reads the opposite row's button afresh on each call. It holds a plain pointer to that row,
    // so it must not be called once the row is destroyed.
    auto pushed = [other] { return other->buttons[1]->getAttrInt(CString("is-temp-pushed")); };
    CObject* button = made->buttons[1];

    // Pressed, out, in, released.
    std::vector<int32_t> trace;
    for (const char* event : {"mouse-press-r", "mouse-exit", "mouse-enter"}) {
        EXPECT_EQ(send(button, event), "") << event;
        trace.push_back(pushed());
    }
    // Leaving the button took the pushed look away but did not end the press; that is why entering
    // again could restore it.
    EXPECT_EQ(made->pressedButton, 1);
    // Moves the opposite row off index 1, so that finding 1 active after the release proves the
    // release set it.
    EXPECT_EQ(takeMessage(other->setActiveButton(0, false)), "");
    EXPECT_EQ(send(button, "mouse-release-r"), "");
    trace.push_back(pushed());
    EXPECT_EQ(trace, (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_EQ(made->pressedButton, -1);
    EXPECT_EQ(other->activeButton, 1);
    EXPECT_EQ(groupSelector->currentGroup, 1);

    // Cancelled instead: the opposite row keeps its active button.
    EXPECT_EQ(takeMessage(other->setActiveButton(2, false)), "");
    EXPECT_EQ(send(button, "mouse-press-r"), "");
    EXPECT_EQ(pushed(), 1);
    EXPECT_EQ(send(button, "mouse-cancel-r"), "");
    EXPECT_EQ(pushed(), 0);
    EXPECT_EQ(other->activeButton, 2);
    EXPECT_EQ(made->pressedButton, -1);

    // A destroyed opposite row is looked up again, found missing and left alone.
    CObject::destroyTree(other);
    RecordingLog log;
    EXPECT_EQ(send(button, "mouse-press-r"), "");
    EXPECT_EQ(send(button, "mouse-release-r"), "");
    // The row reports the name it could not find and returns no error, so the press and release
    // above still succeed.
    EXPECT_TRUE(log.contains("Opposite group selector not found: " + otherName))
        << ::testing::PrintToString(log.lines);
    // The press is tracked independently of the opposite row: it was cleared by the release even
    // though there was nothing to drive.
    EXPECT_EQ(made->pressedButton, -1);
}

TEST_F(SelectorGroupTest, WithoutAnOppositeRowTheRightButtonOnlyTracksThePressedButton) {
    // A second row on the same group selector, not named as opposite, to show that the right
    // button does not reach a row merely because it shares the group.
    CSelectorGroup* other = groupRow("untouched");
    CSelectorGroup* made = groupRow("alone", {{"is-right-click-allowed", "true"}});
    ASSERT_TRUE(other && made);
    RecordingLog log;
    EXPECT_EQ(send(made->buttons[2], "mouse-press-r"), "");
    EXPECT_EQ(made->pressedButton, 2);
    EXPECT_EQ(send(made->buttons[2], "mouse-release-r"), "");
    EXPECT_EQ(made->pressedButton, -1);
    EXPECT_EQ(active(other), "1: 0 1 0");
    EXPECT_EQ(active(made), "1: 0 1 0");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(other->buttons[i]->getAttrInt(CString("is-temp-pushed")), 0);
    // An empty opposite name means that none is wanted, so it must not be reported as a row that
    // was not found.
    EXPECT_FALSE(log.contains("Opposite group selector"));
}

} // namespace tml::selectorbasetest
