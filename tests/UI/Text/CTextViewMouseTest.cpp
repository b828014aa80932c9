// The text view's pointer: releases that select a paragraph and pass the choice on or close the
// list, the click on the selected paragraph, presses that ask for the edit box or select all, the
// right release, sub-lists of a dynamic list, the wheel, and what the window layer treats apart for
// text views (the right press and auto-click).
#include "UI/CDynListObject.h"
#include "UI/CTextWrapper.h"
#include "UI/Text/TextModelFixtures.h"
#include "UI/WindowInputTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace tml::textmousetest {

using namespace windowinputtest;

// What reached the recorders below, in order.
inline std::vector<std::string> heard;

inline std::string heardText() {
    std::string text;
    for (const std::string& line : heard) text += (text.empty() ? "" : " | ") + line;
    return text;
}

// "NAME KEY=TEXT ..." with the arguments in their map order.
inline std::string withArguments(const char* name, const CAttrMap* arguments) {
    std::string line = name;
    if (arguments)
        for (auto* entry = arguments->begin().node(); entry; entry = entry->next()) {
            line += ' ';
            line += utf8(entry->key());
            line += '=';
            line += utf8(entry->value().getString());
        }
    return line;
}

// The list: a text view that records what it runs on itself to close its window and to toggle its
// popup (which it then does as a view does).
class TMouseTextView : public CTextView {
    TML_OBJECT_CLASS(TMouseTextView)

public:
    // Only recorded: the window stays for the next case.
    CErrorList* onCloseWindow() override {
        heard.push_back("close-window");
        return nullptr;
    }
    CErrorList* onPopupToggle(CAttrMap* arguments) override {
        heard.push_back(withArguments("popup-toggle", arguments));
        return CTextView::onPopupToggle(arguments);
    }
};

// The view that opened the list: records the result it is given.
class TResultReceiver : public CView {
    TML_OBJECT_CLASS(TResultReceiver)

public:
    CErrorList* onPopupResult(CAttrMap* arguments) override {
        heard.push_back(withArguments("popup-result", arguments));
        return nullptr;
    }
};

// Hears the list's notices and the events its commands run.
class TMouseRecorder : public CObject {
    TML_OBJECT_CLASS(TMouseRecorder)

public:
    static void describe(CClassBinder<TMouseRecorder>& binder) {
        TML_BIND_EVENT(binder, "heard-selection", onSelection);
        TML_BIND_EVENT(binder, "heard-dbl-click", onDoubleClick);
        TML_BIND_EVENT(binder, "cmd-press", onPressCommand);
        TML_BIND_EVENT(binder, "cmd-release", onReleaseCommand);
        TML_BIND_EVENT(binder, "cmd-release-r", onReleaseRCommand);
    }
    CErrorList* onSelection() { return hear("selection"); }
    CErrorList* onDoubleClick() { return hear("dbl-click"); }
    CErrorList* onPressCommand() { return hear("cmd-press"); }
    CErrorList* onReleaseCommand() { return hear("cmd-release"); }
    CErrorList* onReleaseRCommand() { return hear("cmd-release-r"); }

private:
    static CErrorList* hear(const char* what) {
        heard.push_back(what);
        return nullptr;
    }
};

// List 0: "One", "Two" (which opens list 1) and "Three"; choosing an item adds its preset number
// and the bank.
class TFakeDynList : public CDynListObject {
    TML_OBJECT_CLASS(TFakeDynList)

public:
    void getListItems(int32_t listId, COwnedArray<CString>& items) override {
        if (listId != 0) return;
        for (const char* text : {"One;1", "Two;2", "Three;3"}) items.add(CString(text));
    }
    int32_t getSubList(int32_t listId, int32_t index) override { return listId == 0 && index == 1 ? 1 : -1; }
    CErrorList* getItemArgs(int32_t, int32_t index, CAttrMap& arguments) override {
        arguments.clear();
        arguments.setInt("preset", 10 * index);
        arguments.setFromText("bank", CString("Factory"));
        return nullptr;
    }
};

inline const CClassTagEntry* textMouseRows() {
    static const CClassTagEntry rows[] = {
        classRow<TFakeDynList>("test:fake-dynlist"),
        classRow<TMouseRecorder>("test:mouse-recorder"),
        classRow<TMouseTextView>("test:mouse-textview"),
        classRow<TResultReceiver>("test:result-receiver"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// A dialog (300 x 200 at 600, 100) below "ui.main.lists", which holds the popup-list template, opened by
// the result receiver "ui.main.opener"; in it the list "list" at (10, 10), 100 x 150, returning its
// choice to the dialog's "opener", with commands on its press and releases and the recorder
// listening to its notices. Its text model has the test fonts and left-aligned, hoverable,
// selectable, read-only paragraphs 100 wide.
class TextViewMouseTest : public WindowInputTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        std::vector<const CClassTagEntry*> rows = WindowInputTest::testRows();
        rows.push_back(textMouseRows());
        return rows;
    }
    void SetUp() override {
        WindowInputTest::SetUp();
        heard.clear();
        fonts.reset(textmodeltest::makeTestFontObject());
        holder = addView(main, "lists", {});
        ASSERT_EQ(takeEntries(holder->loadDescription(CString("Test/UI/TextViewMouse.xml"), false)),
                  std::vector<std::string>{});
        recorder = add<TMouseRecorder>(ui, "test:mouse-recorder", "recorder", {});
        receiver = addInput<TResultReceiver>(main, "opener", 10, 10, 50, 20, {}, "test:result-receiver");
        dynList = add<TFakeDynList>(ui, "test:fake-dynlist", "fake-list", {});
        dialog = openInput(holder, "input-dialog", "dialog",
                           {{"width", "300"},
                            {"height", "200"},
                            {"window-x", "600"},
                            {"window-y", "100"},
                            {"opener", "ui.main.opener"}});
        ASSERT_TRUE(recorder && receiver && dynList && dialog);
        list = addInput<TMouseTextView>(
            dialog, "list", 10, 10, 100, 150,
            {{"result-target", "^"}, {"result-target-redirect-attr", "opener"}, {"timer-tag", "core:timer"}},
            "test:mouse-textview");
        ASSERT_NE(list, nullptr);
        settle(dialog);
        model = list->textWrapper;
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->setFontObject(fonts.get()), nullptr);
        model->setWrapWidth(100.0);
        model->setTextAlignment(CTextWrapper::kAlignLeft);
        model->setParagraphSelectable(true);
        model->setParagraphHoverable(true);
        model->setReadOnly(true);
        for (const auto& [event, handler] : {std::pair{"mouse-press", "cmd-press"},
                                             {"mouse-release", "cmd-release"},
                                             {"mouse-release-r", "cmd-release-r"}})
            add(list, "ui:view-command", handler,
                {{"on-event", event}, {"run-event", handler}, {"run-event-target", "ui.recorder"}});
        recorder->listenObject(list->fullName(), CString("selected-paragraph-changed"),
                               CString("heard-selection"));
        recorder->listenObject(list->fullName(), CString("paragraph-dbl-clicked"),
                               CString("heard-dbl-click"));
    }

    void setTexts(const std::vector<const char*>& texts) {
        model->clearParagraphs();
        for (const char* text : texts) model->addParagraph(CString(text));
    }
    // A point 2 pixels below the top of paragraph index, or below the whole text for -1.
    double yOf(int32_t index) {
        if (index < 0) return model->getParagraph(model->paragraphCount() - 1)->top + 30.0;
        return model->getParagraph(index)->top + 2.0;
    }
    // A pointer event on the list at (x, y) relative to it.
    std::string send(const char* event, double x, double y, bool doubleClick = false) {
        CAttrMap arguments;
        arguments.setReal("x", x);
        arguments.setReal("y", y);
        arguments.setInt("is-button-l", 0);
        if (std::string(event) == "mouse-press") arguments.setInt("is-double-click", doubleClick ? 1 : 0);
        return takeMessage(list->runEvent(CString(event), arguments));
    }
    // A move to the point, then a release there.
    std::string choose(int32_t index, double x = 5.0) {
        std::string errors = send("mouse-move", x, yOf(index));
        errors += send("mouse-release", x, yOf(index));
        return errors;
    }
    // Binds the list to the fake dynamic list's list 0, its items shown by their display texts.
    void showDynamicList() {
        list->textSourceDynList.init(list, CString("ui.fake-list"), CString(), nullptr, CString());
        list->dynListId = 0;
        dynList->getItems(0, list->sourceItems);
        setTexts({"One", "Two", "Three"});
    }

    std::unique_ptr<CFontObject> fonts;
    CObject* holder = nullptr;
    TMouseRecorder* recorder = nullptr;
    TResultReceiver* receiver = nullptr;
    TFakeDynList* dynList = nullptr;
    CView* dialog = nullptr;
    TMouseTextView* list = nullptr;
    CTextWrapper* model = nullptr;
};

TEST_F(TextViewMouseTest, PointerEventsOnAListSelectReturnCancelAndAskForTheEditBox) {
    // A step: 'm' move, 'p' press, 'd' double-click press, 'r' release, 'R' right release, at x
    // over paragraph (-1: below the text).
    struct Step {
        char kind;
        int32_t paragraph;
        double x = 5.0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string heard;
        int32_t selected;
        bool timerArmed = false;
        int32_t editBoxRequest = -2; // -2: none asked for
        bool hoverable = true;
        bool readOnly = true;
        bool editboxOnClick = true;
        bool editboxOnSingleclick = false;
        bool rightClickSelects = false;
        bool selectedClickCancels = true;
        bool textSelected = false;
    };
    const std::string result = "popup-result index=";
    const Case cases[] = {
        {"a release over a separator", {{'m', 2}, {'r', 2}}, "", 0},
        {"a release over a disabled paragraph", {{'m', 3}, {'r', 3}}, "", 0},
        {"a release below the last line", {{'m', -1}, {'r', -1}}, "", 0},
        {"a release right of a short line",
         {{'m', 4, 90.0}, {'r', 4, 90.0}},
         "selection | " + result + "4 list-id=-1 text=Four | cmd-release",
         4},
        {"a click on the selected paragraph", {{'m', 0}, {'r', 0}}, "close-window | cmd-release", 0, true},
        {"the same without hovering", {{'m', 0}, {'r', 0}}, "cmd-release", 0, false, -2, false},
        {"a press with the edit box on single clicks",
         {{'m', 1}, {'p', 1}},
         "cmd-press",
         0,
         false,
         0,
         true,
         true,
         false,
         true},
        {"a double click on an editable view",
         {{'d', 1}},
         "cmd-press",
         0,
         false,
         -2,
         true,
         false,
         true,
         false,
         false,
         true,
         true},
        {"a double click on the selected paragraph of a read-only list",
         {{'m', 0}, {'p', 0}, {'r', 0}, {'d', 0}, {'r', 0}},
         "cmd-press | cmd-release | dbl-click | cmd-press | cmd-release",
         0,
         false,
         -2,
         true,
         true,
         true,
         false,
         false,
         false},
        {"a right release that selects",
         {{'m', 1}, {'R', 1}},
         "selection | " + result + "1 list-id=-1 text=Two | cmd-release | cmd-release-r",
         1,
         false,
         -2,
         true,
         true,
         true,
         false,
         true},
        {"a right release that does not", {{'m', 1}, {'R', 1}}, "cmd-release-r", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTexts({"One", "Two", CTextParagraph::kSeparatorText, "[N/A]Gone", "Four"});
        model->setParagraphHoverable(true);
        model->trackPointer(-1.0, -1.0, false);
        model->setParagraphHoverable(c.hoverable);
        model->setReadOnly(c.readOnly);
        model->loseFocus();
        ASSERT_TRUE(model->setSelectedParagraph(0) || model->selectedParagraph() == 0);
        list->isEditboxOnClick = c.editboxOnClick;
        list->isEditboxOnSingleclick = c.editboxOnSingleclick;
        list->isEditBoxPending = false;
        list->editBoxRequestIndex = -2;
        ASSERT_EQ(takeMessage(list->setAttribute(CString("is-right-click-selects"),
                                                 CString(c.rightClickSelects ? "true" : "false"), true)),
                  "");
        ASSERT_EQ(takeMessage(list->setAttribute(CString("is-selected-paragraph-click-cancels"),
                                                 CString(c.selectedClickCancels ? "true" : "false"), true)),
                  "");
        heard.clear();

        for (const Step& step : c.steps) {
            const double y = yOf(step.paragraph);
            switch (step.kind) {
            case 'm':
                ASSERT_EQ(send("mouse-move", step.x, y), "");
                break;
            case 'p':
                ASSERT_EQ(send("mouse-press", step.x, y), "");
                break;
            case 'd':
                ASSERT_EQ(send("mouse-press", step.x, y, true), "");
                break;
            case 'r':
                ASSERT_EQ(send("mouse-release", step.x, y), "");
                break;
            case 'R':
                ASSERT_EQ(send("mouse-release-r", step.x, y), "");
                break;
            }
        }
        EXPECT_EQ(heardText(), c.heard);
        EXPECT_EQ(model->selectedParagraph(), c.selected);
        EXPECT_EQ(list->editBoxTimer != nullptr, c.timerArmed);
        EXPECT_EQ(list->isEditBoxPending, c.editBoxRequest != -2);
        EXPECT_EQ(list->editBoxRequestIndex, c.editBoxRequest);
        EXPECT_EQ(!model->isSelectionEmpty(), c.textSelected);
        EXPECT_FALSE(list->isDoubleClickPending);
        // The next release stops an armed timer.
        if (list->editBoxTimer) {
            ASSERT_EQ(send("mouse-release", 5.0, yOf(1)), "");
        }
        EXPECT_EQ(list->editBoxTimer, nullptr);
        pumpEditor();
    }
    EXPECT_EQ(list->findObject(CString(".editbox-timer")), nullptr);
}

TEST_F(TextViewMouseTest, ASlowSecondClickAsksForTheEditBoxHalfASecondLater) {
    setTexts({"One", "Two"});
    ASSERT_TRUE(model->setSelectedParagraph(0));
    list->isEditboxOnClick = true;
    ASSERT_EQ(choose(0), "");
    ASSERT_NE(list->editBoxTimer, nullptr);
    EXPECT_EQ(utf8(list->editBoxTimer->fullName()), utf8(list->fullName()) + ".editbox-timer");
    EXPECT_DOUBLE_EQ(list->editBoxTimer->getAttrReal(CString("interval")), 0.5);
    pumpEditor(400);
    EXPECT_FALSE(list->isEditBoxPending);
    pumpEditor(150);
    EXPECT_TRUE(list->isEditBoxPending);
    EXPECT_EQ(list->editBoxRequestIndex, -1) << "the selected paragraph";
    EXPECT_EQ(list->editBoxTimer, nullptr);
    pumpEditor();
    EXPECT_EQ(list->findObject(CString(".editbox-timer")), nullptr);

    // Without a timer template the release fails once the selection is made, and runs no commands.
    list->isEditBoxPending = false;
    ASSERT_EQ(takeMessage(list->setAttribute(CString("timer-tag"), CString("no-timer"), true)), "");
    heard.clear();
    EXPECT_EQ(choose(1), "");
    EXPECT_NE(choose(1).find("Run-time template 'no-timer' does not exist."), std::string::npos);
    EXPECT_EQ(model->selectedParagraph(), 1);
    EXPECT_EQ(heardText(), "selection | popup-result index=1 list-id=-1 text=Two | cmd-release");
    EXPECT_EQ(list->editBoxTimer, nullptr);
}

TEST_F(TextViewMouseTest, AnItemWithASubListOpensItBesideTheListAndAnotherChoiceClosesItFirst) {
    showDynamicList();
    ASSERT_EQ(takeMessage(
                  list->setAttribute(CString("is-selected-paragraph-click-cancels"), CString("true"), true)),
              "");
    uiScale = 2.0;
    ASSERT_EQ(choose(1), "");
    const std::string subListArguments =
        "is-popup-window=0 is-same-width=0 original-opener={original-opener} "
        "popup-dynamic-list-parent-id=0 popup-dynamic-list-parent-item=1 popup-inner-border=LR6 "
        "popup-result-target-redirect-attr=original-opener popup-tag=ui:window-app-popup-list "
        "popup-text-alignment=left shift-x=-5 shift-y=7.0000 window-alignment=right";
    EXPECT_EQ(heardText(), "selection | popup-toggle | popup-toggle " + subListArguments + " | cmd-release");
    const std::string subList = utf8(list->popupWindowName);
    ASSERT_EQ(subList, utf8(list->fullName()) + ".popup-1.window-renderer");
    const CString subListPath((utf8(list->fullName()) + ".popup-1").c_str());
    CObject* subListRoot = list->findObject(subListPath);
    ASSERT_NE(subListRoot, nullptr);
    EXPECT_EQ(utf8(subListRoot->getAttrString(CString("opener"))), utf8(list->fullName()));
    EXPECT_EQ(
        subListRoot->findObject(CString(".list"))->getAttrString(CString("result-target-redirect-attr")),
        CString("original-opener"));

    // A release on the selected item that opens the sub-list keeps the list open.
    heard.clear();
    ASSERT_EQ(choose(1), "");
    EXPECT_EQ(heardText(), "cmd-release");

    // Another item closes the sub-list, then returns the choice with the item's arguments and its
    // full text.
    heard.clear();
    ASSERT_EQ(choose(2), "");
    EXPECT_EQ(heardText(), "selection | popup-toggle | popup-result bank=Factory index=2 list-id=0 preset=20 "
                           "text=Three;3 | cmd-release");
    EXPECT_TRUE(list->popupWindowName.isEmpty());
    pumpEditor();
    EXPECT_EQ(list->findObject(subListPath), nullptr) << "closed";

    // A release on the selected item without a sub-list closes the list's window.
    heard.clear();
    ASSERT_EQ(choose(2), "");
    EXPECT_EQ(heardText(), "close-window | cmd-release");
}

TEST_F(TextViewMouseTest, TheWheelScrollsAScrollableListAndTheHoverFollowsTheText) {
    auto* scrolling = addInput<CTextView>(dialog, "scrolling", 150, 10, 100, 150, {{"is-scrollable", "true"}},
                                          "ui:textview");
    ASSERT_NE(scrolling, nullptr);
    for (CView* view : {static_cast<CView*>(scrolling), static_cast<CView*>(list)}) {
        CView* container = addView(view, "scroller-v", {});
        ASSERT_NE(addInput(container, "bar", 0, 0, 10, 10), nullptr);
    }
    settle(dialog);
    for (CTextView* view : {static_cast<CTextView*>(scrolling), static_cast<CTextView*>(list)}) {
        CTextWrapper& text = *view->textWrapper;
        ASSERT_EQ(text.setFontObject(fonts.get()), nullptr);
        text.setWrapWidth(100.0);
        text.setParagraphHoverable(true);
        for (const char* item : {"a", "b", "c"}) text.addParagraph(CString(item));
    }
    auto wheel = [this](CView* view) {
        shared->hidInfo().cursorPos = at(view, 5, 2 * textmodeltest::kLineHeight + 2);
        journal.clear();
        CAttrMap arguments;
        arguments.setInt("delta", 1);
        return takeMessage(view->runEvent(CString("mouse-wheel"), arguments));
    };
    ASSERT_EQ(wheel(scrolling), "");
    EXPECT_EQ(journalText(), "bar mouse-wheel x=0 y=0 delta=1");
    EXPECT_EQ(scrolling->textWrapper->hoveredParagraph(), 2);
    heard.clear();
    ASSERT_EQ(wheel(list), "");
    EXPECT_EQ(journalText(), "") << "not scrollable";
    EXPECT_EQ(heardText(), "");
    EXPECT_EQ(model->hoveredParagraph(), -1);
}

// The window layer treats text views apart: a right press keeps the key focus where it was, and
// auto-click selects the paragraph under a resting pointer; moving to another paragraph restarts
// the countdown, and other views are never clicked.
TEST_F(TextViewMouseTest, ARightPressKeepsTheFocusAndAutoClickSelectsOnTextViewsOnly) {
    CView* clicking = openInput(main, "input-dialog", "clicking",
                                {{"width", "300"},
                                 {"height", "100"},
                                 {"window-x", "600"},
                                 {"window-y", "400"},
                                 {"auto-click-timeout", "2"}});
    ASSERT_NE(clicking, nullptr);
    auto* label =
        addInput<CTextView>(clicking, "label", 10, 10, 100, 60, {{"is-focusable", "true"}}, "ui:textview");
    TInputView* field = addInput(clicking, "field", 150, 10, 50, 30, {{"is-focusable", "true"}});
    ASSERT_TRUE(label && field);
    settle(clicking);
    CTextWrapper& text = *label->textWrapper;
    ASSERT_EQ(text.setFontObject(fonts.get()), nullptr);
    text.setWrapWidth(100.0);
    text.setParagraphHoverable(true);
    text.setParagraphSelectable(true);
    for (const char* item : {"a", "b", "c"}) text.addParagraph(CString(item));
    ASSERT_TRUE(text.setSelectedParagraph(0));
    CWindowRenderer* renderer = window(clicking);

    ASSERT_EQ(changeFocus(renderer, field->fullName()), "");
    ASSERT_EQ(click(renderer, at(label), 'R'), "");
    EXPECT_EQ(utf8(shared->focusViewName()), "ui.main.clicking.field");
    ASSERT_EQ(click(renderer, at(label)), "");
    EXPECT_EQ(utf8(shared->focusViewName()), "ui.main.clicking.label") << "a left press takes it";

    const double line = textmodeltest::kLineHeight;
    auto tick = [&](double t) {
        setRenderClockForTesting(t);
        EXPECT_EQ(takeMessage(renderer->runEvent(CString("auto-click-timer"))), "");
    };
    setRenderClockForTesting(0.2);
    ASSERT_EQ(move(renderer, at(label, 5, 2 * line + 2)), "");
    EXPECT_DOUBLE_EQ(renderer->autoClickDeadline(), 2.2);
    tick(2.1);
    EXPECT_EQ(text.selectedParagraph(), 0);
    tick(2.5);
    EXPECT_EQ(text.selectedParagraph(), 2);
    // A move within the hovered paragraph leaves the countdown; one to another paragraph restarts it.
    setRenderClockForTesting(3.0);
    ASSERT_EQ(move(renderer, at(label, 8, 2 * line + 4)), "");
    EXPECT_DOUBLE_EQ(renderer->autoClickDeadline(), 4.5);
    ASSERT_EQ(move(renderer, at(label, 5, line + 2)), "");
    EXPECT_DOUBLE_EQ(renderer->autoClickDeadline(), 5.0);
    tick(4.5);
    EXPECT_EQ(text.selectedParagraph(), 2);
    tick(5.0);
    EXPECT_EQ(text.selectedParagraph(), 1);

    shared->hidInfo().cursorPos = at(field);
    journal.clear();
    tick(7.0);
    EXPECT_EQ(journalText(), "");
    EXPECT_DOUBLE_EQ(renderer->autoClickDeadline(), 9.0) << "the tick came due";
}

} // namespace tml::textmousetest
