// Text views fed by a text source: a dynamic list (unavailable items, the current item, updates,
// the subscription's end), a value list (single values, the separator, an empty source with and
// without the no-items title), and the paragraphs written in the view's own description.
#include "UI/CValueList.h"
#include "UI/Text/TextViewTestSupport.h"

namespace tml::textsourcestest {

using namespace textviewfixture;

// Each test hangs its sources under "ui" and its views under the root window, so a view's
// text-source attribute names a source by its path, such as "ui.bands".
class TextSourcesTest : public TextViewTestBase {
protected:
    void SetUp() override {
        TextViewTestBase::SetUp();
        ui = makeTextTree();
        root = makeRoot(ui, "window", 300, 200, &palette);
    }

    // Returns null when the list could not be added, so callers assert on the result. An error
    // from setValues fails the test but still hands the list back.
    CValueList* valueList(const char* name, const std::vector<const char*>& items) {
        auto* list = add<CValueList>(ui, "ui:value-list-manual", name, {});
        if (!list) return nullptr;
        COwnedArray<CString> texts;
        for (const char* item : items) texts.add(CString(item));
        EXPECT_EQ(takeEntries(list->setValues(texts)), std::vector<std::string>{});
        return list;
    }

    CObject* ui = nullptr;
    TPainter* root = nullptr;
};

TEST_F(TextSourcesTest, ADynamicListShowsUnavailableItemsDisabledOnceAndItsCurrentItemActive) {
    auto* list = add<TFakeDynList>(ui, "test:fake-dyn-list", "dyn", {});
    ASSERT_NE(list, nullptr);
    // The separator cuts "Gamma;2" down to "Gamma". "Delta" is unavailable twice over, by its
    // [N/A] marker and by index 3 below, yet must come out as a single "Delta(off)" with the
    // marker removed.
    list->lists[0] = {"Alpha", "Beta", "Gamma;2", "[N/A]Delta"};
    list->unavailable[0] = {2, 3};
    list->selected[0] = 1;
    CTextView* view = addText(root, "list", 10, 10, 200, 100,
                              {{"text-source", "ui.dyn"},
                               {"dynamic-list-parent-id", "-1"},
                               {"separator-char", ";"},
                               {"active-paragraph-prefix", "> "},
                               {"is-paragraph-selectable", "true"}});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(texts(view), "Alpha|Beta|Gamma(off)|Delta(off)");
    // The parent id given is -1, and the view is expected to settle on list 0, the one filled
    // above.
    EXPECT_EQ(view->dynListId, 0);
    // The current item is active: drawn with the prefix in front of its four letters.
    EXPECT_EQ(view->textWrapper->activeParagraph(), 1);
    // Two prefix characters and four letters make 6, one run per character. The prefix belongs to
    // the drawn line only: the paragraph's text was still plain "Beta" above.
    EXPECT_EQ(view->textWrapper->getParagraph(1)->lines[0]->runs.count(), 6);
    // Unavailable paragraphs cannot be selected.
    EXPECT_FALSE(view->textWrapper->setSelectedParagraph(2));
    EXPECT_FALSE(view->isDisabled);
    ASSERT_NE(view->subListArrow, nullptr);
    EXPECT_EQ(view->subListArrow->fullWidth(), textmodeltest::kArrowWidth);

    // The list's change notice rebuilds the paragraphs.
    list->lists[0] = {"One", "Two"};
    // The old indices 2 and 3 would lie beyond the two new items, so they go together with the old
    // texts.
    list->unavailable[0].clear();
    list->selected[0] = 0;
    // The view has read the list while being set up, so the count is taken here and only its
    // growth is compared: one notice, one reading.
    const int listed = list->listings;
    ASSERT_EQ(takeEntries(list->notifyListUpdated()), std::vector<std::string>{});
    EXPECT_EQ(list->listings, listed + 1);
    EXPECT_EQ(texts(view), "One|Two");
    EXPECT_EQ(view->textWrapper->activeParagraph(), 0);

    // A destroyed view is no longer told: the list is not read again.
    CObject::destroyTree(view);
    // From here on the view pointer dangles, so only the list's own counter can show that nobody
    // reacted to the notice.
    ASSERT_EQ(takeEntries(list->notifyListUpdated()), std::vector<std::string>{});
    EXPECT_EQ(list->listings, listed + 1);
}

TEST_F(TextSourcesTest, AValueListShowsAllItemsOrOneCutAtTheSeparator) {
    ASSERT_NE(valueList("bands", {"Bass;3", "Mid;2", "Treble;1"}), nullptr);
    // Indices count from zero: "1" picks "Mid;2", which stays whole because the separator is
    // empty. "5" lies past the three items and leaves one empty paragraph. "-1" takes every item,
    // and ";" then turns "Bass;3" into "Bass". With the attribute absent the result is that of
    // index 0.
    const struct {
        const char* name;
        const char* single; // null: absent
        const char* separator;
        const char* shown;
        int32_t paragraphs;
    } cases[] = {
        {"second", "1", "", "Mid;2", 1},
        {"past-the-end", "5", "", "", 1},
        {"all", "-1", "", "Bass;3|Mid;2|Treble;1", 3},
        {"all-cut", "-1", ";", "Bass|Mid|Treble", 3},
        {"absent-is-the-first", nullptr, ";", "Bass", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<const char*, const char*>> attributes = {{"text-source", "ui.bands"},
                                                                       {"separator-char", c.separator}};
        // A null leaves the attribute out altogether, so the view's default is tested and not an
        // empty value.
        if (c.single) attributes.push_back({"text-source-single-value", c.single});
        CTextView* view = addText(root, c.name, 10, 10, 200, 100, attributes);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(texts(view), c.shown);
        // An empty text in the "past-the-end" case does not by itself prove that a paragraph is
        // there, hence the count.
        EXPECT_EQ(view->textWrapper->paragraphCount(), c.paragraphs);
        // The view keeps all three source items even when it shows one; the choice is made after
        // reading.
        EXPECT_EQ(view->sourceItems.count(), 3);
    }
}

TEST_F(TextSourcesTest, AnEmptySourceShowsTheNoItemsTitleAndDisablesTheViewOnlyWhenNoParagraphsAreAllowed) {
    CValueList* list = valueList("empty", {});
    ASSERT_NE(list, nullptr);
    // Both views read the same empty list and have the same title; allow-no-paragraphs is the
    // setting that decides between them.
    CTextView* none = addText(root, "none", 10, 10, 200, 80,
                              {{"text-source", "ui.empty"},
                               {"text-source-single-value", "-1"},
                               {"allow-no-paragraphs", "true"},
                               {"no-items-title", "No presets"}});
    CTextView* one = addText(
        root, "one", 10, 100, 200, 80,
        {{"text-source", "ui.empty"}, {"text-source-single-value", "-1"}, {"no-items-title", "No presets"}});
    ASSERT_TRUE(none && one);
    EXPECT_EQ(texts(none), "No presets");
    EXPECT_TRUE(none->isDisabled);
    EXPECT_TRUE(none->isShowingNoItemsTitle);
    EXPECT_EQ(texts(one), "");
    // The one empty paragraph that has to remain means the view does not count as empty, so it is
    // neither disabled nor given the title.
    EXPECT_EQ(one->textWrapper->paragraphCount(), 1);
    EXPECT_FALSE(one->isDisabled);
    EXPECT_FALSE(one->isShowingNoItemsTitle);

    // Items arriving later enable the view and drop the title.
    COwnedArray<CString> items;
    items.add(CString("A"));
    items.add(CString("B"));
    // One change of the list must reach both views; neither is told to rebuild by the test.
    ASSERT_EQ(takeEntries(list->setValues(items)), std::vector<std::string>{});
    for (CTextView* view : {none, one}) {
        EXPECT_EQ(texts(view), "A|B");
        EXPECT_FALSE(view->isDisabled);
        EXPECT_FALSE(view->isShowingNoItemsTitle);
    }
    // And leaving again brings the title back.
    ASSERT_EQ(takeEntries(list->setValues(COwnedArray<CString>())), std::vector<std::string>{});
    EXPECT_EQ(texts(none), "No presets");
    EXPECT_TRUE(none->isDisabled);
}

TEST_F(TextSourcesTest, WithoutASourceTheViewShowsItsOwnParagraphsAndATitleIgnoresTheSource) {
    ASSERT_EQ(takeEntries(ui->loadDescription(CString("Test/UI/TextViews.xml"), false)),
              std::vector<std::string>{});
    auto* own = dynamic_cast<CTextView*>(ui->findObject(CString(".text-window.own")));
    auto* titled = dynamic_cast<CTextView*>(ui->findObject(CString(".text-window.titled")));
    ASSERT_TRUE(own && titled);
    // The bar separates paragraphs, so there are two of them: [BR] stays inside the second
    // paragraph's text and does not start a third.
    EXPECT_EQ(texts(own), "First|Second[BR]line");
    EXPECT_EQ(own->textSourceValueList.owner(), own);
    EXPECT_EQ(texts(titled), "Title");
    // No owner on either source helper means that a titled view never attached them, unlike the
    // view above, whose value list helper is owned although it shows its own paragraphs.
    EXPECT_EQ(titled->textSourceDynList.owner(), nullptr);
    EXPECT_EQ(titled->textSourceValueList.owner(), nullptr);
    EXPECT_TRUE(titled->sourceItems.isEmpty());
}

} // namespace tml::textsourcestest
