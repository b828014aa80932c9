// The control array against the real audio side: items made and released as the count follows the
// title list, "object-count" or a count parameter; each item's value index, title and error state
// from the values parameter and the value list; the disabled state; choices from popups and by
// text written as one edit gesture or one combined entry; and the default toggle.
#include "UI/UIParamTestSupport.h"

#include "UI/CControlArray.h"
#include "UI/Controls/CButton.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tml::controlarraytest {

using namespace tml::uiparamtest;

using Lines = std::vector<std::string>;
using Attrs = std::vector<std::pair<const char*, const char*>>;

// Loads a small UI description, builds control arrays from its templates under one panel and
// compares them, as lines of text, with what the parameter bridges, value lists and attributes
// should produce. Values set through a bridge come back only when the loop is pumped, and released
// items leave the panel at the same point, so the order of change, pump and check matters. The
// sent commands and the edits collect in shared logs that must be emptied before the step under
// test. The using declarations and public members let the lambdas of kChoiceCases, which are not
// members, drive the fixture.
class ControlArrayTest : public UIParamTestBase {
public:
    using UIParamTestBase::connector;
    using UIParamTestBase::create;
    using UIParamTestBase::loop;
    using UIParamTestBase::provider;
    using UIParamTestBase::ui;

    void SetUp() override {
        UIParamTestBase::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it has to be checked here
        // before ui is used.
        if (HasFatalFailure()) return;
        const Lines errors = takeEntries(ui->loadDescription(CString("Test/UI/ControlArray.xml"), false));
        ASSERT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        panel = find<CObject>("panel");
        ASSERT_NE(panel, nullptr);
        // Pumped before the logs are emptied, so that whatever loading left queued is discarded
        // too and a test sees only its own traffic.
        loop.pump();
        connector->takeSent();
        provider.edits.clear();
    }

    // An array made from a template of the fixture with attributes that win over the template's;
    // message receives the first error, empty for success.
    CControlArray* make(const char* tag, const Attrs& attrs, std::string* message = nullptr) {
        CAttrMap overrides;
        for (const auto& [name, value] : attrs) overrides.setFromText(name, CString(value));
        CObject* made = nullptr;
        // The counter rises before the name is built, even when making the array fails: the first
        // call gives "array1", the second "array2". nextArrayName predicts this name and so must
        // be called before make.
        const std::string name = "array" + std::to_string(++m_arrays);
        const std::string error = takeMessage(
            panel->createChild(made, CString(tag), CString(name.c_str()), true, &overrides, nullptr));
        // A caller that passes message expects to judge the error itself, so nothing is reported
        // here. Without it, an error fails the test, though the test runs on.
        if (message)
            *message = error;
        else
            EXPECT_EQ(error, "") << tag;
        // Gives null when nothing was made or the object is of another type, which is why the
        // tests check the result before using it.
        return dynamic_cast<CControlArray*>(made);
    }
    // An array made as make does, after which nothing sent or begun so far is remembered (the
    // change combiner opens its first entry when it is made).
    CControlArray* fresh(const char* tag, const Attrs& attrs) {
        CControlArray* array = make(tag, attrs);
        loop.pump();
        connector->takeSent();
        provider.edits.clear();
        return array;
    }
    // The full name the next array will get.
    std::string nextArrayName() const { return "ui.panel.array" + std::to_string(m_arrays + 1); }

    // The items as "name index incr title", in child order (the value-list wrapper and the UI
    // parameters left out).
    static Lines items(const CControlArray* array) {
        Lines out;
        for (int i = 0; i < array->childCount(); ++i) {
            const CObject* child = array->child(i);
            const std::string name = utf8(child->getAttrString(CString("name")));
            // Searching backwards from position 0 can match only at the start, so "object0" is
            // kept and "ui-param-values" is skipped. An item that has been released but not yet
            // destroyed is still a child and is still listed.
            if (name.rfind("object", 0) != 0) continue;
            out.push_back(name + " " + attr(child, "object-index") + " " + attr(child, "object-index-incr") +
                          " " + attr(child, "object-title"));
        }
        return out;
    }
    // Each item's "object-value", "object-value-title" and whether its state view shows "error".
    static Lines values(const CControlArray* array) {
        Lines out;
        // Goes through the array's own row and not through its children, so a released item
        // disappears from this list at once while items() shows it until the next pump.
        for (const CView* item : array->objects) {
            const CView* stateView = dynamic_cast<const CView*>(item->findObject(CString(".button")));
            // The button counts as the state view only if it exists, is a view and is named by the
            // item's "object-state-path". Otherwise the error state is looked for on the item
            // itself.
            if (!stateView || attr(item, "object-state-path") != ".button") stateView = item;
            out.push_back(attr(item, "object-value") + " " + attr(item, "object-value-title") +
                          (stateView->activeStates.find(CString("error")) ? " error" : ""));
        }
        return out;
    }
    // Whether a parameter change went out since the last look.
    bool wroteParams() {
        // Reading the log also empties it, so a second call straight afterwards returns false, and
        // entries other than "change-param" are lost with it.
        const Lines sent = connector->takeSent();
        return std::find(sent.begin(), sent.end(), "change-param") != sent.end();
    }
    static std::string attr(const CObject* object, const char* name) {
        return utf8(object->getAttrString(CString(name)));
    }
    static std::string set(CObject* object, const char* name, const char* text) {
        return takeMessage(object->setAttribute(CString(name), CString(text), true));
    }
    CUIParam* valuesParam(CControlArray* array) {
        return dynamic_cast<CUIParam*>(array->findChild(CString("ui-param-values")));
    }
    // Sets an element of a parameter through its bridge and lets the audio side's update come back.
    void setParam(const char* bridgeName, int32_t element, double value) {
        CUIParamValue plain;
        plain[0] = value;
        bridge(bridgeName)->setValue(0, element, plain);
        loop.pump();
    }
    double bands(int32_t element) { return bridged(bridge("bands-bridge"), 0, element); }
    // The popup result of item index's button, as the button passes it to the array.
    std::string choose(CControlArray* array, int32_t item, int32_t index, bool combine) {
        // The event is run on the item's button and not on the array, so the way from button to
        // array is tested as well. The item must be an index the row currently holds.
        CObject* button = array->objects[item]->findChild(CString("button"));
        EXPECT_NE(button, nullptr);
        CAttrMap arguments;
        arguments.setInt("index", index);
        // The argument is left out, not set to 0, when the change should not be combined.
        if (combine) arguments.setInt("combine-changes", 1);
        return takeMessage(button->runEvent(CString("popup-result"), arguments));
    }

    // Parent of the arrays the tests make; looked up in SetUp once the description is loaded.
    CObject* panel = nullptr;
    // Number of arrays asked for so far, which keeps their names distinct within the panel. It
    // starts at 0 for each test, as every test gets a new fixture object.
    int m_arrays = 0;
};

TEST_F(ControlArrayTest, CountsFromTitlesAttributeAndParameterMakeTheItems) {
    struct Case {
        const char* name;
        const char* tag;
        Attrs attrs;
        Lines items;
    };
    const Case cases[] = {
        {"three by object-count",
         "test:ca",
         {{"object-count", "3"}},
         {"object0 0 1 ?", "object1 1 2 ?", "object2 2 3 ?"}},
        {"-1 leaves the row empty", "test:ca", {{"object-count", "-1"}}, {}},
        {"a count below -1 counts as none", "test:ca", {{"object-count", "-2"}}, {}},
        {"a huge count is refused", "test:ca", {{"object-count", "1000000"}}, {}},
        {"the title list wins over object-count",
         "test:ca",
         {{"object-count", "1"}, {"object-title-list", "ui.titles"}},
         {"object0 0 1 In 1", "object1 1 2 In 2", "object2 2 3 Side"}},
        {"an empty title list makes none", "test:ca", {{"object-title-list", "ui.no-titles"}}, {}},
        {"the count parameter wins over object-count",
         "test:ca-count",
         {{"object-count", "1"}},
         {"object0 0 1 ?", "object1 1 2 ?", "object2 2 3 ?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter has to listen before the array exists, because the ready event is sent while
        // the array is being made. It therefore listens to the full name the array is about to
        // get. The position of the case in the table, 0 for the first, keeps the counters' own
        // names apart.
        CObject* counter = nullptr;
        ASSERT_EQ(
            create(ui, "test:event-counter", ("ready" + std::to_string(&c - cases)).c_str(), {}, &counter),
            "");
        counter->listenObject(CString(nextArrayName().c_str()), CString("control-array-ready"),
                              CString("count"));
        CControlArray* array = make(c.tag, c.attrs);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(items(array), c.items);
        EXPECT_EQ(array->objects.count(), int(c.items.size()));
        // One event is expected for an empty row as well, as in the cases with count -1 and with
        // the empty title list.
        EXPECT_EQ(dynamic_cast<TestEventCounter*>(counter)->count, 1);
    }
    // Making arrays, whatever their count came from, must not write to a parameter.
    EXPECT_FALSE(wroteParams());
}

// Goes from 2 to 4 items, then down to 1, then to none. Comparing pointers shows that the first
// two items are kept when the row grows and not made anew.
TEST_F(ControlArrayTest, GrowingMakesOnlyTheNewItemsAndShrinkingReleasesTheLastOnes) {
    CControlArray* array = make("test:ca", {{"object-count", "2"}});
    ASSERT_NE(array, nullptr);
    CView* first = array->objects[0];
    CView* second = array->objects[1];
    ASSERT_EQ(takeMessage(array->changeObjectCount(4)), "");
    EXPECT_EQ(items(array), (Lines{"object0 0 1 ?", "object1 1 2 ?", "object2 2 3 ?", "object3 3 4 ?"}));
    EXPECT_EQ(array->objects[0], first);
    EXPECT_EQ(array->objects[1], second);

    // Copied before shrinking because the row then forgets these items. The pointers may be used
    // only until the loop is pumped, which destroys the views.
    CView* gone[] = {array->objects[1], array->objects[2], array->objects[3]};
    ASSERT_EQ(takeMessage(array->changeObjectCount(1)), "");
    EXPECT_EQ(array->objects.count(), 1);
    for (CView* item : gone) EXPECT_EQ(attr(item, "is-hidden"), "1");
    EXPECT_EQ(items(array).size(), 4u); // released through the event bridge, not yet destroyed
    loop.pump();
    EXPECT_EQ(items(array), Lines{"object0 0 1 ?"});

    // A negative count empties the row; a huge one changes nothing.
    ASSERT_EQ(takeMessage(array->changeObjectCount(-7)), "");
    EXPECT_EQ(array->objects.count(), 0);
    loop.pump();
    EXPECT_EQ(items(array), Lines{});
    // One more than the limit is refused without an error message, and the row stays as it was,
    // here empty.
    ASSERT_EQ(takeMessage(array->changeObjectCount(CControlArray::kMaxObjects + 1)), "");
    EXPECT_EQ(array->objects.count(), 0);
}

TEST_F(ControlArrayTest, TheCountParameterResizesAndABelowZeroCountEmpties) {
    CControlArray* array = make("test:ca-count", {});
    ASSERT_NE(array, nullptr);
    // Each step starts from the row the last one left: 5 shrinks to 2 (2.4 rounded down), grows to
    // 3 (2.5 rounded up), is emptied by -2, stays empty at -0.4 and grows again to 1. setParam
    // pumps the loop, so the released items are gone when the children are counted.
    const std::pair<double, int> steps[] = {{5.0, 5}, {2.4, 2}, {2.5, 3}, {-2.0, 0}, {-0.4, 0}, {1.0, 1}};
    for (const auto& [value, count] : steps) {
        SCOPED_TRACE(value);
        setParam("single-bridge", 0, value);
        EXPECT_EQ(array->objects.count(), count);
        EXPECT_EQ(items(array).size(), size_t(count));
    }
}

TEST_F(ControlArrayTest, InitFailsWithoutTagOrView) {
    const std::pair<const char*, const char*> cases[] = {{"", "Object tag not defined."},
                                                         {"test:ca-no-view", "Object is not a view."}};
    for (const auto& [tag, expected] : cases) {
        SCOPED_TRACE(tag);
        std::string message;
        // The tag given here replaces the template's own. Passing message keeps the expected
        // failure from being reported by make.
        make("test:ca-values", {{"object-tag", tag}, {"object-count", "2"}}, &message);
        EXPECT_EQ(message, expected);
    }
    EXPECT_FALSE(wroteParams());
}

// An item's value index is the rounded value less the rounded minimum, then looked up in the list
// if there is one. With 2.6 and 0.4 that is 3 - 0 = 3; rounding the difference 2.2 would give 2.
// In the list 1, 3, 5 the number 3 stands at index 1, titled "three". A number the list does not
// hold gives -1, the title "?" and the error state.
TEST_F(ControlArrayTest, ValueIndexTitleAndErrorStateFollowTheParameterAndTheList) {
    struct Case {
        const char* name;
        const char* min;
        const char* value;
        Attrs attrs;
        std::string expected;
    };
    const Case cases[] = {
        {"both rounded half away from zero, no list", "0.4", "2.6", {}, "3 ? error"},
        {"translated through numbers 1, 3, 5", "0.4", "2.6", {{"object-value-list", "ui.odd"}}, "1 three"},
        {"the third of 0, 1, 5", "0", "5", {{"object-value-list", "ui.sparse"}}, "2 five"},
        {"an unavailable item shows without its marker",
         "0",
         "1",
         {{"object-value-list", "ui.sparse"}},
         "1 one"},
        {"a number the list lacks", "0", "3", {{"object-value-list", "ui.sparse"}}, "-1 ? error"},
        {"below the minimum without a list", "2", "0", {}, "-2 ? error"},
        {"past a list of two", "0", "5", {{"object-value-list", "ui.two"}}, "-1 ? error"},
        {"cut at the separator",
         "0",
         "0",
         {{"object-value-list", "ui.names"}, {"value-separator-char", ";"}},
         "0 Name"},
        {"two separators keep what is before the last",
         "0",
         "1",
         {{"object-value-list", "ui.names"}, {"value-separator-char", ";"}},
         "1 A;B"},
        {"a state path naming no view marks the item",
         "0",
         "9",
         {{"object-tag", "test:ca-item-unstated"}},
         "9 ? error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attrs attrs = c.attrs;
        // Starting with one item means that item 0 is updated by the parameter changes below,
        // while item 1 is made only after them.
        attrs.push_back({"object-count", "1"});
        CControlArray* array = make("test:ca-simple", attrs);
        ASSERT_NE(array, nullptr);
        CUIParam* param = valuesParam(array);
        ASSERT_NE(param, nullptr);
        ASSERT_EQ(set(param, "simple-min-value", c.min), "");
        ASSERT_EQ(set(param, "shared-attribute-value", c.value), "");
        // The update of the existing item, and a new item made while growing, agree.
        ASSERT_EQ(takeMessage(array->changeObjectCount(2)), "");
        EXPECT_EQ(values(array), (Lines{c.expected, c.expected}));
    }
}

// 4 is not among 1, 3, 5, so the item gets -1 and the error state. 5 is at index 2, and the same
// item must then lose the mark it was given.
TEST_F(ControlArrayTest, AValueBackInRangeClearsTheErrorState) {
    CControlArray* array = make("test:ca-simple", {{"object-count", "1"}, {"object-value-list", "ui.odd"}});
    ASSERT_NE(array, nullptr);
    CUIParam* param = valuesParam(array);
    ASSERT_EQ(set(param, "shared-attribute-value", "4"), "");
    EXPECT_EQ(values(array), Lines{"-1 ? error"});
    ASSERT_EQ(set(param, "shared-attribute-value", "5"), "");
    EXPECT_EQ(values(array), Lines{"2 five"});
}

// With 5 as the value, the list 0, 1, 5 gives index 2. After the list is replaced by the single
// entry "five;5", the same parameter value is found at index 0, without the parameter having
// changed.
TEST_F(ControlArrayTest, ChangedListsResizeRetitleAndRevalue) {
    CControlArray* array =
        make("test:ca-simple", {{"object-title-list", "ui.titles"}, {"object-value-list", "ui.sparse"}});
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(set(valuesParam(array), "shared-attribute-value", "5"), "");
    EXPECT_EQ(values(array), (Lines{"2 five", "2 five", "2 five"}));

    COwnedArray<CString> texts;
    texts.add(new CString("Left"));
    texts.add(new CString("Right"));
    ASSERT_EQ(takeMessage(find<CValueList>("titles")->setValues(texts)), "");
    // Three titles become two, so an item is released; it would still be listed as a child without
    // this pump.
    loop.pump();
    EXPECT_EQ(items(array), (Lines{"object0 0 1 Left", "object1 1 2 Right"}));

    texts.clear();
    texts.add(new CString("five;5"));
    ASSERT_EQ(takeMessage(find<CValueList>("sparse")->setValues(texts)), "");
    EXPECT_EQ(values(array), (Lines{"0 five", "0 five"}));
}

TEST_F(ControlArrayTest, NothingIsUpdatedBeforeTheArrayIsBuilt) {
    CObject* made = nullptr;
    ASSERT_EQ(panel->addChild(made, CString("ui:control-array"), CString("unbuilt"), false), nullptr);
    auto* array = dynamic_cast<CControlArray*>(made);
    ASSERT_NE(array, nullptr);
    CObject* view = nullptr;
    ASSERT_EQ(create(panel, "ui:view", "loose", {}, &view), "");
    // Put into the row by hand so that an update would have a view to write to. That
    // "object-value" is still absent afterwards shows that the update did nothing.
    array->objects.add(dynamic_cast<CView*>(view));
    EXPECT_EQ(takeMessage(array->updateObjectValues()), "");
    EXPECT_FALSE(view->hasAttr(CString("object-value")));
    // Taken out again because the view is a child of the panel and was not made by the array.
    array->objects.clear();
}

TEST_F(ControlArrayTest, AttributeModeGivesEveryItemTheArraysValue) {
    // Element 0 is set to 0 so that it differs from the array's own "object-value" of 1. Both
    // items showing "1 b" proves that the attribute is read and not the parameter.
    setParam("bands-bridge", 0, 0.0);
    CControlArray* array = make("test:ca-values", {{"is-attr-mode", "true"},
                                                   {"object-value", "1"},
                                                   {"object-count", "2"},
                                                   {"object-value-list", "ui.two"}});
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(values(array), (Lines{"1 b", "1 b"}));
}

TEST_F(ControlArrayTest, InactiveParametersDisableAndIgnoreInactiveValuesKeepsTheItems) {
    // The array is disabled when its parameter is inactive or when "is-disabled" is set; either is
    // enough. "false" cannot enable it on an idle parameter, and "true" disables it although the
    // bridge is active.
    CControlArray* idle = make("test:ca-idle", {{"object-count", "1"}, {"is-disabled", "false"}});
    ASSERT_NE(idle, nullptr);
    EXPECT_TRUE(idle->isDisabled);
    ASSERT_EQ(set(valuesParam(idle), "bridge", "ui.bands-bridge"), "");
    EXPECT_FALSE(idle->isDisabled);
    ASSERT_EQ(set(idle, "is-disabled", "true"), "");
    EXPECT_TRUE(idle->isDisabled);

    // Items 0 and 1 start with elements 0 and 1 of the bands, 10 and 11. Once the bridge is
    // switched to the idle one, "true" keeps these values and "false" lets both fall to 0.
    const std::pair<const char*, Lines> cases[] = {{"true", {"10 ? error", "11 ? error"}},
                                                   {"false", {"0 ? error", "0 ? error"}}};
    for (const auto& [ignore, expected] : cases) {
        SCOPED_TRACE(ignore);
        CControlArray* array =
            make("test:ca-values", {{"object-count", "2"}, {"is-ignore-inactive-values", ignore}});
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(values(array), (Lines{"10 ? error", "11 ? error"}));
        ASSERT_EQ(set(valuesParam(array), "bridge", "ui.idle-bridge"), "");
        EXPECT_TRUE(array->isDisabled);
        EXPECT_EQ(values(array), expected);
    }
}

TEST_F(ControlArrayTest, ElementAndSelectedObjectReadZeroForTexts) {
    CControlArray* array = make("test:ca", {{"object-count", "1"}});
    ASSERT_NE(array, nullptr);
    // The same array takes the texts in turn, so "abc" has to replace the earlier 7 by 0, and the
    // empty text the earlier -3. Negative numbers are kept.
    const std::pair<const char*, int32_t> cases[] = {{"7", 7}, {"abc", 0}, {"-3", -3}, {"", 0}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        ASSERT_EQ(set(array, "element", text), "");
        ASSERT_EQ(set(array, "selected-object", text), "");
        EXPECT_EQ(array->element, expected);
        EXPECT_EQ(array->selectedObject, expected);
    }
}

TEST_F(ControlArrayTest, SetObjectValueByStringPicksTheFirstMatch) {
    CControlArray* array = make("test:ca", {{"is-attr-mode", "true"},
                                            {"object-count", "2"},
                                            {"object-value-list", "ui.names"},
                                            {"value-separator-char", ";"}});
    ASSERT_NE(array, nullptr);
    // The steps build on each other, so a text that matches nothing must leave the previous
    // result: "zzz" keeps index 2 and "B" keeps index 0, which also shows that case matters.
    // "Name;3" is matched as a whole, although the title shown is cut to "Name".
    const std::pair<const char*, Lines> cases[] = {{"b", {"2 b", "2 b"}},
                                                   {"zzz", {"2 b", "2 b"}},
                                                   {"Name;3", {"0 Name", "0 Name"}},
                                                   {"B", {"0 Name", "0 Name"}}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        CAttrMap arguments;
        arguments.setFromText("string", CString(text));
        ASSERT_EQ(takeMessage(array->runEvent(CString("set-object-value-by-string"), arguments)), "");
        EXPECT_EQ(values(array), expected);
    }
    EXPECT_FALSE(wroteParams());
}

// Declared ahead because the case type names the fixture in its template argument, while the
// fixture needs the case type for its base class.
class ControlArrayChoiceTest;
using ChoiceCase = ActionCase<ControlArrayChoiceTest>;

class ControlArrayChoiceTest : public ControlArrayTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Builds a line of the edit log as the tables expect it: "begin" and "0:2" give "begin
// plugin.modMain.bands 0:2".
std::string bandsEdit(const char* what, const char* at) {
    return std::string(what) + " plugin.modMain.bands " + at;
}

// Each row holds a name, the action, and then what the action should leave behind: the commands
// sent, the edits begun and ended, and the resulting undo entries. The arrays come from fresh, so
// making them does not show up in these lists.
const ChoiceCase kChoiceCases[] = {
    {"a chosen item's number is written as one gesture",
     [](ControlArrayChoiceTest& t) {
         CControlArray* array =
             t.fresh("test:ca-values", {{"object-count", "3"}, {"object-value-list", "ui.odd"}});
         // Entry 1 of the list 1, 3, 5 carries the number 3, which is written to element 2, the
         // chosen item's own. The item's text is checked after a pump.
         EXPECT_EQ(t.choose(array, 2, 1, false), "");
         t.loop.pump();
         EXPECT_EQ(t.bands(2), 3.0);
         EXPECT_EQ(t.values(array)[2], "1 three");
     },
     {"create-undo-data", "change-param", "submit-undo-data"},
     {bandsEdit("begin", "0:2"), bandsEdit("end", "0:2")},
     {"Bands change (1)"}},
    {"an entry without a number writes its index",
     [](ControlArrayChoiceTest& t) {
         CControlArray* array =
             t.fresh("test:ca-values", {{"object-count", "3"}, {"object-value-list", "ui.odd"}});
         // The list has three entries, so 7 has no number to translate to and is written as 7.0.
         EXPECT_EQ(t.choose(array, 1, 7, false), "");
         EXPECT_EQ(t.bands(1), 7.0);
     },
     {"create-undo-data", "change-param", "submit-undo-data"},
     {bandsEdit("begin", "0:1"), bandsEdit("end", "0:1")},
     {"Bands change (1)"}},
    {"a combined step goes through the combiner",
     [](ControlArrayChoiceTest& t) {
         CControlArray* array =
             t.fresh("test:ca-values", {{"object-count", "3"}, {"object-value-list", "ui.odd"}});
         // Entries 2 and 0 write 5 and then 1 to the same element. Each step sends the same five
         // commands: the waiting undo entry is removed, one is created for the change and
         // submitted, and a new one is opened to wait for the next step.
         EXPECT_EQ(t.choose(array, 0, 2, true), "");
         EXPECT_EQ(t.bands(0), 5.0);
         EXPECT_EQ(t.choose(array, 0, 0, true), "");
         EXPECT_EQ(t.bands(0), 1.0);
     },
     {"remove-undo-data", "create-undo-data", "change-param", "submit-undo-data", "create-undo-data",
      "remove-undo-data", "create-undo-data", "change-param", "submit-undo-data", "create-undo-data"},
     {bandsEdit("begin", "0:0"), bandsEdit("end", "0:0"), bandsEdit("begin", "0:0"), bandsEdit("end", "0:0")},
     // Each step restarts the combiner, so the second merges into the first.
     {"Bands change (1)"}},
    {"unique values clear the other item holding the value",
     [](ControlArrayChoiceTest& t) {
         CControlArray* array = t.fresh(
             "test:ca-values",
             {{"object-count", "3"}, {"object-value-list", "ui.odd"}, {"is-unique-values-only", "true"}});
         // Makes item 0 hold the 3 that item 2 is about to get. This write leaves its own commands
         // and edits, so the logs are emptied after it.
         t.setParam("bands-bridge", 0, 3.0);
         t.connector->takeSent();
         t.provider.edits.clear();
         // Item 0 is reset to 0 and item 1, holding 11, is left alone. The edit of element 0 lies
         // inside that of element 2, which keeps both changes in one undo entry.
         EXPECT_EQ(t.choose(array, 2, 1, false), "");
         EXPECT_EQ(t.bands(0), 0.0);
         EXPECT_EQ(t.bands(1), 11.0);
         EXPECT_EQ(t.bands(2), 3.0);
     },
     {"create-undo-data", "change-param", "change-param", "submit-undo-data"},
     {bandsEdit("begin", "0:2"), bandsEdit("begin", "0:0"), bandsEdit("end", "0:0"), bandsEdit("end", "0:2")},
     {"Bands change (1)"}},
    {"disabled values update in attribute mode sets the value and runs the commands only",
     [](ControlArrayChoiceTest& t) {
         CControlArray* array = t.fresh("test:ca-values", {{"object-count", "2"},
                                                           {"object-value-list", "ui.two"},
                                                           {"is-attr-mode", "true"},
                                                           {"is-disable-values-update", "true"}});
         // The counter stands in for a command's effect: the command made below runs "count" on it
         // when the array gets "popup-result".
         CObject* counter = nullptr;
         EXPECT_EQ(t.create(t.ui, "test:event-counter", "commands", {}, &counter), "");
         EXPECT_EQ(
             t.create(
                 array, "ui:view-command", "command",
                 {{"on-event", "popup-result"}, {"run-event", "count"}, {"run-event-target", "ui.commands"}}),
             "");
         CAttrMap arguments;
         arguments.setInt("index", 1);
         // The array adds the chosen value and its text to the arguments it was passed, where they
         // can be read afterwards. Elements 0 and 1 keep 10 and 11, and the empty lists at the end
         // of this row require that nothing was sent or edited.
         EXPECT_EQ(takeMessage(array->runEvent(CString("popup-result"), arguments)), "");
         EXPECT_EQ(t.attr(array, "object-value"), "1");
         EXPECT_EQ(arguments.getInt(CString("object-value")), 1);
         EXPECT_EQ(utf8(arguments.getString(CString("object-value-string"))), "b");
         EXPECT_EQ(dynamic_cast<TestEventCounter*>(counter)->count, 1);
         EXPECT_EQ(t.values(array), (Lines{"1 b", "1 b"}));
         EXPECT_EQ(t.bands(0), 10.0);
         EXPECT_EQ(t.bands(1), 11.0);
     },
     {},
     {},
     {}},
};

TEST_P(ControlArrayChoiceTest, WritesTheChoice) {
    playActionCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Choices, ControlArrayChoiceTest, ::testing::ValuesIn(kChoiceCases));

// Element 1 has the default 11. From 40, the first toggle writes 11 and remembers 40, and the
// second brings 40 back.
TEST_F(ControlArrayTest, ToggleSwapsValueAndDefaultWithinTheRow) {
    CControlArray* array = make("test:ca-values", {{"object-count", "3"}});
    ASSERT_NE(array, nullptr);
    setParam("bands-bridge", 1, 40.0);
    const auto toggle = [&](int32_t index) {
        CAttrMap arguments;
        arguments.setInt("object-index", index);
        EXPECT_EQ(takeMessage(array->runEvent(CString("toggle-default-value"), arguments)), "");
        loop.pump();
    };
    toggle(1);
    EXPECT_EQ(bands(1), 11.0);
    toggle(1);
    EXPECT_EQ(bands(1), 40.0);
    // At its default with nothing remembered, an element stays at its default.
    toggle(2);
    EXPECT_EQ(bands(2), 12.0);

    // The log is emptied and the number of remembered values noted after the valid toggles, so
    // that the loop below is judged on its own.
    connector->takeSent();
    const int remembered = array->savedValues.find(0)->value().count();
    // A row of three has the indices 0 to 2. 3 is the first one past the end, -1 the first one
    // before it, and the two large ones would show up a table that grows to fit the index. None
    // may write a value or add a remembered one.
    for (int32_t index : {3, -1, 1000000, -1000000}) {
        SCOPED_TRACE(index);
        toggle(index);
    }
    EXPECT_EQ(connector->takeSent(), Lines{});
    EXPECT_EQ(array->savedValues.find(0)->value().count(), remembered);
    EXPECT_EQ(bands(1), 40.0);
}

} // namespace tml::controlarraytest
