// The list sources beside the preset lists: value lists seen as dynamic lists (texts cut at the
// separator, the numbers behind it), bindList for a value list and a dynamic list, the list of
// changes from the shared description, and the dynamic palette's colour lookup.
#include "UI/CDynListValueList.h"
#include "UI/CDynListWhatsNew.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"

#include "ListsTestSupport.h"

using namespace tml;
using namespace tml::liststest;

namespace listsourcestest {

using Texts = std::vector<std::string>;

// The table is handed on as a bare pointer without a length, so kEndRow has to stay the last row.
// The rows are a function-local static, which keeps the pointer valid after the return.
inline const CClassTagEntry* lookupRows() {
    static const CClassTagEntry rows[] = {
        classRow<CDynamicColor>("test:dynamic-color"),
        classRow<CDynamicPalette>("test:palette-lookup"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// Adds two tags to the base fixture, for dynamic colours and for the palette that looks them up.
// wrap() builds a value list with its dynamic-list wrapper, and listed() reads texts and numbers
// back through the dynamic-list interface, so the tests compare only what a user of such a list
// would get.
class ListSourcesTest : public ListsTest {
protected:
    // Extends the base's rows instead of replacing them, because these tests also create the event
    // listener and load the common lists, whose tags come from there.
    std::vector<const CClassTagEntry*> testRows() const override {
        std::vector<const CClassTagEntry*> rows = ListsTest::testRows();
        rows.push_back(lookupRows());
        return rows;
    }
    // A value list "values<n>" with that separator and a wrapper "list<n>" of it, below ui.
    CDynListValueList* wrap(CObject* ui, int n, const char* separator, const Texts& texts) {
        // The two objects are siblings, so the wrapper reaches its list through the parent: n = 1
        // gives "values1", "list1" and the path "^.values1".
        const std::string name = "values" + std::to_string(n);
        const std::string path = "^." + name;
        auto* list =
            add<CValueList>(ui, "ui:value-list-manual", name.c_str(), {{"separator-char", separator}});
        auto* wrapper =
            add<CDynListValueList>(ui, "ui:dynlist-value-list", ("list" + std::to_string(n)).c_str(),
                                   {{"value-list", path.c_str()}});
        // An ASSERT_ macro cannot be used in a function that returns a value, so a failed creation
        // is passed on as nullptr and the caller asserts on it.
        if (!list || !wrapper) return nullptr;
        COwnedArray<CString> items;
        for (const std::string& text : texts) items.add(CString(text.c_str()));
        // The values are set after the wrapper exists. What it lists must therefore come from the
        // list's present values, not from those it found when it was created.
        EXPECT_EQ(takeMessage(list->setValues(items)), "");
        return wrapper;
    }
    // Fetches the texts in one call and then asks for each number by index, so both vectors have
    // the same length and belong together by position. Indices outside the list are not asked for.
    static std::pair<Texts, std::vector<int32_t>> listed(CDynList* list, int32_t listId) {
        COwnedArray<CString> items;
        list->getItems(listId, items);
        std::pair<Texts, std::vector<int32_t>> out;
        for (int i = 0; i < items.count(); ++i) {
            out.first.push_back(utf8(*items[i]));
            out.second.push_back(list->getItemValue(listId, i));
        }
        return out;
    }
};

TEST_F(ListSourcesTest, AValueListIsListedWithTheNumbersBehindItsSeparator) {
    struct Case {
        const char* separator;
        Texts values;
        Texts items;
        std::vector<int32_t> numbers;
    };
    // The number falls back to the item's index whenever the text behind the separator does not
    // parse: "High;x" is item 2 and gives 2, and "1F", "-" and "0x" give 5, 6 and 7. The prefixes
    // "0x", "#" and "$" mean hexadecimal, so 1F is 31, while "012" is 12 and not octal. Without a
    // separator in the text, the whole text is the item.
    const Case cases[] = {
        // A number text that is no integer gives the index.
        {";", {"Low;1", "Mid;5", "High;x"}, {"Low", "Mid", "High"}, {1, 5, 2}},
        // The last separator cuts.
        {";", {"A;B;7", ";3", "Low;"}, {"A;B", "", "Low"}, {7, 3, 2}},
        {";",
         {"a;0x1F", "b;#1f", "c;$1F", "d;-12", "e;012", "f;1F", "g;-", "h;0x"},
         {"a", "b", "c", "d", "e", "f", "g", "h"},
         {31, 31, 31, -12, 12, 5, 6, 7}},
        {"", {"Low;1", "Mono"}, {"Low;1", "Mono"}, {0, 1}},
        // A separator of several characters is skipped whole.
        {"--", {"in--out--3", "in-out"}, {"in--out", "in-out"}, {3, 1}},
    };
    CObject* ui = makeTree();
    // The pairs of all cases stay below the same ui, so each needs names of its own.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.front());
        CDynListValueList* wrapper = wrap(ui, ++n, c.separator, c.values);
        ASSERT_NE(wrapper, nullptr);
        // The wrapper has just one list to offer, and the id, even a negative one, makes no
        // difference to the answer.
        for (int32_t listId : {0, -1, 5}) {
            const auto [items, numbers] = listed(wrapper, listId);
            EXPECT_EQ(items, c.items) << listId;
            EXPECT_EQ(numbers, c.numbers) << listId;
        }
    }
}

TEST_F(ListSourcesTest, BindListWrapsAValueListOnceAndFollowsEitherKindOfList) {
    CObject* ui = loadLists();
    // The first three attributes hold paths. bindList is given the name of one of them and reads
    // the path from the owner: "items" leads to a value list, "direct" to a dynamic list, "wrong"
    // to an object that is neither.
    auto* owner = add<TEventListener>(ui, "test:event-listener", "owner",
                                      {{"items", "^.separated"},
                                       {"direct", "^.raw-list"},
                                       {"wrong", "^.swatch"},
                                       {"dynlist-value-list-tag", "ui:dynlist-value-list"}});
    ASSERT_NE(owner, nullptr);
    // Counts only direct children of the owner, which is where bindList puts a wrapper it makes.
    auto wrappers = [owner] {
        int n = 0;
        for (int i = 0; i < owner->childCount(); ++i)
            n += dynamic_cast<CDynListValueList*>(owner->child(i)) != nullptr;
        return n;
    };
    CTarget<CDynListObject*> items;
    EXPECT_EQ(
        takeMessage(CDynListValueList::bindList(owner, items, CString("items"), CString("heard"), true)), "");
    auto* wrapper = dynamic_cast<CDynListValueList*>(owner->findChild(CString("dynlist-value-list")));
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(items.resolve(), wrapper);
    // The target given to bindList receives the wrapper, and the wrapper in turn points to the
    // value list, which stays where it was in the tree.
    EXPECT_EQ(wrapper->valueList.resolve(), find<CValueList>(ui, "separated"));
    EXPECT_EQ(listed(wrapper, 0).first, (Texts{"Left", "a;b", "", "Mono"}));
    // Bound again: the same child.
    EXPECT_EQ(
        takeMessage(CDynListValueList::bindList(owner, items, CString("items"), CString("heard"), true)), "");
    EXPECT_EQ(wrappers(), 1);
    EXPECT_EQ(items.resolve(), wrapper);

    // The owner's handler runs on every change of the value list.
    const int before = owner->count("dynamic-list-updated");
    COwnedArray<CString> values;
    values.add(CString("New;4"));
    ASSERT_EQ(takeMessage(find<CValueList>(ui, "separated")->setValues(values)), "");
    // The difference is compared, so events heard during binding do not matter. The list was bound
    // twice with the same handler, and a handler that ran once for each binding would raise the
    // count by 2.
    EXPECT_EQ(owner->count("dynamic-list-updated"), before + 1);
    // Read through the bound target, without binding again: "New;4" arrives as the text "New" and
    // the number 4.
    EXPECT_EQ(listed(items.resolve(), 0), (std::pair<Texts, std::vector<int32_t>>{{"New"}, {4}}));

    // A dynamic list object is bound directly; a name of something else fails when required.
    CTarget<CDynListObject*> direct;
    EXPECT_EQ(takeMessage(CDynListValueList::bindList(owner, direct, CString("direct"), CString(), true)),
              "");
    EXPECT_EQ(direct.resolve(), find<CDynListObject>(ui, "raw-list"));
    // Still the one wrapper made for "items", since a dynamic list needs none.
    EXPECT_EQ(wrappers(), 1);
    CTarget<CDynListObject*> wrong;
    // The message quotes the path stored in the attribute, not the attribute's name. Only a part
    // is searched for, because the text may have more around it.
    const std::string message =
        takeMessage(CDynListValueList::bindList(owner, wrong, CString("wrong"), CString(), true));
    EXPECT_NE(message.find("refers to invalid dynamic/value list '^.swatch'"), std::string::npos) << message;
    EXPECT_EQ(takeMessage(CDynListValueList::bindList(owner, wrong, CString("wrong"), CString(), false)), "");
}

TEST_F(ListSourcesTest, TheListOfChangesFormatsTheSharedEntriesNewestFirst) {
    CObject* ui = loadLists();
    auto* changes = find<CDynListWhatsNew>(ui, "whats-new");
    ASSERT_NE(changes, nullptr);
    EXPECT_TRUE(listed(changes, 0).first.empty()) << "no entry yet";

    // The entries go into the shared object, not below ui. The list is neither told nor rebuilt
    // here and still has to show them on the next call.
    ASSERT_EQ(takeMessage(shared->loadDescription(CString("Test/UI/WhatsNew.xml"), true)), "");
    // Each entry gives a heading and one marked line per change. The rule stands between entries
    // only, so two entries have one rule, with none before the first or after the last.
    const Texts expected = {
        "[B]Version 1.1, 24-may-2010[/B]",
        "[IMG=is.button#DynListCircle:ListItemMarker] Faster meters",
        "[IMG=is.button#DynListCircle:ListItemMarker] New presets",
        "[IMG=is.button#HR:Action]",
        "[B]Version 1.0, 22-mar-2010[/B]",
        "[IMG=is.button#DynListCircle:ListItemMarker] First release",
    };
    EXPECT_EQ(listed(changes, 0).first, expected);
    EXPECT_EQ(listed(changes, 5).first, expected);
}

// The entries are the shared object's direct children named "whatsnew*" (case-sensitive), each
// with optional "version" and "date" and changes whose children are the lines; the list is built
// afresh on every call.
TEST_F(ListSourcesTest, TheListOfChangesHandlesMissingPartsAndNamesThatDoNotMatch) {
    struct Entry {
        const char* name;
        std::vector<std::pair<const char*, const char*>> attributes;
        std::vector<Texts> changes; // the lines below each change child
    };
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        Texts expected;
    };
    const std::string bullet = "[IMG=is.button#DynListCircle:ListItemMarker] ";
    const std::string rule = "[IMG=is.button#HR:Action]";
    // In the third case, version 1.2 has no change and gives just its heading, and the empty first
    // change of 1.1 adds no line. Three headings, two lines and two rules make seven items. A
    // missing version or date leaves its place in the heading empty, but the heading itself stays.
    const std::vector<Case> cases = {
        {"no entry matches",
         {{"Whatsnew-2.0", {{"version", "2.0"}}, {{"capital"}}},
          {"project", {}, {}},
          {"the-whatsnew", {{"version", "3.0"}}, {{"prefixed"}}}},
         {}},
        {"an entry without version and date",
         {{"whatsnew", {}, {{"Only line"}}}},
         {"[B]Version , [/B]", bullet + "Only line"}},
        {"entries without changes or lines",
         {{"whatsnew-1.2", {{"version", "1.2"}, {"date", "01-oct-2012"}}, {}},
          {"whatsnew-1.1", {{"version", "1.1"}, {"date", "24-may-2010"}}, {{}, {"Second", "Third"}}},
          {"whatsnew-1.0", {{"version", "1.0"}, {"date", "22-mar-2010"}}, {}}},
         {"[B]Version 1.2, 01-oct-2012[/B]", rule, "[B]Version 1.1, 24-may-2010[/B]", bullet + "Second",
          bullet + "Third", rule, "[B]Version 1.0, 22-mar-2010[/B]"}},
        {"entries among other children, in their order",
         {{"style", {}, {{"not listed"}}},
          {"whatsnew-b", {{"version", "2"}, {"date", "d2"}}, {{"B1"}}},
          {"Whatsnew-c", {{"version", "9"}}, {{"skipped"}}},
          {"whatsnew-a", {{"version", "1"}, {"date", "d1"}}, {{"A1"}, {"A2"}}}},
         {"[B]Version 2, d2[/B]", bullet + "B1", rule, "[B]Version 1, d1[/B]", bullet + "A1", bullet + "A2"}},
    };
    // One list object serves all cases while the shared root changes under it, so anything it kept
    // from an earlier call would show up as a wrong text in the next case.
    CObject* ui = makeTree();
    auto* changes = add<CDynListWhatsNew>(ui, "ui:dynlist-whats-new", "changes", {});
    ASSERT_NE(changes, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* root = new CObject();
        root->initAsRoot();
        CObject::setSharedRoot(root);
        for (const Entry& entry : c.entries) {
            CObject* made = add(root, "core:object", entry.name, entry.attributes);
            ASSERT_NE(made, nullptr);
            for (const Texts& lines : entry.changes) {
                // All changes are named "p" and all lines "content", so it is their order below
                // the parent that tells them apart.
                CObject* change = add(made, "core:object", "p", {});
                ASSERT_NE(change, nullptr);
                for (const std::string& line : lines)
                    add(change, "core:object", "content", {{"value", line.c_str()}});
            }
        }
        for (const int32_t listId : {0, 5, -1}) {
            // Whatever the array held before is gone.
            COwnedArray<CString> items;
            items.add(CString("stale"));
            changes->getListItems(listId, items);
            Texts texts;
            for (int i = 0; i < items.count(); ++i) texts.push_back(utf8(*items[i]));
            EXPECT_EQ(texts, c.expected) << "list " << listId;
        }
        // The fixture's shared object has to be put back before the case's tree is destroyed, or
        // the shared root would point to a deleted object.
        CObject::setSharedRoot(shared);
        CObject::destroyTree(root);
    }
}

TEST_F(ListSourcesTest, TheDynamicPaletteAnswersRampColoursParentsAndItsDefault) {
    CObject* ui = makeTree();
    auto* lookup = add<CDynamicPalette>(ui, "test:palette-lookup", "lookup", {});
    ASSERT_NE(lookup, nullptr);
    // Makes a colour object below the palette. This alone does not make it known to getColor():
    // setEntry() does that, under a name which may differ from the object's own, as "Ramp" does
    // for "five".
    auto entry = [&](const char* name, int colours) {
        auto* made = add<CDynamicColor>(lookup, "test:dynamic-color", name, {});
        // The red value encodes the place in the ramp: 10 for the first colour, 50 for the fifth.
        // The cast to eight bits holds for ramps of up to 25 colours.
        for (int i = 0; i < colours; ++i) made->ramp.add(CColor())->assignSolid(uint8_t(10 * (i + 1)), 0, 0);
        return made;
    };
    CDynamicColor* five = entry("five", 5);
    lookup->setEntry(CString("Ramp"), five, false);
    // Turns a colour back into its ramp index, for instance red 30 into 30 / 10 - 1 = 2. The
    // default colour is recognised by its address and reported as -1.
    auto redOf = [&](const char* name, double p) {
        const CColor* color = lookup->getColor(CString(name), p);
        return color == lookup->defaultColor() ? -1 : color->red(0) / 10 - 1;
    };
    struct Case {
        double p;
        int colour;
    };
    // Five colours span the positions 0 to 1, so 0.375 * 4 = 1.5 gives index 2. A position outside
    // that range gives the first colour on either side: 1.2 does not stop at the last one.
    for (const Case& c : {Case{0, 0}, Case{0.5, 2}, Case{0.375, 2}, Case{1, 4}, Case{1.2, 0}, Case{-0.2, 0}})
        EXPECT_EQ(redOf("Ramp", c.p), c.colour) << c.p;

    // A parent that resolves answers for its child; a fixed colour of the colour map for every
    // position; an empty ramp gives the default colour, as a chain that runs in a circle ends.
    CDynamicColor* child = entry("child", 2);
    child->setParent(CString("^.five"));
    lookup->setEntry(CString("Child"), child, false);
    // The child's own ramp has two colours and could give 1 at most, so index 4 must come from the
    // parent's five.
    EXPECT_EQ(redOf("Child", 1.0), 4);
    CDynamicColor* fixed = entry("fixed", 3);
    fixed->hasFixedColor = true;
    fixed->fixedColor.assignSolid(70, 0, 0);
    lookup->setEntry(CString("Fixed"), fixed, true);
    // Red 70 reads as index 6, which the object's own ramp of three colours cannot produce.
    EXPECT_EQ(redOf("Fixed", 0.0), 6);
    EXPECT_EQ(redOf("Fixed", 1.0), 6);
    lookup->setEntry(CString("Empty"), entry("empty", 0), true);
    EXPECT_EQ(redOf("Empty", 0.5), -1);
    CDynamicColor* a = entry("a", 1);
    CDynamicColor* b = entry("b", 1);
    a->setParent(CString("^.b"));
    b->setParent(CString("^.a"));
    lookup->setEntry(CString("Circle"), a, false);
    // Mainly shows that the lookup returns at all. Both ramps have a single colour, so any result
    // from 0 up means that one of them answered and not the default.
    EXPECT_GE(redOf("Circle", 0.0), 0);

    // An unknown name: the default colour and one line.
    log.lines.clear();
    EXPECT_EQ(lookup->getColor(CString("Nope"), 0.0), lookup->defaultColor());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Color not found: 'Nope' // " + utf8(lookup->fullName()));
    EXPECT_EQ(lookup->defaultColor()->red(200), 128);
}

} // namespace listsourcestest
