// Editable text views in a window: the key focus, keys, Enter, Escape and Tab through a tab group,
// what the blur reports, the caret timer, copy and paste, the area update, the temporary edit box
// and the virtual keyboard's keys.
#include "Other/CParamInterfaceClassTags.h"
#include "Other/DrawingTestSupport.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextWrapper.h"
#include "UI/RenderClock.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/TextModelFixtures.h"
#include "UI/Text/TextModelTestSupport.h"
#include "UI/UIKeyCode.h"
#include "UI/WindowInputTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tml::texteditingtest {

using namespace windowinputtest;

// What the recorder heard, in order.
inline std::vector<std::string> edits;

// Hears "editbox-text-changed", "text-changed" and "paragraph-text-changed" of the views it
// listens to.
class TEditRecorder : public CObject {
    TML_OBJECT_CLASS(TEditRecorder)

public:
    // TextEditTest::field() hands these three names to listenObject as handler names, so a binding
    // renamed here has to be renamed there as well.
    static void describe(CClassBinder<TEditRecorder>& binder) {
        TML_BIND_EVENT_ARGS(binder, "heard-edit", onEdit);
        TML_BIND_EVENT(binder, "heard-text", onText);
        TML_BIND_EVENT(binder, "heard-paragraph", onParagraph);
    }
    // Builds one line from the event's arguments, so a test can compare text and outcome at once:
    // an edit ended with Escape over "NameX" reads "edit NameX cancelled", a normal one "edit
    // NameX".
    CErrorList* onEdit(CAttrMap* arguments) {
        edits.push_back("edit " + utf8(arguments->getString(CString("text"))) +
                        (arguments->getBool(CString("is-cancelled")) ? " cancelled" : ""));
        return nullptr;
    }
    CErrorList* onText() {
        edits.push_back("text-changed");
        return nullptr;
    }
    CErrorList* onParagraph() {
        edits.push_back("paragraph-text-changed");
        return nullptr;
    }
};

// Answers a list's rename check: records it and, when allowed, opens the list's box unchecked.
class TRenameAnswer : public CObject {
    TML_OBJECT_CLASS(TRenameAnswer)

public:
    static void describe(CClassBinder<TRenameAnswer>& binder) {
        TML_BIND_EVENT(binder, "can-rename", onCanRename);
    }
    // The request is counted before the decision, so a refused check shows up in asked too. When
    // allowed, -1 opens the box over the selected paragraph, and false skips the rename check,
    // which would otherwise lead back to this handler.
    CErrorList* onCanRename() {
        ++asked;
        return allow && list ? list->openEditBox(-1, false) : nullptr;
    }

    // Not owned. The test sets it once the list view exists; while it is null the check is
    // answered without opening anything, even with allow set.
    CTextView* list = nullptr;
    bool allow = false;
    int asked = 0;
};

// The popup toggles of every recording view, in order.
inline std::vector<std::string> allToggles;

// A text view that counts its text-changed calls and records the popup toggles it runs (without
// opening a window).
class TEditTextView : public CTextView {
    TML_OBJECT_CLASS(TEditTextView)

public:
    // Counts first and then runs the base version, so the view behaves as an ordinary text view
    // while the test watches it.
    CErrorList* notifyTextChanged() override {
        ++textChanges;
        return CTextView::notifyTextChanged();
    }
    // Replaces the base handler without calling it, so no popup window appears. A request to open
    // carries "popup-tag" and is recorded with its tag and alignment, for example "popup-toggle
    // ui:virtual-keyboard-digital bottom-local-center". A toggle without the tag is recorded as
    // plain "popup-toggle", which is what the blur of a view with an open keyboard leaves.
    CErrorList* onPopupToggle(CAttrMap* arguments) override {
        std::string line = "popup-toggle";
        if (const CAttrValue* tag = arguments->findAttr(CString("popup-tag")))
            line +=
                " " + utf8(tag->getString()) + " " + utf8(arguments->getString(CString("window-alignment")));
        toggles.push_back(line);
        // Captured at the moment of the toggle, because afterwards nobody could tell whether the
        // edit box or the keyboard came first when one layout update serves both.
        boxOpenAtToggle.push_back(!editBoxName.isEmpty());
        // The view's name goes in front, since this list mixes several views and exists to compare
        // the order of toggles between them.
        allToggles.push_back(utf8(getAttrString(CString("name"))) + " " + line);
        return nullptr;
    }

    int textChanges = 0;
    std::vector<std::string> toggles;
    // Runs parallel to toggles: the entry at an index belongs to the toggle at the same index.
    std::vector<bool> boxOpenAtToggle;
};

// The array is static because callers keep the pointer after the function returns. The table
// carries no length, so kEndRow has to stay the last row.
inline const CClassTagEntry* textEditRows() {
    static const CClassTagEntry rows[] = {
        classRow<TEditRecorder>("test:edit-recorder"),
        classRow<TEditTextView>("test:edit-textview"),
        classRow<TRenameAnswer>("test:rename-answer"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The main window with the test fonts as "ui.font-test", the edit box template and a recorder.
class TextEditTest : public WindowInputTest {
protected:
    // Adds to the rows of the base fixture instead of replacing them, and TextKeyboardWindowTest
    // extends this result in the same way. The "test:" tags used by add() and addInput() below
    // come from here.
    std::vector<const CClassTagEntry*> testRows() const override {
        std::vector<const CClassTagEntry*> rows = WindowInputTest::testRows();
        rows.push_back(textEditRows());
        return rows;
    }
    // The order matters: the fonts come before any field because field() names "ui.font-test", and
    // the recorder comes before any field because field() subscribes it. A failed ASSERT only
    // leaves this function, so a derived SetUp that goes on afterwards has to check for the
    // failure itself.
    void SetUp() override {
        WindowInputTest::SetUp();
        // The list lives at namespace scope and outlasts the fixture, so lines from an earlier
        // test in the same process have to go.
        edits.clear();
        auto* fonts = add<CFontObject>(ui, "font", "font-test", {});
        ASSERT_NE(fonts, nullptr);
        fonts->setFont(CFontObject::kRegular, textmodeltest::makeTestFont(textmodeltest::kRegularAdvance));
        fonts->setFont(CFontObject::kBold, textmodeltest::makeTestFont(textmodeltest::kBoldAdvance));
        ASSERT_EQ(takeEntries(ui->loadDescription(CString("Test/UI/TextViewEdit.xml"), false)),
                  std::vector<std::string>{});
        recorder = add<TEditRecorder>(ui, "test:edit-recorder", "recorder", {});
        ASSERT_NE(recorder, nullptr);
        // The caret blinks on this timer of the window.
        cursorTimer = add(mainWindow, "core:timer", "cursor-timer", {{"fps", "3"}});
        ASSERT_NE(cursorTimer, nullptr);
        // The window's focus-lost guard compares with the clock.
        setRenderClockForTesting(1.0);
        // Off by default, so that a focus in the ordinary tests asks for no keyboard popup. The
        // keyboard tests switch the setting on themselves.
        ASSERT_EQ(
            takeMessage(settings->setAttribute(CString("show-virtual-keyboard"), CString("false"), true)),
            "");
    }

    // An editable field of the test fonts at (10, 10 + 30 n), listened to by the recorder.
    TEditTextView* field(const char* name, std::vector<std::pair<const char*, const char*>> attributes = {}) {
        attributes.insert(attributes.begin(), {{"font-name", "ui.font-test"}, {"is-focusable", "true"}});
        // The running count spaces the fields out: the first sits at y 10, the next at 40, then
        // 70. With a height of 20 that leaves 10 between neighbours, so fields of one test do not
        // overlap.
        auto* view = addInput<TEditTextView>(main, name, 10, 10 + 30 * double(fieldCount++), 150, 20,
                                             attributes, "test:edit-textview");
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        // Each view event is paired with the handler name bound in TEditRecorder::describe. The
        // subscription goes by the view's full name, so it can only be made once the view is in
        // the tree.
        for (const auto& [event, handler] : {std::pair{"editbox-text-changed", "heard-edit"},
                                             {"text-changed", "heard-text"},
                                             {"paragraph-text-changed", "heard-paragraph"}})
            recorder->listenObject(view->fullName(), CString(event), CString(handler));
        return view;
    }
    // The focus to view, with the caret at the end unless the whole text is selected.
    std::string focus(CView* view, bool isTab = false) {
        // The End key is sent only when the focus left nothing selected. After a focus that
        // selects everything, End would drop the very selection the tests check or type over. A
        // view that is not a text view gets the focus and no key.
        std::string errors = changeFocus(mainWindow, view->fullName(), isTab);
        if (auto* text = dynamic_cast<CTextView*>(view); text && text->textWrapper->isSelectionEmpty())
            errors += key(mainWindow, uiKey::kEnd, false, false);
        return errors;
    }
    // Sends one key per byte, so the text has to be plain ASCII; a multi-byte character would
    // arrive as several keys. The messages are joined, so "" means that no key reported an error.
    std::string type(const char* text) {
        std::string errors;
        for (const char* c = text; *c; ++c) errors += key(mainWindow, *c, false, false);
        return errors;
    }
    // Reads the first paragraph only and needs the view to have one. Lists with several paragraphs
    // are compared through a joined string instead.
    static std::string textOf(CTextView* view) { return utf8(view->textWrapper->getParagraph(0)->text); }
    // Gives "" when no view holds the focus, so a lost focus is checked with the same comparison
    // as a held one.
    std::string focusName() {
        CView* view = shared->getFocusView();
        return view ? utf8(view->fullName()) : "";
    }
    // Joins the lines with " | " between them and gives "" for an empty list. One comparison then
    // checks the content, the order and that nothing else was heard.
    static std::string joined() {
        std::string text;
        for (const std::string& line : edits) text += (text.empty() ? "" : " | ") + line;
        return text;
    }

    TEditRecorder* recorder = nullptr;
    CObject* cursorTimer = nullptr;
    // Starts at 0 for each test, because the test framework makes a new fixture object every time.
    int fieldCount = 0;
};

TEST_F(TextEditTest, FocusSelectsByTheWayItCameAndTheBlurReportsTheEditAsTyped) {
    TEditTextView* plain = field("plain", {{"title", "Hello"}});
    TEditTextView* selecting = field("selecting", {{"title", "Hello"}, {"is-select-all-on-focus", "true"}});
    settle(main);
    struct Case {
        TEditTextView* view;
        bool isTab;
        bool selected;
    };
    // The same view is entered first without Tab and then with it, so the difference in selection
    // comes from the way of entry and not from the view's settings. The third case shows
    // "is-select-all-on-focus" selecting the text without Tab.
    for (const Case& c : {Case{plain, false, false}, Case{plain, true, true}, Case{selecting, false, true}}) {
        ASSERT_EQ(focus(c.view, c.isTab), "");
        EXPECT_TRUE(c.view->hasFocus);
        EXPECT_EQ(!c.view->textWrapper->isSelectionEmpty(), c.selected)
            << utf8(c.view->fullName()) << c.isTab;
        ASSERT_EQ(changeFocus(mainWindow, CString()), "");
        EXPECT_FALSE(c.view->hasFocus);
    }

    // Whatever reads as a number is still reported as it was typed.
    for (const char* typed : {"007", "#1F", "0x10", "-0"}) {
        SCOPED_TRACE(typed);
        edits.clear();
        // Entering as with Tab selects the whole text, so the typed characters replace what the
        // previous pass left. With a plain focus "007" would be appended to "Hello".
        ASSERT_EQ(focus(plain, true), "");
        ASSERT_EQ(type(typed), "");
        ASSERT_EQ(changeFocus(mainWindow, CString()), "");
        // Two to four keys were typed, yet "text-changed" is heard once, directly before the
        // report of the edit. Comparing the whole joined string is what shows that the single keys
        // are not reported.
        EXPECT_EQ(joined(), std::string("text-changed | edit ") + typed);
    }
}

TEST_F(TextEditTest, EnterEscapeAndTheWindowEndTheEditAsTheirSettingsSay) {
    TEditTextView* accepting = field("accepting", {{"title", "Name"}, {"is-accept-enter", "true"}});
    TEditTextView* multiLine = field("multi", {{"title", "Name"}});
    settle(main);

    ASSERT_EQ(focus(accepting), "");
    // focus() put the caret behind "Name", so the key makes "NameX".
    ASSERT_EQ(type("X"), "");
    ASSERT_EQ(key(mainWindow, uiKey::kEnter, false, false), "");
    EXPECT_EQ(focusName(), "");
    EXPECT_EQ(joined(), "text-changed | edit NameX");

    // Escape: back to the text at focus, reported as cancelled.
    edits.clear();
    // The text at focus is now "NameX", left by the first part, and no longer the title "Name".
    // That is the text Escape has to bring back.
    ASSERT_EQ(focus(accepting), "");
    ASSERT_EQ(type("YZ"), "");
    ASSERT_EQ(key(mainWindow, uiKey::kEscape, false, false), "");
    EXPECT_EQ(focusName(), "");
    EXPECT_EQ(textOf(accepting), "NameX");
    // No "text-changed" stands before the report: "YZ" was taken back, so the text is the same as
    // at the focus.
    EXPECT_EQ(joined(), "edit NameX cancelled");

    // Without "is-accept-enter" Enter splits the paragraph and the view keeps the focus.
    edits.clear();
    ASSERT_EQ(focus(multiLine), "");
    ASSERT_EQ(key(mainWindow, uiKey::kEnter, false, false), "");
    EXPECT_EQ(focusName(), utf8(multiLine->fullName()));
    EXPECT_EQ(multiLine->textWrapper->paragraphCount(), 2);
    // The split has already changed the text, but reports wait for the end of the edit, and the
    // view still holds the focus.
    EXPECT_EQ(joined(), "");
    // A focus change ends it, not cancelled.
    ASSERT_EQ(focus(accepting), "");
    // The split alone counts as a change. The reported text reads "Name" because the new second
    // paragraph is empty.
    EXPECT_EQ(joined(), "text-changed | edit Name");
    EXPECT_EQ(multiLine->textWrapper->getParagraph(1)->text, CString(""));
}

TEST_F(TextEditTest, TabWalksTheGroupPastHiddenAndDisabledMembersAndWraps) {
    TEditTextView* lonely = field("lonely", {{"title", "L"}});
    TEditTextView* single = field(
        "single", {{"title", "S"}, {"tab-group", "one"}, {"value-list-manual-tag", "ui:value-list-manual"}});
    std::vector<TEditTextView*> members;
    for (const char* name : {"m0", "m1", "m2", "m3"})
        members.push_back(field(
            name, {{"title", name}, {"tab-group", "g"}, {"value-list-manual-tag", "ui:value-list-manual"}}));
    settle(main);
    // With m1 disabled and m2 hidden, only m0 and m3 can take the focus. Both members are put out
    // of use after the first layout and the window is laid out again before Tab is tried.
    ASSERT_EQ(takeMessage(members[1]->setAttribute(CString("is-disabled"), CString("true"), true)), "");
    ASSERT_EQ(takeMessage(members[2]->setAttribute(CString("is-visible"), CString("false"), true)), "");
    settle(main);

    // Without a group, or in a group of one, Tab does nothing and never reaches the text.
    for (TEditTextView* view : {lonely, single}) {
        // The focus is set afresh for each view, and the text is remembered after it, so a tab
        // character typed into the view would show as a difference.
        ASSERT_EQ(focus(view), "");
        const std::string before = textOf(view);
        ASSERT_EQ(key(mainWindow, uiKey::kTab, false, false), "");
        EXPECT_EQ(focusName(), utf8(view->fullName()));
        EXPECT_EQ(textOf(view), before);
    }

    struct Step {
        bool shift;
        int expected;
    };
    ASSERT_EQ(focus(members[0]), "");
    // Traced from m0: Tab passes m1 and m2 and lands on m3, the next Tab wraps to m0, Shift+Tab
    // wraps backwards to m3, and the last Shift+Tab passes m2 and m1 back to m0. The steps build
    // on each other, so their order cannot be changed freely.
    for (const Step& step : {Step{false, 3}, Step{false, 0}, Step{true, 3}, Step{true, 0}}) {
        ASSERT_EQ(key(mainWindow, uiKey::kTab, false, step.shift), "");
        EXPECT_EQ(focusName(), utf8(members[size_t(step.expected)]->fullName())) << step.shift;
        // Entered with Tab: the whole text is selected.
        EXPECT_FALSE(members[size_t(step.expected)]->textWrapper->isSelectionEmpty());
    }
}

TEST_F(TextEditTest, TheCaretBlinksOnTheWindowTimerWhileTheViewHoldsTheFocus) {
    TEditTextView* view = field("caret", {{"title", "Blink"}});
    settle(main);
    ASSERT_EQ(focus(view), "");
    EXPECT_TRUE(view->textWrapper->isCaretVisible());
    std::vector<bool> shown;
    auto tick = [&] {
        // The cursor timer runs at 3 ticks a second, about 333.3 ms apart, so 334 ms is just
        // enough for one tick. A clearly longer step could let two ticks pass and hide a blink.
        pumpEditor(334);
        shown.push_back(view->textWrapper->isCaretVisible());
    };
    tick(); // skipped: the first after the focus
    tick();
    tick();
    ASSERT_EQ(type("a"), "");
    tick(); // skipped: the first after a key
    tick();
    // Traced: the first tick is skipped and the caret stays on, the second hides it, the third
    // shows it. The typed key makes the fourth tick a skipped one, so the caret stays on again,
    // and the fifth hides it.
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, true, false}));
    ASSERT_EQ(changeFocus(mainWindow, CString()), "");
    tick();
    tick();
    EXPECT_FALSE(view->textWrapper->isCaretVisible());
}

TEST_F(TextEditTest, CopyTakesTheWholeTextAndPasteReplacesIt) {
    // Declared first so that it covers the whole test. Its backend is where the test reads what
    // was copied and puts what is to be pasted.
    textmodeltest::ClipboardGuard clipboard;
    TEditTextView* view = field("clip", {{"title", "Alpha beta"}});
    settle(main);
    ASSERT_EQ(focus(view), "");
    view->textWrapper->selectAll(false);
    ASSERT_EQ(key(mainWindow, uiKey::kLeft, false, true), ""); // a partial selection
    ASSERT_FALSE(view->textWrapper->isSelectionEmpty());
    ASSERT_EQ(takeMessage(view->runEvent(CString("copy"))), "");
    // The selection lacks the last character, yet the full "Alpha beta" arrives: the copy event
    // ignores the extent of the selection and drops it afterwards.
    EXPECT_EQ(clipboard.backend.clipboardText(), "Alpha beta");
    EXPECT_TRUE(view->textWrapper->isSelectionEmpty());

    TEditTextView* empty = field("empty");
    settle(main);
    // Removes even the paragraph an empty field may hold, so the paste starts from a model with no
    // paragraphs and has to end with exactly one.
    empty->textWrapper->clearParagraphs();
    clipboard.backend.setClipboardText("Pasted");
    // Making and laying out the field may already have counted changes. From here on the count
    // belongs to the paste, which has to notify once however it rebuilds the text.
    empty->textChanges = 0;
    ASSERT_EQ(takeMessage(empty->runEvent(CString("paste"))), "");
    EXPECT_EQ(empty->textWrapper->paragraphCount(), 1);
    EXPECT_EQ(textOf(empty), "Pasted");
    EXPECT_EQ(empty->textChanges, 1);
}

TEST_F(TextEditTest, AKeyboardFocusIsGuardedForAMomentUnlessEscapeEndsIt) {
    ASSERT_EQ(takeMessage(settings->setAttribute(CString("show-virtual-keyboard"), CString("true"), true)),
              "");
    TEditTextView* view = field("vk", {{"title", "Keys"},
                                       {"is-virtual-keyboard-allowed", "true"},
                                       {"virtual-keyboard-tag", "ui:virtual-keyboard-digital"}});
    TEditTextView* plain = field("novk", {{"title", "None"}});
    settle(main);
    setRenderClockForTesting(10.0);

    ASSERT_EQ(focus(view), "");
    // The focus came at 10.0 on the test clock and the guard ends 0.2 seconds later. The 10.1 set
    // next is still inside it, so the window's "focus-lost" event must leave the view focused.
    EXPECT_DOUBLE_EQ(mainWindow->focusLostGuardTime(), 10.2);
    setRenderClockForTesting(10.1);
    ASSERT_EQ(takeMessage(mainWindow->runEvent(CString("focus-lost"))), "");
    EXPECT_EQ(focusName(), utf8(view->fullName()));
    // The update opens the keyboard; the blur that Escape brings closes it.
    settle(main);
    EXPECT_EQ(view->toggles,
              (std::vector<std::string>{"popup-toggle ui:virtual-keyboard-digital bottom-local-center"}));
    ASSERT_EQ(key(mainWindow, uiKey::kEscape, false, false), "");
    // Escape resets the guard to 0 instead of waiting for 10.2, although the clock still stands at
    // 10.1; otherwise the guard would hold on to a focus that is meant to go.
    EXPECT_EQ(mainWindow->focusLostGuardTime(), 0.0);
    EXPECT_EQ(focusName(), "");
    // The opening toggle from the layout update plus the closing one from the blur.
    EXPECT_EQ(view->toggles.size(), 2u);

    // Without "is-virtual-keyboard-allowed", or with the setting off, nothing opens or closes.
    ASSERT_EQ(focus(plain), "");
    ASSERT_EQ(changeFocus(mainWindow, CString()), "");
    ASSERT_EQ(takeMessage(settings->setAttribute(CString("show-virtual-keyboard"), CString("false"), true)),
              "");
    // The view itself still allows the keyboard; only the global setting is off now. The count of
    // 2 below therefore shows that neither this focus nor the blur after it toggled anything.
    ASSERT_EQ(focus(view), "");
    settle(main);
    ASSERT_EQ(changeFocus(mainWindow, CString()), "");
    EXPECT_TRUE(plain->toggles.empty());
    EXPECT_EQ(view->toggles.size(), 2u);
    EXPECT_FALSE(view->isVirtualKeyboardPending);
}

TEST_F(TextEditTest, ASecondViewsFocusClosesTheFirstKeyboardBeforeAskingForItsOwn) {
    ASSERT_EQ(takeMessage(settings->setAttribute(CString("show-virtual-keyboard"), CString("true"), true)),
              "");
    // SetUp clears edits but not this list, so a test that reads it has to empty it first.
    allToggles.clear();
    std::vector<TEditTextView*> views;
    for (const char* name : {"first", "second"})
        views.push_back(field(name, {{"title", name},
                                     {"is-virtual-keyboard-allowed", "true"},
                                     {"virtual-keyboard-tag", "ui:virtual-keyboard-digital"}}));
    settle(main);
    for (TEditTextView* view : views) {
        // In the second pass the first view still holds the focus, so this call blurs it and
        // records its closing toggle. The second keyboard is requested by the layout that follows,
        // which is why the close comes first. Nothing blurs the second view, so the expected list
        // ends with an opening.
        ASSERT_EQ(focus(view), "");
        settle(main);
    }
    EXPECT_EQ(allToggles, (std::vector<std::string>{
                              "first popup-toggle ui:virtual-keyboard-digital bottom-local-center",
                              "first popup-toggle",
                              "second popup-toggle ui:virtual-keyboard-digital bottom-local-center",
                          }));
}

TEST_F(TextEditTest, VirtualKeysTypeThroughTheKeyPathWithTheCapsState) {
    TEditTextView* view = field("typed", {{"title", ""}});
    CView* caps = addView(main, "caps", {{"is-active", "true"}});
    ASSERT_NE(caps, nullptr);
    settle(main);
    ASSERT_EQ(focus(view), "");
    // Sends the event a key of the keyboard would send: the key's text and the path of the view
    // whose "is-active" state decides between capital and small letters. A path that finds no view
    // is allowed and gives small letters.
    auto press = [&](const char* key, const char* capsPath = "ui.main.caps") {
        CAttrMap arguments;
        arguments.setString("key", CString(key));
        arguments.setString("caps-button", CString(capsPath));
        return takeMessage(view->runEvent(CString("virtual-keyboard-press"), arguments));
    };
    // Capitals first; "CAPS" switches and types nothing; a long key text types its first unit.
    for (const char* key : {"Q", "CAPS", "W", "", "Kilo", "CAPS", "E", " ", "7"}) ASSERT_EQ(press(key), "");
    // Traced: Q with caps on gives "Q", CAPS switches it off, W gives "w", the empty key nothing,
    // "Kilo" its first letter as "k". CAPS switches capitals on again, E gives "E", then the space
    // and the 7.
    EXPECT_EQ(textOf(view), "QwkE 7");
    EXPECT_TRUE(caps->getAttrBool(CString("is-active")));
    // A keyboard without "CAPS" (the frequency keyboard's "K") types lower case.
    ASSERT_EQ(press("K", "ui.main.no-caps"), "");
    // Takes back the "k" just typed, so the second "K" leaves one "k" at the end and not two. The
    // check thus covers both the small letter and the backspace.
    ASSERT_EQ(press("Bkspace"), "");
    ASSERT_EQ(press("K", "ui.main.no-caps"), "");
    EXPECT_EQ(textOf(view), "QwkE 7k");
    // Ends the edit the way Escape does: the focus goes and the text returns to what it was at the
    // focus, here the empty title.
    ASSERT_EQ(press("Cancel"), "");
    EXPECT_EQ(focusName(), "");
    EXPECT_EQ(textOf(view), "");
}

// A read-only list of names whose paragraphs are renamed through the edit box ("ui:editbox-popup").
class TextEditBoxTest : public TextEditTest {
protected:
    void SetUp() override {
        TextEditTest::SetUp();
        list = field("names", {{"is-read-only", "true"},
                               {"is-paragraph-selectable", "true"},
                               {"editbox-placement", "overlay"},
                               {"editbox-readout-placement", "full"},
                               {"inner-border", "L5"},
                               {"editbox-popup-tag", "ui:editbox-popup"},
                               {"editbox-empty-value", "  Unnamed instance "}});
        ASSERT_NE(list, nullptr);
        settle(main);
        // The paragraphs are replaced after the first layout, so the list holds exactly the two
        // names. Selecting the second one gives openEditBox(-1) a paragraph to work on and keeps
        // "selected" apart from "first".
        list->textWrapper->clearParagraphs();
        for (const char* text : {"First", "Second"}) list->textWrapper->addParagraph(CString(text));
        ASSERT_TRUE(list->textWrapper->setSelectedParagraph(1));
        settle(main);
    }
    // Opens the box over paragraph index and lays the window out; returns the box.
    CView* open(int32_t index) {
        // openEditBox only places a request; the box is made by the layout in settle. That is why
        // editBoxName is read afterwards, and why the result is null if no view of that name came
        // into being.
        EXPECT_EQ(takeMessage(list->openEditBox(index, false)), "");
        settle(main);
        return dynamic_cast<CView*>(ui->findObject(list->editBoxName));
    }
    std::string paragraphs() {
        std::string out;
        for (int32_t i = 0; i < list->textWrapper->paragraphCount(); ++i)
            out.append(i ? "|" : "").append(utf8(list->textWrapper->getParagraph(i)->text));
        return out;
    }

    TEditTextView* list = nullptr;
};

TEST_F(TextEditBoxTest, TheBoxOpensOverItsParagraphWithTheReadOutFocused) {
    CView* box = open(-1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(list->editedParagraph, 1);
    EXPECT_EQ(focusName(), utf8(box->fullName()) + ".readout");
    // The large step over the list's own z-index keeps the box above the list it covers.
    EXPECT_EQ(box->getAttrInt(CString("z-index")), list->zIndex + 10000);
    // The border places the box: the left part shows the same 5 as the list's "inner-border", and
    // the top part is the paragraph's own top, written with four decimals.
    const std::string top = utf8(CString::fromReal(list->textWrapper->getParagraph(1)->top, 4));
    EXPECT_EQ(utf8(box->getAttrString(CString("outer-border"))), "L5.0000 T" + top);
    EXPECT_EQ(utf8(box->getAttrString(CString("temp-editbox-owner"))), utf8(list->fullName()));
    EXPECT_EQ(utf8(box->getAttrString(CString("title"))), "Second");
}

TEST_F(TextEditBoxTest, LeavingTheBoxWritesTheTrimmedTextOnceAndAsTyped) {
    struct Case {
        const char* typed; // replaces the selected title; null: Escape
        const char* paragraphs;
        const char* heard;
    };
    // The cases run on the same list, and each starts from the text the one before left. " #1 " is
    // trimmed to "#1" and replaces "Second"; "#1" again changes nothing, so nothing is heard.
    // Blanks trim to nothing and bring in "editbox-empty-value", itself trimmed to "Unnamed
    // instance"; Escape leaves that in place.
    const Case cases[] = {
        {" #1 ", "First|#1", "paragraph-text-changed"},
        {"#1", "First|#1", ""},
        {"  ", "First|Unnamed instance", "paragraph-text-changed"},
        {nullptr, "First|Unnamed instance", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "Escape");
        ASSERT_NE(open(-1), nullptr);
        edits.clear();
        if (c.typed) {
            ASSERT_EQ(type(c.typed), "");
            ASSERT_EQ(key(mainWindow, uiKey::kEnter, false, false), "");
        } else {
            ASSERT_EQ(key(mainWindow, uiKey::kEscape, false, false), "");
        }
        // The closed box is released on a turn of the event loop, so it is looked for only after
        // one.
        pumpEditor();
        EXPECT_EQ(list->editBoxName, CString());
        EXPECT_EQ(list->editedParagraph, -1);
        EXPECT_EQ(ui->findObject(CString("ui.main.names.temp-editbox")), nullptr);
        EXPECT_EQ(paragraphs(), c.paragraphs);
        std::string heard;
        // The recorder also hears the other events of the list; only the paragraph event matters
        // here, so the rest is passed over.
        for (const std::string& line : edits)
            if (line == "paragraph-text-changed") heard = line;
        EXPECT_EQ(heard, c.heard);
    }
}

TEST_F(TextEditBoxTest, ReopeningDropsTheOldTextAndAFailedCreationHidesNothing) {
    ASSERT_NE(open(0), nullptr);
    const CString first = list->editBoxName;
    ASSERT_EQ(type("Old"), "");
    // Opened again without a turn of the event loop in between, so the first box, with "Old" typed
    // but never confirmed, is still in the tree when the second is made.
    CView* box = open(0);
    ASSERT_NE(box, nullptr);
    // The old box awaits its release beside the new one, which has a name of its own, so the old
    // read-out's blur cannot reach the new subscription.
    EXPECT_NE(ui->findObject(first), nullptr);
    EXPECT_NE(list->editBoxName, first);
    EXPECT_EQ(focusName(), utf8(list->editBoxName) + ".readout");
    pumpEditor();
    EXPECT_EQ(paragraphs(), "First|Second");
    // The release of the old box must not clear the state that now belongs to the new one: its
    // name and the edited paragraph are still set, and "Old" has reached neither paragraph.
    EXPECT_FALSE(list->editBoxName.isEmpty());
    EXPECT_EQ(list->editedParagraph, 0);
    // The box lies over paragraph 0 while paragraph 1 is still the selected one, which makes it
    // visible which of the two receives the text.
    ASSERT_EQ(type("New"), "");
    ASSERT_EQ(key(mainWindow, uiKey::kEnter, false, false), "");
    pumpEditor();
    // The box writes into the selected paragraph.
    EXPECT_EQ(paragraphs(), "First|New");

    ASSERT_EQ(takeMessage(list->setAttribute(CString("editbox-popup-tag"), CString("no-such-box"), true)),
              "");
    // No error yet, even though the template does not exist: the call only records the request.
    // The error comes from the layout update, which is called directly here so that its message
    // can be read.
    ASSERT_EQ(takeMessage(list->openEditBox(1, false)), "");
    EXPECT_EQ(takeMessage(main->viewArea->updateLayout()), "Run-time template 'no-such-box' does not exist.");
    EXPECT_EQ(list->editedParagraph, -1);
    EXPECT_TRUE(list->editBoxName.isEmpty());
    // The failed request is not repeated.
    EXPECT_EQ(takeMessage(main->viewArea->updateLayout()), "");
}

TEST_F(TextEditBoxTest, OneUpdateServesTheBoxThenTheKeyboardAndAnUnchangedOneTouchesNothing) {
    // Set by hand to place both requests before a single update.
    list->isVirtualKeyboardPending = true;
    ASSERT_EQ(takeMessage(list->openEditBox(1, false)), "");
    settle(main);
    EXPECT_FALSE(list->editBoxName.isEmpty());
    EXPECT_FALSE(list->isEditBoxPending || list->isVirtualKeyboardPending);
    ASSERT_EQ(list->toggles.size(), 1u);
    // The box already had its name when the toggle ran, so the box was made first and the keyboard
    // asked for second.
    EXPECT_EQ(list->boxOpenAtToggle, std::vector<bool>{true});

    // The same rectangles again: nothing to measure; a model whose wrap width went astray gets the
    // view's back and is measured.
    CViewArea* area = list->viewArea;
    const CRect total = area->totalRect();
    // The unchanged pass comes first as the baseline; the second makes the wrap width 30 smaller
    // than the view and so gives the update something to correct.
    for (const bool skewed : {false, true}) {
        SCOPED_TRACE(skewed);
        if (skewed) list->textWrapper->setWrapWidth(total.width - 30.0);
        list->textWrapper->updateLayout();
        // takeMeasureList hands the list over, so it is deleted here. Emptying it first means that
        // whatever is found after the update was put there by the update.
        delete area->store()->takeMeasureList();
        ASSERT_EQ(takeMessage(list->handleViewAreaUpdate(total, total)), "");
        EXPECT_EQ(list->textWrapper->wrapWidth(), total.width);
        const auto* measured = area->store()->measureList();
        // The store may have no list at all, which counts as nothing to measure. The view's area
        // is expected in it only in the skewed pass.
        EXPECT_EQ(measured && measured->indexOf(area) >= 0, skewed);
    }
    // The repeated updates ran no second toggle, so a served request is not served again.
    EXPECT_EQ(list->toggles.size(), 1u);
}

TEST_F(TextEditBoxTest, MaxTextHeightFitsTheViewToItsTextUpToTheLimit) {
    double widest = 0.0;
    double height = 0.0;
    list->textWrapper->getTextSize(widest, height);
    // Keeps the smallest limit derived from the text, its height less 10, above zero.
    ASSERT_GT(height, 10.0);
    struct Case {
        double limit;
        double expected; // 0: the height is left alone
    };
    // Limits of 0 and 1 leave the height at 20. With room to spare the view takes the text height
    // plus 0.3, and a limit 5 below the text height still does. A limit 10 below it cuts the view
    // to the limit itself.
    for (const Case& c : {Case{0.0, 0.0}, Case{1.0, 0.0}, Case{height + 40.0, height + 0.3},
                          Case{height - 5.0, height + 0.3}, Case{height - 10.0, height - 10.0}}) {
        SCOPED_TRACE(c.limit);
        // Each case starts again from a height of 20 and a lastAutoHeight of 0, so the height
        // fitted in the case before cannot influence the next one.
        ASSERT_EQ(takeMessage(list->setAttribute(CString("height"), CString("20"), true)), "");
        list->lastAutoHeight = 0.0;
        list->maxTextHeight = c.limit;
        list->requestTextLayout();
        settle(main);
        EXPECT_DOUBLE_EQ(list->getAttrReal(CString("height")), c.expected == 0.0 ? 20.0 : c.expected);
    }
}

// Read-only lists of names whose box opens on a slow second click, behind a rename check, or on
// a double click.
class TextEditClickTest : public TextEditTest {
protected:
    TEditTextView* names(const char* name, std::vector<std::pair<const char*, const char*>> attributes) {
        // The shared settings are added behind the caller's own, which name only what opens the
        // box. Paragraph 1 is selected at the end, so a click on it counts as a click on an
        // already selected paragraph.
        attributes.insert(attributes.end(), {{"is-read-only", "true"},
                                             {"is-paragraph-selectable", "true"},
                                             {"is-paragraph-hoverable", "true"},
                                             {"editbox-popup-tag", "ui:editbox-popup"},
                                             {"editbox-placement", "overlay"},
                                             {"editbox-readout-placement", "full"},
                                             {"timer-tag", "test:editbox-timer"}});
        TEditTextView* view = field(name, attributes);
        if (!view) return nullptr;
        settle(main);
        view->textWrapper->clearParagraphs();
        for (const char* text : {"First", "Second"}) view->textWrapper->addParagraph(CString(text));
        EXPECT_TRUE(view->textWrapper->setSelectedParagraph(1));
        settle(main);
        return view;
    }
    // A pointer event on view at the left of paragraph index.
    static std::string send(TEditTextView* view, const char* event, int32_t index, bool doubleClick = false) {
        // The event goes straight to the view and not through the window's pointer handling, so it
        // moves no key focus. The point lies 2 below the top of the paragraph, and only a press
        // carries the double-click flag.
        CAttrMap arguments;
        arguments.setReal("x", 8.0);
        arguments.setReal("y", view->textWrapper->getParagraph(index)->top + 2.0);
        arguments.setInt("is-button-l", 0);
        if (std::string(event) == "mouse-press") arguments.setInt("is-double-click", doubleClick ? 1 : 0);
        return takeMessage(view->runEvent(CString(event), arguments));
    }
    static std::string clickOn(TEditTextView* view, int32_t index, bool doubleClick = false) {
        std::string errors = send(view, "mouse-move", index);
        errors += send(view, "mouse-press", index, doubleClick);
        errors += send(view, "mouse-release", index);
        return errors;
    }
    // Lets ms pass on the loop's clock and lays the window out; the paragraph the open box edits,
    // or -2 without a box.
    int32_t after(TEditTextView* view, uint64_t ms) {
        // Time passes first, so a delay that runs out can place its request, and the layout then
        // makes the box. The result for no box is -2 because -1 is already the value
        // editedParagraph has when no paragraph is being edited.
        pumpEditor(ms);
        settle(main);
        return view->editBoxName.isEmpty() ? -2 : view->editedParagraph;
    }
};

TEST_F(TextEditClickTest, ASlowSecondClickOpensTheBoxHalfASecondLater) {
    TEditTextView* list = names("names", {{"is-editbox-on-click", "true"}});
    ASSERT_NE(list, nullptr);
    // One step: a click (or a double click) on a paragraph, then the time that passes.
    struct Step {
        int32_t paragraph;
        bool doubleClick;
        uint64_t ms;
        int32_t edited;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // A paragraph of -1 means that only time passes. One click: no box after 400 ms, one after
    // 600. Two clicks 300 ms apart: no box 600 ms after the first, as only 300 have passed since
    // the second; it opens by 600 ms after that. A click on paragraph 0 only moves the selection
    // from 1, so even 1000 ms bring no box.
    const Case cases[] = {
        {"one click", {{1, false, 400, -2}, {-1, false, 200, 1}}},
        {"a second click restarts the delay",
         {{1, false, 300, -2}, {1, false, 300, -2}, {-1, false, 300, 1}}},
        {"a double click cancels it", {{1, false, 100, -2}, {1, true, 1000, -2}}},
        {"a click that changes the selection", {{0, false, 1000, -2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last case, like any click on another paragraph, moves the selection, so each case
        // puts it back on 1 first.
        list->textWrapper->setSelectedParagraph(1);
        for (const Step& step : c.steps) {
            if (step.paragraph >= 0) {
                ASSERT_EQ(clickOn(list, step.paragraph, step.doubleClick), "");
            }
            EXPECT_EQ(after(list, step.ms), step.edited) << step.ms;
        }
        // Some cases end with an open box and some without; Escape closes it where there is one,
        // and the following loop turn and layout bring the list back to rest for the next case.
        ASSERT_EQ(key(mainWindow, uiKey::kEscape, false, false), "");
        pumpEditor();
        settle(main);
        ASSERT_TRUE(list->editBoxName.isEmpty());
        // Closing the box ignores the release of the click that took the focus away; none did.
        list->isDoubleClickPending = false;
    }
}

TEST_F(TextEditClickTest, TheRenameCheckLetsTheAnsweringObjectOpenTheBox) {
    auto* answer = add<TRenameAnswer>(ui, "test:rename-answer", "answer", {});
    ASSERT_NE(answer, nullptr);
    TEditTextView* list = names("presets", {{"is-editbox-on-click", "true"},
                                            {"editbox-can-rename-event", "can-rename"},
                                            {"editbox-can-rename-target", "ui.answer"}});
    ASSERT_NE(list, nullptr);
    answer->list = list;
    // The refusal goes first because it leaves no box behind; the allowed pass ends with an open
    // box and so has to be the last.
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        answer->allow = allow;
        answer->asked = 0;
        ASSERT_EQ(clickOn(list, 1), "");
        // The check alone opens nothing; the answer with the check off opens the selected one.
        EXPECT_EQ(after(list, 600), allow ? 1 : -2);
        EXPECT_EQ(answer->asked, 1);
    }
}

TEST_F(TextEditClickTest, ADoubleClickOpensTheBoxOnTheFirstParagraphAtTheNextLayout) {
    TEditTextView* list = names("instance", {{"is-editbox-on-dblclick", "true"}});
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(clickOn(list, 1), "");
    ASSERT_EQ(send(list, "mouse-press", 1, true), "");
    // The double-click press only sets the request; the box appears with the layout in after(),
    // with no waiting time, unlike the slow second click.
    EXPECT_TRUE(list->isEditBoxPending);
    EXPECT_TRUE(list->editBoxName.isEmpty());
    // The press was on paragraph 1, yet the box opens over paragraph 0.
    EXPECT_EQ(after(list, 0), 0);
    EXPECT_EQ(utf8(dynamic_cast<CView*>(ui->findObject(list->editBoxName))->getAttrString(CString("title"))),
              "First");
}

// The keyboard windows of TextViewKeyboards.xml on the headless window system: keys are clicked
// as a user would, with the pointer over the keyboard's own window, after the main window took the
// native focus with a click of its own.
class TextKeyboardWindowTest : public TextEditTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        std::vector<const CClassTagEntry*> rows = TextEditTest::testRows();
        rows.push_back(CParamInterfaceClassTags::rows());
        return rows;
    }
    void SetUp() override {
        TextEditTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the setup would go on with objects that may not exist.
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeEntries(ui->loadDescription(CString("Test/UI/TextViewKeyboards.xml"), false)),
                  std::vector<std::string>{});
        ASSERT_EQ(
            takeMessage(settings->setAttribute(CString("show-virtual-keyboard"), CString("true"), true)), "");
        settle(main);
        // The main window holds the native focus, as after any click in the editor.
        clickAt(at(status, 1, 1));
        // The later tests compare with this state: clicks on a keyboard window must not take the
        // native focus away from the main window.
        ASSERT_EQ(system.focusWindow(), mainWindow->nativeWindow());
    }
    // Goes through the headless window system as real pointer input would, and the loop turn at
    // the end lets the windows handle it. The position is cut to whole pixels.
    void clickAt(CPoint point) {
        system.movePointer(int32_t(point.x), int32_t(point.y));
        system.press(MouseButton::Left);
        system.release(MouseButton::Left);
        pumpEditor();
    }
    // An editable field that opens real popups.
    CTextView* keyboardField(const char* name, std::vector<std::pair<const char*, const char*>> attributes) {
        // Uses the plain text view class, since TEditTextView only records its toggles and would
        // never open a keyboard window.
        attributes.insert(attributes.begin(), {{"font-name", "ui.font-test"}, {"is-focusable", "true"}});
        return addInput<CTextView>(main, name, 10, 10 + 30 * double(fieldCount++), 150, 20, attributes,
                                   "ui:textview");
    }
    // The keyboard window the view opened, laid out and shown; null when it has none.
    CView* keyboardOf(CTextView* view) {
        // The layout makes the view ask for its keyboard, and the loop turn lets the window
        // appear. popupWindowName leads to the window's renderer, whose parent is the root view of
        // the keyboard; that root stands outside the main view and needs a layout of its own.
        settle(main);
        pumpEditor();
        CObject* renderer =
            view->popupWindowName.isEmpty() ? nullptr : view->findObject(view->popupWindowName);
        auto* root = renderer ? dynamic_cast<CView*>(renderer->parent()) : nullptr;
        if (root) layOut(root);
        return root;
    }
    // A pointer click on the key of that path below the main view of the keyboard of that name, once
    // the focus guard is over.
    std::string press(const CString& keyboardName, const char* path) {
        // Looked up by name on every press, because an earlier key may have closed the keyboard
        // and a kept pointer would then dangle. Problems come back as text, so the caller's
        // comparison with "" shows what was wrong.
        auto* keyboard = dynamic_cast<CView*>(ui->findObject(keyboardName));
        if (!keyboard) return "no keyboard";
        auto* key =
            dynamic_cast<CView*>(keyboard->findObject(CString((std::string(".main.") + path).c_str())));
        if (!key) return std::string("no key ") + path;
        auto* renderer = find<CWindowRenderer>(keyboard, "window-renderer");
        const CRect& total = key->viewArea->totalRect();
        if (total.width <= 0.0 || total.height <= 0.0) return std::string("key without area ") + path;
        // A whole second per press carries the clock past the 0.2 second guard that a focus sets.
        setRenderClockForTesting(clock += 1.0);
        // Aims at the middle of the key's width and 12 below its top. The key's rectangle is
        // relative to its window, so the window's own position is added.
        clickAt(CPoint{renderer->actualX() + total.x + total.width / 2, renderer->actualY() + total.y + 12});
        return "";
    }

    // Starts at the time SetUp gave the test clock, so the presses only ever move it forward.
    double clock = 1.0;
};

TEST_F(TextKeyboardWindowTest, KeysOfTheKeyboardWindowTypeWithTheCapsStateOfTheirWindow) {
    struct Case {
        const char* tag;
        std::vector<const char*> keys;
        const char* typed;
    };
    // The first case traced: q with capitals on gives "Q", caps switches them off, w and the space
    // follow, caps switches them on for "E". The 7 is typed and taken back by the backspace, and
    // the point ends it: "Qw E.". In the other two, "digits.last" types "k" and ":".
    const Case cases[] = {
        {"ui:virtual-keyboard",
         {"alpha.q", "alpha.caps", "alpha.w", "alpha.space", "alpha.caps", "alpha.e", "digits.k7",
          "special.backspace", "digits.point"},
         "Qw E."},
        {"ui:virtual-keyboard-freq", {"digits.k1", "digits.last"}, "1k"},
        {"ui:virtual-keyboard-ratio", {"digits.k2", "digits.last", "digits.k1"}, "2:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        CTextView* view = keyboardField(
            c.tag, {{"title", ""}, {"is-virtual-keyboard-allowed", "true"}, {"virtual-keyboard-tag", c.tag}});
        ASSERT_NE(view, nullptr);
        settle(main);
        ASSERT_EQ(focus(view), "");
        CView* keyboard = keyboardOf(view);
        ASSERT_NE(keyboard, nullptr);
        // Kept as a copy, because the keyboard is gone by the last check and may only be asked for
        // by name then.
        const CString keyboardName = keyboard->fullName();
        for (const char* key : c.keys) ASSERT_EQ(press(keyboardName, key), "");
        // The clicks left the key focus, and the keyboard, with the view, and the native focus with
        // the main window.
        EXPECT_EQ(focusName(), utf8(view->fullName()));
        EXPECT_EQ(system.focusWindow(), mainWindow->nativeWindow());
        EXPECT_EQ(textOf(view), c.typed);
        // Compares the object itself, so a keyboard closed and opened again under the same name
        // would not pass unless it landed at the same address.
        EXPECT_EQ(ui->findObject(keyboardName), keyboard);
        ASSERT_EQ(changeFocus(mainWindow, CString()), "");
        pumpEditor();
        EXPECT_EQ(ui->findObject(keyboardName), nullptr) << "closed with the focus";
    }
}

TEST_F(TextKeyboardWindowTest, OkAndCancelOfTheKeyboardEndTheEditBoxAndCloseBoth) {
    TEditTextView* list = field("names", {{"is-read-only", "true"},
                                          {"is-paragraph-selectable", "true"},
                                          {"editbox-placement", "overlay"},
                                          {"editbox-readout-placement", "full"},
                                          {"editbox-popup-tag", "ui:editbox-popup"}});
    ASSERT_NE(list, nullptr);
    settle(main);
    list->textWrapper->clearParagraphs();
    for (const char* text : {"First", "Second"}) list->textWrapper->addParagraph(CString(text));
    ASSERT_TRUE(list->textWrapper->setSelectedParagraph(1));
    settle(main);
    struct Case {
        const char* key;
        const char* paragraphs;
    };
    // Both cases expect the same list. OK writes "SecondX"; the next box then opens with that
    // text, the typed x makes it "SecondXX", and Cancel throws this away.
    for (const Case& c : {Case{"special.ok", "First|SecondX"}, Case{"special.cancel", "First|SecondX"}}) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(takeMessage(list->openEditBox(1, false)), "");
        settle(main);
        auto* readout =
            dynamic_cast<CTextView*>(ui->findObject(CString((utf8(list->editBoxName) + ".readout").c_str())));
        ASSERT_NE(readout, nullptr);
        ASSERT_EQ(focusName(), utf8(readout->fullName()));
        // The box opens with its text selected; End drops the selection so that the x is added
        // behind the text and does not replace it.
        ASSERT_EQ(key(mainWindow, uiKey::kEnd, false, false), "");
        CView* keyboard = keyboardOf(readout);
        ASSERT_NE(keyboard, nullptr);
        EXPECT_EQ(utf8(keyboard->getAttrString(CString("virtual-keyboard-full-name"))),
                  utf8(keyboard->fullName()));
        // Both names are taken before the keys are pressed, since OK and Cancel destroy the
        // keyboard and the read-out and leave these pointers invalid.
        const CString keyboardName = keyboard->fullName();
        const CString readoutName = readout->fullName();
        ASSERT_EQ(press(keyboardName, "alpha.x"), "");
        // The click kept the box, its focus and its keyboard.
        ASSERT_EQ(ui->findObject(readoutName), readout);
        EXPECT_EQ(focusName(), utf8(readoutName));
        ASSERT_EQ(ui->findObject(keyboardName), keyboard);
        EXPECT_EQ(textOf(readout), std::string(utf8(list->textWrapper->getParagraph(1)->text)) + "X");
        ASSERT_EQ(press(keyboardName, c.key), "");
        pumpEditor();
        settle(main);
        EXPECT_TRUE(list->editBoxName.isEmpty());
        EXPECT_EQ(ui->findObject(keyboardName), nullptr);
        EXPECT_EQ(focusName(), "");
        std::string paragraphs;
        for (int32_t i = 0; i < list->textWrapper->paragraphCount(); ++i)
            paragraphs.append(i ? "|" : "").append(utf8(list->textWrapper->getParagraph(i)->text));
        EXPECT_EQ(paragraphs, c.paragraphs);
    }
}

// A field being edited and a list with its edit box open, drawn in the generated skin's fonts and
// written to build/<preset>/view-snapshots/ for looking at.
class TextEditSnapshotTest : public TextEditTest {
protected:
    static std::filesystem::path snapshotFolder() { return drawtest::snapshotFolder(); }
    // Whether any pixel of the frame inside the rectangle differs from the backdrop's colour.
    static bool drawnIn(const CHeadlessWindowSystem::Frame& frame, const CRect& rect, uint32_t backdrop) {
        // Leaves out a one-pixel rim, so that a neighbour's edge on a fractional position does not
        // count as drawn content. The mask drops the top byte, so only the colour is compared.
        for (int32_t y = int32_t(rect.y) + 1; y < int32_t(rect.y + rect.height) - 1; ++y)
            for (int32_t x = int32_t(rect.x) + 1; x < int32_t(rect.x + rect.width) - 1; ++x)
                if ((frame.pixel(x, y) & 0xFFFFFF) != backdrop) return true;
        return false;
    }
    // The scale is set before the skin is loaded, and each position and size is multiplied by it,
    // so the picture shows the same arrangement at every scale. Two pictures are written: the list
    // with its box, then the field with a selection.
    void drawAtScale(double uiScaleValue, const char* suffix) {
        drawtest::ScaleGuard scale(uiScaleValue);
        loadSkin();
        const double s = uiScaleValue;
        ASSERT_EQ(takeMessage(main->setAttribute(CString("palette"), CString("Default"), true)), "");
        ASSERT_NE(addBackdrop(main, 400, 300), nullptr);
        // Shared by the field, the list and later the read-out, which the template makes without
        // these settings.
        const std::vector<std::pair<const char*, const char*>> skin = {{"font-name", "shared::font.base"},
                                                                       {"text-color", "/PanelText"}};
        std::vector<std::pair<const char*, const char*>> fieldAttributes = skin;
        fieldAttributes.insert(fieldAttributes.end(),
                               {{"title", "Vocal bus glue"}, {"is-focusable", "true"}});
        auto* edited = addInput<TEditTextView>(main, "edited", 10 * s, 10 * s, 150 * s, 20 * s,
                                               fieldAttributes, "test:edit-textview");
        ASSERT_NE(edited, nullptr);
        std::vector<std::pair<const char*, const char*>> listAttributes = skin;
        listAttributes.insert(listAttributes.end(), {{"is-read-only", "true"},
                                                     {"is-paragraph-selectable", "true"},
                                                     {"paragraph-select-color", "/Selection"},
                                                     {"paragraph-select-text-color", "/SelectionText"},
                                                     {"editbox-placement", "overlay"},
                                                     {"editbox-readout-placement", "full"},
                                                     {"inner-border", "L5"},
                                                     {"text-alignment", "left"},
                                                     {"editbox-popup-tag", "ui:editbox-popup"}});
        auto* list = addInput<TEditTextView>(main, "presets", 10 * s, 50 * s, 200 * s, 80 * s, listAttributes,
                                             "test:edit-textview");
        ASSERT_NE(list, nullptr);
        settle(main);
        list->textWrapper->clearParagraphs();
        for (const char* text : {"Vocal bus", "Drum bus", "Mastering"})
            list->textWrapper->addParagraph(CString(text));
        ASSERT_TRUE(list->textWrapper->setSelectedParagraph(1));
        settle(main);

        // The box over "Drum bus" in the skin's font, its read-out focused with the caret at the end.
        ASSERT_EQ(takeMessage(list->openEditBox(1, false)), "");
        settle(main);
        auto* box = dynamic_cast<CView*>(ui->findObject(list->editBoxName));
        ASSERT_NE(box, nullptr);
        auto* readout = find<CTextView>(box, "readout");
        ASSERT_NE(readout, nullptr);
        for (const auto& [name, value] : skin)
            ASSERT_EQ(takeMessage(readout->setAttribute(CString(name), CString(value), true)), "");
        settle(main);
        ASSERT_EQ(key(mainWindow, uiKey::kEnd, false, false), "");
        settle(main);

        // The window's views drawn sector by sector and shown in a headless window of their own.
        const WindowHandle handle = drawSectors(main, 400, 300);
        const CHeadlessWindowSystem::Frame* frame = system.frame(handle);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(system.capturePng(
            handle, (snapshotFolder() / (std::string("text-view-editbox-") + suffix + ".png")).string()));
        // The point (300, 250) lies outside both the field, which ends at x 160, and the list,
        // which ends at x 210 and y 130. Its colour is therefore the bare backdrop, and it serves
        // both pictures.
        const uint32_t panel = frame->pixel(int32_t(300 * s), int32_t(250 * s)) & 0xFFFFFF;
        EXPECT_TRUE(drawnIn(*frame, list->viewArea->totalRect(), panel));
        // The box over the paragraph takes the size of its read-out's text.
        const CRect boxRect = box->viewArea->totalRect();
        EXPECT_GT(boxRect.width, 0.0);
        EXPECT_GT(boxRect.height, 0.0);
        EXPECT_EQ(readout->viewArea->totalRect().width, boxRect.width);

        // The box closed; the field focused with its last three characters selected.
        ASSERT_EQ(key(mainWindow, uiKey::kEscape, false, false), "");
        // Lets the loop release the closed box, so that it does not appear in the second picture.
        pumpEditor();
        ASSERT_EQ(focus(edited), "");
        // focus() left the caret at the end, so three Shift+Left select the last three characters,
        // "lue".
        for (int i = 0; i < 3; ++i) ASSERT_EQ(key(mainWindow, uiKey::kLeft, false, true), "");
        ASSERT_FALSE(edited->textWrapper->isSelectionEmpty());
        settle(main);
        // The focus, the selection and the closed box have changed the views, so the sectors are
        // drawn again and shown in a second window. From here frame points to that window's
        // picture.
        renderSectors(main, 1);
        const WindowHandle fieldHandle = showSectors(main, 400, 300);
        frame = system.frame(fieldHandle);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(system.capturePng(
            fieldHandle, (snapshotFolder() / (std::string("text-view-field-") + suffix + ".png")).string()));
        EXPECT_TRUE(drawnIn(*frame, edited->viewArea->totalRect(), panel));
    }
};

TEST_F(TextEditSnapshotTest, AFieldAndAnEditBoxInTheSkinsFontsAreDrawnForLookingAt) {
    drawAtScale(1.0, "1.0");
}

TEST_F(TextEditSnapshotTest, AFieldAndAnEditBoxInTheSkinsFontsAreDrawnForLookingAtScaled) {
    // At this scale the margin of 10 becomes 12.5, so the views start between whole pixels.
    drawAtScale(1.25, "1.25");
}

TEST_F(TextEditSnapshotTest, AFieldAndAnEditBoxInTheSkinsFontsAreDrawnForLookingAtSmall) {
    drawAtScale(0.8, "0.8");
}

} // namespace tml::texteditingtest
