// Value lists: the texts they come out of their paragraphs with (the empty value, the capacity, the
// separator, line breaks, skipped children), when they announce a change and when they rebuild,
// the direct replacement, and a rebuild that fails.
#include "UI/CValueList.h"

#include "ListsTestSupport.h"

using namespace tml;
using namespace tml::liststest;

namespace valuelisttest {

using Texts = std::vector<std::string>;

Texts texts(const COwnedArray<CString>& array) {
    Texts out;
    for (const CString* text : array) out.push_back(utf8(*text));
    return out;
}

class ValueListTest : public ListsTest {
protected:
    // Sets the "value" of the content child at path (below "ui") to text.
    void setContent(CObject* ui, const char* path, const char* text) {
        CObject* content = find<CObject>(ui, path);
        ASSERT_NE(content, nullptr) << path;
        ASSERT_EQ(content->setAttribute(CString("value"), CString(text), true), nullptr);
    }
    std::string fullName(CObject* ui, const char* name) { return utf8(ui->fullName()) + "." + name; }
};

TEST_F(ValueListTest, AListComesOutOfItsParagraphsAsItsOptionsSay) {
    CObject* ui = loadLists();
    struct Case {
        const char* list;
        Texts values;
        Texts rawValues;
    };
    const Case cases[] = {
        // "add-empty-value", two filled items at most: the empty value is never cut.
        {"capped", {"---", "a", "b"}, {"---", "a", "b"}},
        {"empty-only", {"---"}, {"---"}},
        // Cut at the last separator; the raw texts stay whole.
        {"separated", {"Left", "a;b", "", "Mono"}, {"Left;1", "a;b;3", ";3", "Mono"}},
        {"dashes", {"in--out", "in-out"}, {"in--out--3", "in-out"}},
        // Empty paragraphs give nothing; integer texts are listed in decimal.
        {"scales", {"80%", "100%", "125%", "10", "31"}, {"80%", "100%", "125%", "10", "31"}},
        // A line break joins a paragraph's texts; a child that is no paragraph is skipped; a
        // paragraph's own "content" is an item before its inner texts.
        {"lines", {"Line one[BR]line two", "A", "B"}, {"Line one[BR]line two", "A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        auto* list = find<CValueList>(ui, c.list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(texts(list->values), c.values);
        EXPECT_EQ(texts(list->rawValues), c.rawValues);
    }
    EXPECT_EQ(find<CValueList>(ui, "capped")->fixedCount, 1);
    EXPECT_EQ(find<CValueList>(ui, "separated")->fixedCount, 0);
}

TEST_F(ValueListTest, ABuiltListIsReadyOnceAndAnnouncedWhenItsTextsChanged) {
    beforeLoad = [this](CObject* ui) {
        for (const char* name : {"raw", "capped"}) {
            const CString sender(fullName(ui, name).c_str());
            listener->follow(sender, "values-changed");
            listener->follow(sender, "value-list-ready");
        }
    };
    CObject* ui = loadLists();
    const std::string raw = fullName(ui, "raw");
    const std::string capped = fullName(ui, "capped");
    std::vector<std::pair<std::string, std::string>> heard;
    for (const auto& entry : listener->heard) heard.emplace_back(entry.sender, entry.event);
    // The capacity's handler rebuilds before the paragraphs exist ("---" alone), the children's
    // rebuild adds them, then the list is ready.
    const std::vector<std::pair<std::string, std::string>> expected = {{capped, "values-changed"},
                                                                       {capped, "values-changed"},
                                                                       {capped, "value-list-ready"},
                                                                       {raw, "values-changed"},
                                                                       {raw, "value-list-ready"}};
    EXPECT_EQ(heard, expected);

    // Rebuilds: the same texts say nothing; a changed raw text alone is a change.
    auto* list = find<CValueList>(ui, "raw");
    listener->heard.clear();
    ASSERT_EQ(list->runEvent(CString("update-values")), nullptr);
    EXPECT_EQ(listener->count("values-changed"), 0);
    setContent(ui, "raw.p.text", "A;2");
    ASSERT_EQ(list->runEvent(CString("update-values")), nullptr);
    EXPECT_EQ(listener->count("values-changed"), 1);
    EXPECT_EQ(texts(list->values), Texts{"A"});
    EXPECT_EQ(texts(list->rawValues), Texts{"A;2"});

    // A direct replacement always announces itself and applies no separator.
    COwnedArray<CString> same;
    same.add(CString("A"));
    ASSERT_EQ(list->setValues(same), nullptr);
    EXPECT_EQ(listener->count("values-changed"), 2);
    EXPECT_EQ(texts(list->rawValues), Texts{"A"});
    COwnedArray<CString> items;
    items.add(CString("x;1"));
    items.add(CString("y"));
    ASSERT_EQ(list->setValues(items), nullptr);
    EXPECT_EQ(listener->count("values-changed"), 3);
    EXPECT_EQ(texts(list->values), (Texts{"x;1", "y"}));
    EXPECT_EQ(texts(list->rawValues), (Texts{"x;1", "y"}));
    EXPECT_EQ(listener->count("value-list-ready"), 0);
}

TEST_F(ValueListTest, TheCapacityRebuildsOnlyWhenItChanges) {
    CObject* ui = loadLists();
    auto* list = find<CValueList>(ui, "capped");
    // The first paragraph's text changes without a rebuild.
    CObject* first = list->child(0)->child(0);
    ASSERT_EQ(first->setAttribute(CString("value"), CString("z"), true), nullptr);

    ASSERT_EQ(list->setAttribute(CString("max-capacity"), CString("2"), true), nullptr);
    EXPECT_EQ(texts(list->values), (Texts{"---", "a", "b"}));
    ASSERT_EQ(list->setAttribute(CString("max-capacity"), CString("3"), true), nullptr);
    EXPECT_EQ(texts(list->values), (Texts{"---", "z", "b", "c"}));
    ASSERT_EQ(list->setAttribute(CString("max-capacity"), CString("0"), true), nullptr);
    EXPECT_EQ(texts(list->values), (Texts{"---", "z", "b", "c", "d", "e"}));
}

TEST_F(ValueListTest, AFailedRebuildKeepsTheTextsAndPassesTheErrorOn) {
    CObject* ui = makeTree();
    auto* list = add<TFailingValueList>(ui, "test:failing-value-list", "failing", {{"separator-char", ";"}});
    ASSERT_NE(list, nullptr);
    COwnedArray<CString> items;
    items.add(CString("kept;1"));
    ASSERT_EQ(list->setValues(items), nullptr);

    list->failFill = true;
    const std::vector<std::string> entries = takeEntries(list->runEvent(CString("update-values")));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Items unavailable.");
    EXPECT_TRUE(hasEntry(entries, "Sources/UI/CValueList.cpp( ")) << entries.back();
    EXPECT_EQ(texts(list->values), Texts{"kept;1"});
    EXPECT_EQ(texts(list->rawValues), Texts{"kept;1"});
}

} // namespace valuelisttest
