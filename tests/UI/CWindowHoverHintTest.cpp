// Hover tracking and the hint line: enter, exit and top-exit along the hover chain, disabled
// views, handlers that keep moving the hover, and the hint shown in a window's status object.
#include "WindowInputTestSupport.h"

namespace tml::windowhoverhinttest {

using namespace windowinputtest;

class HoverHintTest : public WindowInputTest {};

TEST_F(HoverHintTest, TheChainTellsViewsWhenTheyEnterLeaveOrStopBeingTheTop) {
    TInputView* panel = addInput(main, "panel", 10, 10, 300, 100);
    ASSERT_NE(panel, nullptr);
    TInputView* a = addInput(panel, "a", 10, 10, 100, 50);
    TInputView* b = addInput(panel, "b", 120, 10, 100, 50);
    TInputView* dim = addInput(main, "dim", 10, 150, 200, 100, {{"is-disabled", "true"}});
    ASSERT_TRUE(a && b && dim);
    TInputView* inner = addInput(dim, "inner", 10, 10, 50, 30);
    ASSERT_NE(inner, nullptr);
    settle(main);
    const auto hover = [&](CView* view) {
        journal.clear();
        EXPECT_EQ(move(mainWindow, at(view, 2, 2)), "");
        return journalOf({"mouse-enter", "mouse-exit", "mouse-top-exit"});
    };
    EXPECT_EQ(hover(a), "a mouse-enter | panel mouse-enter | panel mouse-top-exit");
    EXPECT_EQ(hover(b), "a mouse-exit | b mouse-enter | panel mouse-top-exit") << "to a sibling";
    EXPECT_EQ(hover(panel), "b mouse-exit") << "back to the parent, whose ancestors get top-exit";
    EXPECT_EQ(hover(inner), "panel mouse-exit | dim mouse-top-exit")
        << "hovered under a disabled view without an enter";
    EXPECT_EQ(utf8(*shared->hoverChain()[0]), "ui.main.dim.inner");
    EXPECT_EQ(hover(a),
              "inner mouse-exit | dim mouse-exit | a mouse-enter | panel mouse-enter | panel mouse-top-exit");
    journal.clear();
    ASSERT_EQ(takeMessage(shared->setHoverView(a)), "");
    EXPECT_EQ(journalText(), "") << "the top view again";
    // Leaving the window empties the chain.
    ASSERT_EQ(takeMessage(mainWindow->runEvent(CString("mouse-exit"))), "");
    EXPECT_EQ(journalOf({"mouse-exit"}), "a mouse-exit | panel mouse-exit");
    EXPECT_EQ(shared->hoverChain().count(), 0);
}

TEST_F(HoverHintTest, HandlersThatKeepSwappingTheHoverStopAtTheReplayLimit) {
    // Each one's enter hovers the other, as a layout change under a resting pointer would: without
    // a bound on the replays this recursed until the stack overflowed.
    TInputView* x = addInput(main, "x", 10, 10, 50, 30, {{"hover-to", "ui.main.y"}});
    TInputView* y = addInput(main, "y", 70, 10, 50, 30, {{"hover-to", "ui.main.x"}});
    TInputView* z = addInput(main, "z", 130, 10, 50, 30);
    ASSERT_TRUE(x && y && z);
    settle(main);
    ASSERT_EQ(takeMessage(shared->setHoverView(x)), "");
    // The call's own change and kMaxHoverReplays replays, alternating.
    const int changes = CWindowSharedData::kMaxHoverReplays + 1;
    int enters = 0;
    for (const std::string& line : journal) enters += line.find("mouse-enter") != std::string::npos;
    EXPECT_EQ(enters, changes);
    EXPECT_EQ(utf8(*shared->hoverChain()[0]), changes % 2 ? "ui.main.x" : "ui.main.y");
    EXPECT_TRUE(shared->isHoverUpdatePending()) << "the last request waits for the next event";

    // The next call carries out its own change, then the request that waited (y, which no longer
    // moves the hover).
    ASSERT_EQ(takeMessage(y->setAttribute(CString("hover-to"), CString(""), true)), "");
    ASSERT_EQ(takeMessage(shared->setHoverView(z)), "");
    EXPECT_FALSE(shared->isHoverUpdatePending());
    EXPECT_EQ(utf8(*shared->hoverChain()[0]), "ui.main.y");

    // A handler that moves the hover once is carried out as a second, complete update.
    ASSERT_EQ(takeMessage(y->setAttribute(CString("hover-to"), CString("ui.main.z"), true)), "");
    ASSERT_EQ(takeMessage(x->setAttribute(CString("hover-to"), CString(""), true)), "");
    ASSERT_EQ(takeMessage(shared->setHoverView(x)), "");
    journal.clear();
    ASSERT_EQ(takeMessage(shared->setHoverView(y)), "");
    EXPECT_EQ(journalOf({"mouse-enter", "mouse-exit"}),
              "x mouse-exit | y mouse-enter | y mouse-exit | z mouse-enter");
    EXPECT_FALSE(shared->isHoverUpdatePending());
    EXPECT_EQ(utf8(*shared->hoverChain()[0]), "ui.main.z");
}

TEST_F(HoverHintTest, TheHintLineShowsTheHintUnderThePointerInItsWindowsStatusObject) {
    TInputView* tip = addInput(main, "tip", 10, 10, 200, 100, {{"hint", "Threshold"}});
    TInputView* knob = addInput(main, "knob", 220, 10, 50, 50, {{"hint", "Ratio"}});
    ASSERT_TRUE(tip && knob);
    TInputView* child = addInput(tip, "child", 10, 10, 50, 30);
    ASSERT_NE(child, nullptr);
    settle(main);
    const auto title = [](CObject* object) { return utf8(object->getAttrString(CString("title"))); };

    // The nearest view with a hint: a view without one shows its parent's.
    ASSERT_EQ(move(mainWindow, at(child)), "");
    EXPECT_EQ(title(status), "Threshold");
    EXPECT_EQ(utf8(shared->hintWindowName()), "ui.main.window-renderer");
    ASSERT_EQ(takeMessage(shared->setHintView(child, nullptr)), "");
    EXPECT_EQ(title(status), "Threshold");
    ASSERT_EQ(move(mainWindow, at(knob)), "");
    EXPECT_EQ(title(status), "Ratio");

    // Hints off: nothing changes, not even the records; a refresh still shows the recorded one.
    ASSERT_EQ(takeMessage(shared->setAttribute(CString("is-show-hints"), CString("false"), true)), "");
    ASSERT_EQ(move(mainWindow, at(child)), "");
    EXPECT_EQ(title(status), "Ratio");
    EXPECT_EQ(utf8(shared->hintViewName()), "ui.main.knob");
    ASSERT_EQ(takeMessage(status->setAttribute(CString("title"), CString(""), true)), "");
    ASSERT_EQ(takeMessage(shared->refreshHint()), "");
    EXPECT_EQ(title(status), "Ratio");
    ASSERT_EQ(takeMessage(shared->setAttribute(CString("is-show-hints"), CString("true"), true)), "");

    // Leaving the window clears its line; leaving again changes nothing.
    ASSERT_EQ(move(mainWindow, at(knob)), "");
    ASSERT_EQ(takeMessage(mainWindow->runEvent(CString("mouse-exit"))), "");
    EXPECT_EQ(title(status), "");
    EXPECT_EQ(utf8(shared->hintViewName()), "");
    EXPECT_FALSE(mainWindow->isPointerInside());

    // A window without a status path shows the hint as its root view's title; one whose status
    // object is missing reports it at every hint change.
    for (const char* path : {"", "nowhere"}) {
        SCOPED_TRACE(path);
        CView* dialog = openInput(main, "input-dialog", "dialog",
                                  {{"width", "200"},
                                   {"height", "100"},
                                   {"window-x", "600"},
                                   {"window-y", "100"},
                                   {"window-status-path", path}});
        ASSERT_NE(dialog, nullptr);
        TInputView* first = addInput(dialog, "first", 10, 10, 50, 30, {{"hint", "First"}});
        TInputView* other = addInput(dialog, "other", 70, 10, 50, 30, {{"hint", "Other"}});
        ASSERT_TRUE(first && other);
        settle(dialog);
        const std::string missing = *path ? "Unable to find window status object." : "";
        EXPECT_EQ(move(window(dialog), at(first)), missing);
        EXPECT_EQ(move(window(dialog), at(other)), missing);
        EXPECT_EQ(utf8(shared->hintViewName()), "ui.main.dialog.other") << "recorded all the same";
        if (!*path) {
            EXPECT_EQ(title(dialog), "Other");
        }
        CObject::destroyTree(dialog);
    }
}

} // namespace tml::windowhoverhinttest
