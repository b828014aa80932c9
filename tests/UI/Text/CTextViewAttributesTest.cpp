// The text view's attributes: what init reads, the tab group and leaving it, the handlers of the
// alignments, colours, title and font, and what initChilds applies ("max-item-count",
// "selected-paragraph").
#include "Other/DrawingTestSupport.h"
#include "UI/CValueList.h"
#include "UI/CViewColorSlots.h"
#include "UI/Text/TextViewTestSupport.h"

namespace tml::textattributestest {

using namespace textviewfixture;

// Each test puts its views in a fresh tree under one root, then reads the outcome from the view's
// own fields, its text model or a published attribute. Attributes take two routes: some are given
// at creation, so that init and initChilds apply them, and others go through set() on a finished
// view, which runs their handlers. The views live in the tree held by ui, so SetUp has to make
// that tree before the root. Tests about redrawing clear isWholeViewDirty themselves just before
// the call they check.
class TextAttributesTest : public TextViewTestBase {
protected:
    void SetUp() override {
        TextViewTestBase::SetUp();
        ui = makeTextTree();
        root = makeRoot(ui, "window", 300, 200, &palette);
    }

    // Sets one attribute by name and hands back the error entries of the call; an empty vector
    // means it was accepted. Comparing the whole vector, not just a flag, puts the messages in the
    // test output when a call fails.
    std::vector<std::string> set(CTextView* view, const char* name, const char* text) {
        return takeEntries(view->setAttribute(CString(name), CString(text), true));
    }

    CObject* ui = nullptr;
    TPainter* root = nullptr;
};

TEST_F(TextAttributesTest, EditingOnADoubleClickRulesOutTheSingleClickWays) {
    // All three ways are asked for here and only the double click survives. The second view leaves
    // the double click out and keeps both others, which shows that those two do not exclude each
    // other.
    CTextView* both = addText(root, "both", 0, 0, 100, 20,
                              {{"is-editbox-on-dblclick", "true"},
                               {"is-editbox-on-singleclick", "true"},
                               {"is-editbox-on-click", "true"}});
    CTextView* single = addText(root, "single", 0, 30, 100, 20,
                                {{"is-editbox-on-singleclick", "true"}, {"is-editbox-on-click", "true"}});
    ASSERT_TRUE(both && single);
    EXPECT_TRUE(both->isEditboxOnDblclick);
    EXPECT_FALSE(both->isEditboxOnSingleclick);
    EXPECT_FALSE(both->isEditboxOnClick);
    EXPECT_TRUE(single->isEditboxOnSingleclick);
    EXPECT_TRUE(single->isEditboxOnClick);
}

TEST_F(TextAttributesTest, ATabGroupListsItsViewsInInitialisationOrderAndLosesThemOnDetach) {
    ASSERT_EQ(takeEntries(ui->loadDescription(CString("Test/UI/TextViews.xml"), false)),
              std::vector<std::string>{});
    CObject* window = ui->findObject(CString(".text-window"));
    ASSERT_NE(window, nullptr);
    auto* list = dynamic_cast<CValueList*>(window->findChild(CString("tab-group-value-list-a--b")));
    ASSERT_NE(list, nullptr);
    // The list holds full names, so the expected values are resolved from the tree and not written
    // out as literals.
    const CString first = ui->getFullName(CString(".text-window.tab-a"));
    const CString second = ui->getFullName(CString(".text-window.tab-b"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->value(0), first);
    EXPECT_EQ(list->value(1), second);

    // The listener follows the list only after both views have joined, so the single message it
    // hears further down comes from the removal of tab-a and not from the filling of the list.
    auto* listener = add<TViewListener>(ui, "test:listener", "listener", {});
    listener->follow(list->fullName(), {"values-changed"});
    CObject::destroyTree(window->findObject(CString(".tab-a")));
    EXPECT_EQ(listener->heard.size(), 1u);
    ASSERT_EQ(list->count(), 1);
    // The remaining view moves up from index 1 to index 0; the list keeps no gap for the one that
    // left.
    EXPECT_EQ(list->value(0), second);
}

TEST_F(TextAttributesTest, ATabGroupWithoutItsTemplateFailsInitBeforeTheTextModel) {
    CAttrMap attributes;
    attributes.setFromText("tab-group", CString("a.b"));
    attributes.setFromText("value-list-manual-tag", CString("ui:no-such-template"));
    CTextView* view = nullptr;
    // createChild still hands back the view when its init fails, so the test can look at the
    // half-made object: a null textWrapper shows that init stopped before making the text model.
    const std::vector<std::string> errors = takeEntries(
        root->createChild(view, CString("ui:textview"), CString("lost"), false, nullptr, &attributes));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("ui:no-such-template"), std::string::npos) << errors[0];
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->textWrapper, nullptr);
    EXPECT_EQ(root->findChild(CString("tab-group-value-list-a--b")), nullptr);
}

TEST_F(TextAttributesTest, AlignmentsAreExactNamesAndOnlyAChangeRedraws) {
    CTextView* view = addText(root, "text", 0, 0, 100, 40, {{"title", "Text"}});
    ASSERT_NE(view, nullptr);
    CTextWrapper& model = *view->textWrapper;
    // Absent: centred across, at the top.
    EXPECT_EQ(model.textAlignment(), CTextWrapper::kAlignCentre);
    EXPECT_EQ(model.isTopAligned(), 1);
    // The rows run in order on one view, and each starts from the alignment the row before left.
    // "Left" is an unknown name and falls back to centre, which redraws only because the row above
    // had set left; the "center" after it finds centre already in place and redraws nothing.
    // Moving or inserting a row therefore changes the expected redrawn values of its neighbours.
    const struct {
        const char* name;
        const char* text;
        int32_t alignment;
        bool redrawn;
    } horizontal[] = {
        {"text-alignment", "left", CTextWrapper::kAlignLeft, true},
        {"text-alignment", "Left", CTextWrapper::kAlignCentre, true},
        {"text-alignment", "center", CTextWrapper::kAlignCentre, false},
        {"text-alignment", "right", CTextWrapper::kAlignRight, true},
        {"text-alignment", "justify", CTextWrapper::kAlignJustify, true},
        {"text-alignment", "", CTextWrapper::kAlignCentre, true},
        {"text-alignment-v", "center", 0, true},
        {"text-alignment-v", "Top", 0, false},
        {"text-alignment-v", "top", 1, true},
    };
    for (const auto& c : horizontal) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        // Cleared for every row, or a redraw asked for by an earlier row would hide a missing or
        // an extra one.
        view->isWholeViewDirty = false;
        EXPECT_EQ(set(view, c.name, c.text), std::vector<std::string>{});
        // Vertical rows compare isTopAligned(), where 1 is top and 0 is not, so the alignment
        // column holds two kinds of value depending on the attribute's name.
        EXPECT_EQ(std::string(c.name) == "text-alignment" ? model.textAlignment() : model.isTopAligned(),
                  c.alignment);
        EXPECT_EQ(view->isWholeViewDirty, c.redrawn);
    }
}

TEST_F(TextAttributesTest, AColourAttributeGrowsTheTableWithEmptyNamesAndAlwaysRedraws) {
    CTextView* view = addText(root, "text", 0, 0, 100, 40);
    ASSERT_NE(view, nullptr);
    CViewColorSlots& slots = *view->colorSlots;
    // Cutting the table to two names puts the slot of "text-color2", index 5, beyond its end.
    // Setting the colour must then grow the table to six, with indices 2 to 4 as empty names in
    // between.
    slots.colorNames.setCount(2);
    slots.resolve();
    ASSERT_FALSE(slots.isDirty);
    view->isWholeViewDirty = false;
    EXPECT_EQ(set(view, "text-color2", "/Action"), std::vector<std::string>{});
    // An assertion that stops the test, since the lines after it index up to slot 5.
    ASSERT_EQ(slots.colorNames.count(), 6);
    for (int i = 2; i < 5; ++i) EXPECT_TRUE(slots.colorNames[i]->isEmpty()) << i;
    EXPECT_EQ(*slots.colorNames[5], CString("/Action"));
    EXPECT_TRUE(slots.isDirty);
    EXPECT_TRUE(view->isWholeViewDirty);

    // The same name again: redrawn, nothing to resolve.
    slots.resolve();
    view->isWholeViewDirty = false;
    EXPECT_EQ(set(view, "text-color2", "/Action"), std::vector<std::string>{});
    EXPECT_FALSE(slots.isDirty);
    EXPECT_TRUE(view->isWholeViewDirty);
}

TEST_F(TextAttributesTest, ATitleIsNotShownWhileFocusedAndTheSameTitleChangesNothing) {
    CTextView* view = addText(root, "text", 0, 0, 100, 40, {{"title", "First"}});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(texts(view), "First");
    // While the view has focus a new title is accepted without an error, yet the shown text stays
    // as it was.
    view->hasFocus = true;
    EXPECT_EQ(set(view, "title", "Typed over"), std::vector<std::string>{});
    EXPECT_EQ(texts(view), "First");
    view->hasFocus = false;

    view->isWholeViewDirty = false;
    EXPECT_EQ(set(view, "title", "First"), std::vector<std::string>{});
    EXPECT_FALSE(view->isWholeViewDirty);
    EXPECT_EQ(set(view, "title", "Second"), std::vector<std::string>{});
    EXPECT_EQ(texts(view), "Second");
    EXPECT_EQ(utf8(view->titleText), "Second");
    EXPECT_TRUE(view->isWholeViewDirty);
    // A title over several paragraphs replaces them, even when the first one matches.
    view->textWrapper->addParagraph(CString("More"));
    EXPECT_EQ(set(view, "title", "Second"), std::vector<std::string>{});
    EXPECT_EQ(texts(view), "Second");
}

TEST_F(TextAttributesTest, AMissingFontFailsEveryTimeUntilItExistsAndKeepsTheText) {
    drawtest::ScaleGuard scale(1.0);
    CTextView* view = addText(root, "text", 0, 0, 100, 40, {{"title", "Kept"}});
    ASSERT_NE(view, nullptr);
    const CFont* before = view->textWrapper->font(CTextWrapper::kRegular);
    ASSERT_NE(before, nullptr);
    // The second attempt matters: the failed name is not kept in fontName, so asking for it again
    // is a new lookup with the same error and not an unchanged value that passes silently.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const std::vector<std::string> errors = set(view, "font-name", "ui.font-late");
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0], "Font 'ui.font-late' not found.");
        EXPECT_EQ(utf8(view->fontName), "ui.font-test");
        EXPECT_EQ(view->textWrapper->font(CTextWrapper::kRegular), before);
        EXPECT_EQ(texts(view), "Kept");
    }
    const std::vector<std::string> empty = set(view, "font-name", "");
    ASSERT_FALSE(empty.empty());
    EXPECT_EQ(empty[0], "Attribute 'font-name' is empty");

    auto* late = add<CFontObject>(ui, "font", "font-late", {});
    ASSERT_NE(late, nullptr);
    // The font is put into the object before the attribute is set, because the view takes over
    // this very font pointer, as compared below.
    late->setFont(CFontObject::kRegular, textmodeltest::makeTestFont(9));
    EXPECT_EQ(set(view, "font-name", "ui.font-late"), std::vector<std::string>{});
    EXPECT_EQ(utf8(view->fontName), "ui.font-late");
    EXPECT_EQ(view->textWrapper->font(CTextWrapper::kRegular), late->font(CFontObject::kRegular));
    // Measured with the new font's wider glyphs.
    double widest = 0.0, height = 0.0;
    view->textWrapper->getTextSize(widest, height);
    EXPECT_GT(widest, 4 * textmodeltest::kRegularAdvance);
    // The published width is the widest line plus 2; at scale 1.0 pixels and layout units are the
    // same number, so no conversion enters the comparison.
    EXPECT_DOUBLE_EQ(view->getAttrReal(CString("compact-width")), widest + 2);
}

TEST_F(TextAttributesTest, InitChildsSizesAListByItsItemCountAndSelectsTheFirstParagraph) {
    drawtest::ScaleGuard scale(1.0);
    CTextView* sized =
        addText(root, "sized", 0, 0, 100, 40,
                {{"font-name", "ui.font-small"}, {"paragraph-spacing", "4"}, {"max-item-count", "5"}});
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->textWrapper->ascent(), 10);
    EXPECT_EQ(sized->textWrapper->descent(), 3);
    // Five items of ascent 10 plus descent 3 make 65, and the four gaps of 4 between them add 16:
    // 81 in all. No spacing is counted after the last item.
    EXPECT_DOUBLE_EQ(sized->getAttrReal(CString("max-text-height")), 81.0);
    EXPECT_DOUBLE_EQ(sized->maxTextHeight, 81.0);

    // Three cases of the starting selection: a selectable view without the attribute gets
    // paragraph 0, a view that is not selectable stays at -1, and an explicit "-1" keeps a
    // selectable view without a selection.
    CTextView* selectable =
        addText(root, "selectable", 0, 50, 100, 40, {{"is-paragraph-selectable", "true"}});
    CTextView* plain = addText(root, "plain", 0, 100, 100, 40);
    CTextView* chosen = addText(root, "chosen", 0, 150, 100, 40,
                                {{"is-paragraph-selectable", "true"}, {"selected-paragraph", "-1"}});
    ASSERT_TRUE(selectable && plain && chosen);
    EXPECT_EQ(selectable->textWrapper->selectedParagraph(), 0);
    EXPECT_EQ(plain->textWrapper->selectedParagraph(), -1);
    EXPECT_EQ(chosen->textWrapper->selectedParagraph(), -1);
}

} // namespace tml::textattributestest
