// The text view class: what its tag makes and its description binds, its text model and cells
// after init, the re-validation of the selected paragraph and the text-changed notice with their
// listeners, and the face through which its text model reaches it.
#include "UI/CTextView.h"

#include "Core/ObjectClass.h"
#include "Other/CImageSet.h"
#include "UI/CTextWrapper.h"
#include "UI/ClassRecordTestSupport.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Text/TextModelFixtures.h"
#include "UI/UIKeyCode.h"
#include "UI/ViewTestSupport.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tml::textviewtest {

using namespace viewtest;
using textmodeltest::kLineHeight;

// Listens to a text view: records what it heard with the view's selected paragraph at that
// moment, and fails when asked to.
class TTextListener : public CObject {
    TML_OBJECT_CLASS(TTextListener)

public:
    // The names bound here are the ones makeTextView passes to listenObject, so the two places
    // must agree.
    static void describe(CClassBinder<TTextListener>& binder) {
        TML_BIND_EVENT(binder, "heard-selection", onHeardSelection);
        TML_BIND_EVENT(binder, "heard-text", onHeardText);
    }
    CErrorList* onHeardSelection() { return hear("selection"); }
    CErrorList* onHeardText() { return hear("text"); }

    // Swapping leaves the record empty, so each check sees just what was heard since the previous
    // take.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(heard);
        return out;
    }

    // Not owned. It has to be set before a notice arrives, or the selection is recorded as -9.
    CTextView* view = nullptr;
    bool fail = false;
    std::vector<std::string> heard;

private:
    // Writes entries such as "selection 5". The value -9 stands for a missing view or text model
    // and cannot be confused with -1, no selection. The entry is made before the failure is
    // returned, so a failing listener still shows that it was reached.
    CErrorList* hear(const char* what) {
        heard.push_back(
            std::string(what) + " " +
            std::to_string(view && view->textWrapper ? view->textWrapper->selectedParagraph() : -9));
        if (fail) return TML_ERROR(fullName(), "@tmlstr_Test_textListener Listener failed.");
        return nullptr;
    }
};

// A text view that replaces some of the bound operations and records their calls.
class TTextViewSub : public CTextView {
public:
    // The base handler is not called, so the title goes no further than the record. A returned
    // error travels back to whoever set the attribute.
    CErrorList* attrTitle(CAttrValue* value) override {
        calls.push_back("title " + utf8(value->getString()));
        if (failTitle) return TML_ERROR(fullName(), "@tmlstr_Test_title Title refused.");
        return nullptr;
    }
    // The notice goes through the override below, so one paste leaves two entries: "paste", then
    // "text-changed".
    CErrorList* onPaste() override {
        calls.push_back("paste");
        return notifyTextChanged();
    }
    CErrorList* onEditBoxTextChanged(CAttrMap* arguments) override {
        calls.push_back("editbox-text-changed " + utf8(arguments->getString(CString("text"))));
        return notifyTextChanged();
    }
    // Records first and then runs the base version, which is what actually tells the listeners.
    CErrorList* notifyTextChanged() override {
        calls.push_back("text-changed");
        return CTextView::notifyTextChanged();
    }

    std::vector<std::string> calls;
    bool failTitle = false;
};

// The caller gets a bare pointer without a length, so the table must be static to outlive the call
// and must finish with the end row.
inline const CClassTagEntry* textViewTestRows() {
    static const CClassTagEntry rows[] = {
        classRow<TTextListener>("test:text-listener"),
        classRow<TTextViewSub>("test:textview-sub"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// True as soon as one entry contains the part; used where the position of an entry in the error
// list does not matter.
bool mentions(const std::vector<std::string>& entries, const std::string& part) {
    for (const std::string& entry : entries)
        if (entry.find(part) != std::string::npos) return true;
    return false;
}

// A window 300 x 200 with a text view (tag) at (10, 20), 100 x 60, laid out; its text model has
// the test fonts, left-aligned selectable paragraphs 100 wide; a listener under "ui".
class TextViewTest : public ViewTest {
protected:
    // Without the second table the "test:" tags used in this file could not be created.
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), textViewTestRows()};
    }

    void SetUp() override {
        ViewTest::SetUp();
        fonts.reset(textmodeltest::makeTestFontObject());
    }

    // Returns null when the view or its text model is missing, so tests assert on the result. The
    // tag chooses the class that is made and T must fit it. The view is laid out before the model
    // is touched, and the listener learns its view before it is connected.
    template <typename T = CTextView> T* makeTextView(const char* tag = "ui:textview") {
        CObject* ui = makeTree();
        root = addView(ui, "window", {{"is-root-view", "true"}});
        place(root, 0, 0, 300, 200);
        layOut(root);
        T* view = addView<T>(root, "text", {}, tag);
        if (!view) return nullptr;
        place(view, 10, 20, 100, 60);
        layOut(root);
        EXPECT_NE(view->textWrapper, nullptr);
        // The expectation above only reports; this return keeps the following lines from using a
        // null model.
        if (!view->textWrapper) return nullptr;
        EXPECT_EQ(view->textWrapper->setFontObject(fonts.get()), nullptr);
        view->textWrapper->setParagraphSelectable(true);
        // What the view's area update and its attributes will give it.
        view->textWrapper->setWrapWidth(100.0);
        view->textWrapper->setTextAlignment(CTextWrapper::kAlignLeft);
        listener = add<TTextListener>(ui, "test:text-listener", "listener", {});
        listener->view = view;
        // Listening goes by the view's full name: the view's event comes first, then the
        // listener's event that it triggers.
        listener->listenObject(view->fullName(), CString("selected-paragraph-changed"),
                               CString("heard-selection"));
        listener->listenObject(view->fullName(), CString("text-changed"), CString("heard-text"));
        return view;
    }

    // Replaces the paragraphs but leaves the selected index as it was. The validation cases depend
    // on this to end up with an index that no longer fits the texts.
    static void setTexts(CTextWrapper& model, const std::vector<std::string>& texts) {
        model.clearParagraphs();
        for (const std::string& text : texts) model.addParagraph(CString(text.c_str()));
    }

    // Owned by the fixture; the text model is handed the bare pointer, so the font object must
    // stay alive while the model is in use.
    std::unique_ptr<CFontObject> fonts;
    CView* root = nullptr;
    TTextListener* listener = nullptr;
};

TEST_F(TextViewTest, TheTagMakesATextViewWhoseDescriptionAddsSixteenAttributesAndEightEvents) {
    const std::set<std::string> attributes = {
        "font-name",
        "is-paragraph-hoverable",
        "is-paragraph-selectable",
        "is-text-wrapped",
        "line-height-modifier",
        "max-text-height",
        "paragraph-hover-color",
        "paragraph-select-color",
        "paragraph-select-text-color",
        "paragraph-spacing",
        "text-alignment",
        "text-alignment-v",
        "text-color",
        "text-color1",
        "text-color2",
        "title",
    };
    // Event name to whether its handler takes the argument list.
    const std::map<std::string, bool> events = {
        {"auto-click", true},          {"copy", false},
        {"cursor-timer", false},       {"editbox-text-changed", true},
        {"editbox-timer", false},      {"paste", false},
        {"text-source-update", false}, {"virtual-keyboard-press", true},
    };
    using namespace classrecordtest;
    std::set<std::string> added;
    // What a plain view already has is subtracted, so the comparison covers just the names the
    // text view adds. An extra name fails it as surely as a missing one.
    const std::set<std::string> viewAttributes = attrNames("ui:view");
    for (const std::string& name : attrNames("ui:textview"))
        if (!viewAttributes.count(name)) added.insert(name);
    EXPECT_EQ(added, attributes);
    std::map<std::string, bool> addedEvents;
    const std::map<std::string, bool> viewEvents = eventForms("ui:view");
    for (const auto& [name, withArguments] : eventForms("ui:textview")) {
        if (!viewEvents.count(name)) {
            addedEvents[name] = withArguments;
        } else {
            // An event shared with the plain view must keep its form: a handler with an argument
            // list may not become one without, or the reverse.
            EXPECT_EQ(viewEvents.at(name), withArguments) << name;
        }
    }
    EXPECT_EQ(addedEvents, events);
    for (const std::string& name : viewAttributes)
        EXPECT_EQ(attrNames("ui:textview").count(name), 1u) << name;

    // Before init: no text model, no cells of its own.
    std::unique_ptr<CObject> made(createByTag("ui:textview"));
    // The object is made from its tag alone and never put into a tree, so these are the values
    // before init. The unique_ptr stays its owner.
    auto* view = dynamic_cast<CTextView*>(made.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->textWrapper, nullptr);
    EXPECT_EQ(view->selectionRects, nullptr);
    EXPECT_TRUE(view->cells.isEmpty());
    EXPECT_EQ(view->editBoxRequestIndex, -1);
    EXPECT_EQ(view->editedParagraph, -1);
    EXPECT_EQ(view->textSourceDynList.owner(), nullptr);
    EXPECT_EQ(view->textSourceValueList.owner(), nullptr);
    EXPECT_EQ(view->globalSettings.owner(), nullptr);
}

TEST_F(TextViewTest, InitGivesTheViewItsTextModelAndSixCellsAfterItsOwn) {
    CTextView* view = makeTextView();
    ASSERT_NE(view, nullptr);
    // The cast is needed because the model knows its owner through the CTextWrapperOwner base, not
    // as a CTextView.
    EXPECT_EQ(view->textWrapper->owner(), static_cast<CTextWrapperOwner*>(view));
    // The text is painted in the view's total cell, index 1, so it adds no cell. Cells 0 and 1 are
    // the view's own, and six more at 2 to 7 make the 8 counted below.
    EXPECT_EQ(view->textCell, view->totalCellIndex);
    EXPECT_EQ(view->totalCellIndex, 1);
    ASSERT_EQ(view->cells.count(), 8);
    EXPECT_EQ((std::vector<int32_t>{view->caretCell, view->hoverCell, view->selectionCell,
                                    view->textSelectionCells[0], view->textSelectionCells[1],
                                    view->textSelectionCells[2]}),
              (std::vector<int32_t>{2, 3, 4, 5, 6, 7}));
    // This points into the model's own rectangles, so it is good only as long as the model lives.
    EXPECT_EQ(view->selectionRects, &view->textWrapper->selectionRect(0));
    // Until the view is told otherwise, its model keeps one empty paragraph.
    EXPECT_FALSE(view->textWrapper->allowNoParagraphs());
}

TEST_F(TextViewTest, ValidatingTheSelectedParagraphBringsItBackAmongTheParagraphsAfterTelling) {
    CTextView* view = makeTextView();
    ASSERT_NE(view, nullptr);
    CTextWrapper& model = *view->textWrapper;
    // With three paragraphs, index 5 is brought back to the last one, 2, and -1 becomes 0. A
    // disabled selection becomes -1 and does not move to a neighbour, and so does any index once
    // no paragraphs are left. The notice is sent only if the index has to change and notify is
    // set; it reports the old index, as in "selection 5" with result 2.
    const struct {
        const char* name;
        bool allowNone;
        std::vector<std::string> texts;
        int32_t selected;
        int32_t disabledAfterwards; // a paragraph given the unavailable marker once selected; -1 none
        bool notify;
        std::vector<std::string> heard; // with the selection when heard
        int32_t result;
    } cases[] = {
        {"no paragraphs, none selected", true, {}, -1, -1, true, {}, -1},
        {"the one empty paragraph", false, {}, -1, -1, true, {"selection -1"}, 0},
        {"none selected", true, {"a", "b", "c"}, -1, -1, true, {"selection -1"}, 0},
        {"past the end", true, {"a", "b", "c"}, 5, -1, true, {"selection 5"}, 2},
        {"in range", true, {"a", "b", "c"}, 1, -1, true, {}, 1},
        {"disabled", true, {"a", "b", "c"}, 1, 1, true, {"selection 1"}, -1},
        {"the paragraphs are gone", true, {}, 3, -1, true, {"selection 3"}, -1},
        {"without telling", true, {"a", "b", "c"}, 5, -1, false, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the texts are replaced, because it decides whether clearing leaves no
        // paragraph or one empty one.
        model.setAllowNoParagraphs(c.allowNone);
        setTexts(model, {"x", "y", "z", "w"});
        // Setting the index that is already selected may return false, so the second half accepts
        // that. Index 5 is taken although there are four paragraphs here: the range is not checked
        // until validation.
        ASSERT_TRUE(model.setSelectedParagraph(c.selected) || model.selectedParagraph() == c.selected);
        setTexts(model, c.texts);
        // The marker comes after the selection because a paragraph that is already unavailable
        // refuses to be selected.
        if (c.disabledAfterwards >= 0)
            model.setParagraphText(c.disabledAfterwards,
                                   CString(("[N/A]" + c.texts[c.disabledAfterwards]).c_str()));
        // Drops anything heard during the preparation, so the next take holds the notices of the
        // validation alone.
        listener->take();
        EXPECT_EQ(takeEntries(view->validateSelectedParagraph(c.notify)), std::vector<std::string>{});
        EXPECT_EQ(listener->take(), c.heard);
        EXPECT_EQ(model.selectedParagraph(), c.result);
    }
}

TEST_F(TextViewTest, AFailingListenerKeepsTheSelectionAndItsErrorNamesTheView) {
    CTextView* view = makeTextView();
    ASSERT_NE(view, nullptr);
    CTextWrapper& model = *view->textWrapper;
    setTexts(model, {"a", "b", "c"});
    ASSERT_TRUE(model.setSelectedParagraph(5));
    // Switched on only now, so the failure can come from nothing but the validation below.
    listener->fail = true;
    const std::string name = utf8(view->fullName());
    const std::vector<std::string> entries = takeEntries(view->validateSelectedParagraph(true));
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries[0].find("Listener failed."), std::string::npos) << entries[0];
    EXPECT_TRUE(mentions(entries, "// " + name)) << name;
    // The notice goes out before the index is corrected, and its error stops the correction: 5
    // stays, where a successful run would have given 2.
    EXPECT_EQ(model.selectedParagraph(), 5);
    EXPECT_EQ(listener->take(), std::vector<std::string>{"selection 5"});

    // The text-changed notice: heard, and a failure passed on with the view's name.
    const std::vector<std::string> changed = takeEntries(view->notifyTextChanged());
    // The listener is still failing here; the same call is repeated below with the failure
    // switched off.
    EXPECT_TRUE(mentions(changed, "Listener failed.") && mentions(changed, "// " + name));
    listener->fail = false;
    EXPECT_EQ(takeEntries(view->notifyTextChanged()), std::vector<std::string>{});
    // Two entries, because the failing call was recorded as well. Both carry index 5, which shows
    // that the text notice does not validate the selection.
    EXPECT_EQ(listener->take(), (std::vector<std::string>{"text 5", "text 5"}));
}

TEST_F(TextViewTest, ASubclassReplacesTheBoundOperationsAndTheTextChangedNotice) {
    auto* view = makeTextView<TTextViewSub>("test:textview-sub");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(takeEntries(view->setAttribute(CString("title"), CString("Hello"), true)),
              std::vector<std::string>{});
    ASSERT_EQ(takeEntries(view->runEvent(CString("paste"))), std::vector<std::string>{});
    CAttrMap arguments;
    arguments.setString("text", CString("typed"));
    ASSERT_EQ(takeEntries(view->runEvent(CString("editbox-text-changed"), arguments)),
              std::vector<std::string>{});
    // Each operation is followed by the notice it raised from inside itself, so the order shows
    // that the bound names lead to the overrides.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"title Hello", "paste", "text-changed",
                                                     "editbox-text-changed typed", "text-changed"}));
    // One entry for each of the two notices, with -1 because nothing was ever selected. The title
    // raised none.
    EXPECT_EQ(listener->take(), (std::vector<std::string>{"text -1", "text -1"}));

    // A replacement's error comes back through the binding, with its location in the text view.
    view->failTitle = true;
    const std::vector<std::string> entries =
        takeEntries(view->setAttribute(CString("title"), CString("No"), true));
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries[0].find("Title refused."), std::string::npos);
    // "TTextViewSub" does not contain this text, so the match cannot come from the subclass's
    // name.
    EXPECT_TRUE(mentions(entries, "CTextView"));
}

TEST_F(TextViewTest, TheTextModelReachesTheViewsCellsRepaintsLayoutAndImages) {
    CTextView* view = makeTextView();
    ASSERT_NE(view, nullptr);
    CTextWrapper& model = *view->textWrapper;
    const CRect total = view->viewArea->totalRect();
    ASSERT_EQ(total, (CRect{10, 20, 100, 60}));
    // Reads the rectangle a cell has been asked to take, so the checks can follow a model call
    // directly, with no layout pass between. These rectangles are in window coordinates, the
    // model's own plus the view's corner at (10, 20).
    auto cellRect = [view](int32_t cell) { return view->cells[cell]->requestedRect; };

    // The bars: the selected paragraph's, and the hovered one's unless it is the selected one.
    model.setParagraphHoverable(true);
    setTexts(model, {"a", "b", "c"});
    ASSERT_TRUE(model.setSelectedParagraph(1));
    // The pointer is given in the text's coordinates: one unit below two full lines is inside the
    // third line, paragraph 2.
    model.trackPointer(5.0, 2 * kLineHeight + 1.0, false);
    EXPECT_EQ(cellRect(view->selectionCell), (CRect{10, 20 + kLineHeight, 100, kLineHeight}));
    EXPECT_EQ(cellRect(view->hoverCell), (CRect{10, 20 + 2 * kLineHeight, 100, kLineHeight}));
    // Now the pointer is on paragraph 1, the selected one, so the hover bar has to vanish and not
    // cover the selection bar.
    model.trackPointer(5.0, kLineHeight + 1.0, false);
    EXPECT_TRUE(cellRect(view->hoverCell).isEmpty());
    // With spacing between paragraphs the bar covers the paragraph's lines, not the gap above.
    model.setParagraphSpacing(10.0);
    view->refreshHighlightCells();
    EXPECT_EQ(cellRect(view->selectionCell), (CRect{10, 20 + kLineHeight + 10, 100, kLineHeight}));
    // Back to no gap, so that the same pointer position meets paragraph 2 again below.
    model.setParagraphSpacing(0.0);
    // A hovered paragraph that was removed is forgotten.
    model.trackPointer(5.0, 2 * kLineHeight + 1.0, false);
    model.removeParagraph(2);
    view->refreshHighlightCells();
    EXPECT_EQ(model.hoveredParagraph(), -1);

    // The caret and the text selection; from then on the editing cells are painted.
    EXPECT_FALSE(view->hasEditingCells);
    model.gainFocus(false, false);
    model.moveCaretTo(0, 1);
    // After one letter the caret stands 7 to the right of the text's start, which gives x = 17 in
    // the window; the bar itself is 2 wide.
    EXPECT_EQ(cellRect(view->caretCell), (CRect{10 + 7, 20, 2, kLineHeight}));
    EXPECT_TRUE(view->hasEditingCells);
    bool ended = false;
    // The call needs somewhere to report whether editing ended; the test does not look at it.
    model.handleKey(uiKey::kSelectAll, false, false, ended);
    for (int32_t i = 0; i < 3; ++i) {
        const CRect& own = model.selectionRect(i);
        EXPECT_EQ(cellRect(view->textSelectionCells[i]),
                  (CRect{10 + own.x, 20 + own.y, own.width, own.height}))
            << i;
    }
    model.loseFocus();
    EXPECT_TRUE(cellRect(view->caretCell).isEmpty());
    // Losing the focus empties the caret's rectangle, but the flag stays set once editing cells
    // have been used.
    EXPECT_TRUE(view->hasEditingCells);

    // Repaints: a rectangle of the view, then the whole view.
    view->dirtyRects.clear();
    // Both records are emptied first, since the steps above may have left repaints behind.
    view->isWholeViewDirty = false;
    view->invalidateTextRect(CRect{1, 2, 3, 4});
    ASSERT_EQ(view->dirtyRects.count(), 1);
    // (1, 2) in the text becomes (11, 22) in the window; the size is unchanged.
    EXPECT_EQ(*view->dirtyRects[0], (CRect{11, 22, 3, 4}));
    view->redrawText();
    EXPECT_TRUE(view->isWholeViewDirty);

    // A new active paragraph has the view laid out again: its area is applied at the next pass.
    layOut(root);
    // The pass above has applied every pending change, so the one seen next must come from the new
    // active paragraph.
    EXPECT_FALSE(view->viewArea->isChanged());
    model.setActiveParagraph(1);
    EXPECT_TRUE(view->viewArea->isChanged());
    layOut(root);
    EXPECT_FALSE(view->viewArea->isChanged());

    // Inline images come from the image-set objects of the shared tree.
    CObject* sets = add(shared, "core:object", "is", {});
    // The parent's name and this one form the path "is.button", under which the set is looked up
    // here and by the separator.
    add(sets, "imageset", "button", {{"file", "../../../Gfx/Imagesets/button.is"}});
    const CImageSet* buttons =
        dynamic_cast<CImageSetObject*>(shared->findObject(CString("is.button")))->imageSet();
    ASSERT_NE(buttons, nullptr);
    setTexts(model, {CTextParagraph::kSeparatorText, "[IMG=is.nothing#HR]"});
    const CTextLine* rule = model.getParagraph(0)->lines[0];
    ASSERT_EQ(rule->runs.count(), 1);
    // The separator paragraph is drawn as one run holding the first image of the "HR" range in
    // "is.button".
    EXPECT_EQ(rule->runs[0].image, buttons->image(buttons->findRange(CString("HR"))->first));
    // A resolved image would be a single run. The set "is.nothing" does not exist, so the mark
    // stays ordinary text with a run for each character.
    EXPECT_GT(model.getParagraph(1)->lines[0]->runs.count(), 1); // shown as it is
}

} // namespace tml::textviewtest
