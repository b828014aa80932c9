// The window-drag frame and the error window: a drag moves the window by the pointer's movement
// through its "x" and "y", every release pulls it back into the work area, a frame of a window
// that is not draggable moves nothing; the error window copies its message, also when the
// clipboard cannot be had.
#include "Core/NotesTestSupport.h"
#include "Platform/CHeadlessSystemBackend.h"
#include "UI/CHIDInfo.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Controls/CWinErrorMessage.h"

#include "ViewTestSupport.h"

#include <string>
#include <vector>

namespace tml::windragtest {

using namespace viewtest;

// The window object as the drag frame sees it: "y" moves the window to the stored "x" and "y",
// "x" alone is only noted, "constrain-window" is counted.
class TDragWindow : public CObject, public notestest::TNotes {
    TML_OBJECT_CLASS(TDragWindow)

public:
    static void describe(CClassBinder<TDragWindow>& binder) {
        TML_BIND_ATTR(binder, "x", attrX);
        TML_BIND_ATTR(binder, "y", attrY);
        TML_BIND_EVENT(binder, "constrain-window", onConstrainWindow);
    }
    CErrorList* attrX(CAttrValue*) {
        log.push_back("x handler");
        return nullptr;
    }
    CErrorList* attrY(CAttrValue*) {
        log.push_back("move " + std::to_string(int(getAttrReal(CString("x")))) + " " +
                      std::to_string(int(getAttrReal(CString("y")))));
        return nullptr;
    }
    CErrorList* onConstrainWindow() {
        log.push_back("constrain");
        return nullptr;
    }
};

inline const CClassTagEntry* dragTestRows() {
    static const CClassTagEntry rows[] = {
        classRow<TDragWindow>("test:drag-window"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

class WinDragTest : public ViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override { return {viewTestRows(), dragTestRows()}; }
    void SetUp() override {
        ViewTest::SetUp();
        ui = makeTree();
        shared = find<CWindowSharedData>(ui, "window-shared-data");
        ASSERT_NE(shared, nullptr);
    }

    // A root view (draggable or not) with its window object and a drag frame of tag.
    CWinDrag* makeWindow(const char* name, bool draggable, const char* tag = "ui:window-drag",
                         std::vector<std::pair<const char*, const char*>> frameAttributes = {}) {
        const std::string windowPath = std::string("ui.") + name + ".window";
        CView* root = addView(ui, name,
                              {{"is-root-view", "true"},
                               {"is-window-draggable", draggable ? "true" : "false"},
                               {"window", windowPath.c_str()}});
        if (!root) return nullptr;
        window = add<TDragWindow>(root, "test:drag-window", "window", {});
        auto* frame = addView<CWinDrag>(root, "drag", frameAttributes, tag);
        EXPECT_EQ(takeMessage(window->setAttrReal(CString("actual-x"), 300, true)), "");
        EXPECT_EQ(takeMessage(window->setAttrReal(CString("actual-y"), 200, true)), "");
        return frame;
    }
    void pointerAt(double x, double y) {
        shared->hidInfo().currentPos = CPoint{x, y};
        shared->hidInfo().cursorPos = CPoint{x, y};
    }
    static std::string run(CObject* view, const char* event) {
        CAttrMap arguments;
        return takeMessage(view->runEvent(CString(event), arguments));
    }

    CObject* ui = nullptr;
    CWindowSharedData* shared = nullptr;
    TDragWindow* window = nullptr;
};

TEST_F(WinDragTest, ADragMovesTheWindowByThePointersMovementAndEveryReleaseConstrainsIt) {
    CWinDrag* drag = makeWindow("dialog", true);
    ASSERT_NE(drag, nullptr);
    EXPECT_TRUE(drag->isDraggable);
    window->take();

    // Moves before a press do nothing.
    pointerAt(500, 400);
    EXPECT_EQ(run(drag, "mouse-move"), "");
    EXPECT_TRUE(window->take().empty());

    EXPECT_EQ(run(drag, "mouse-press"), "");
    EXPECT_TRUE(drag->isDragging);
    pointerAt(510, 395);
    EXPECT_EQ(run(drag, "mouse-move"), "");
    pointerAt(515, 393);
    EXPECT_EQ(run(drag, "mouse-move"), "");
    // "x" is stored without its handler; "y" moves the window to both.
    EXPECT_EQ(window->take(), (std::vector<std::string>{"move 310 195", "move 315 193"}));
    EXPECT_EQ(window->getAttrReal(CString("x")), 315.0);
    EXPECT_EQ(window->getAttrReal(CString("y")), 193.0);

    EXPECT_EQ(run(drag, "mouse-release"), "");
    EXPECT_FALSE(drag->isDragging);
    EXPECT_EQ(window->take(), std::vector<std::string>{"constrain"});
    // A release without a move constrains too; moves after it do nothing.
    EXPECT_EQ(run(drag, "mouse-press"), "");
    EXPECT_EQ(run(drag, "mouse-release"), "");
    pointerAt(600, 600);
    EXPECT_EQ(run(drag, "mouse-move"), "");
    EXPECT_EQ(window->take(), std::vector<std::string>{"constrain"});
}

TEST_F(WinDragTest, AFrameOfAWindowThatIsNotDraggableMovesNothing) {
    CWinDrag* drag = makeWindow("main", false);
    ASSERT_NE(drag, nullptr);
    window->take();
    pointerAt(500, 400);
    EXPECT_EQ(run(drag, "mouse-press"), "");
    pointerAt(540, 420);
    EXPECT_EQ(run(drag, "mouse-move"), "");
    EXPECT_EQ(run(drag, "mouse-release"), "");
    EXPECT_FALSE(drag->isDragging);
    EXPECT_TRUE(window->take().empty());
    EXPECT_FALSE(window->hasAttr(CString("x")));
}

TEST_F(WinDragTest, TheErrorWindowCopiesItsMessageAndSucceedsWithoutAClipboard) {
    CHeadlessSystemBackend clipboard;
    CSystemBackend* previous = CSystemBackend::install(&clipboard);
    CWinDrag* error = makeWindow("error", true, "ui:win-error-message", {{"title-message", "Disk full"}});
    ASSERT_NE(dynamic_cast<CWinErrorMessage*>(error), nullptr);
    std::string text;
    EXPECT_EQ(run(error, "copy-to-clipboard"), "");
    EXPECT_TRUE(clipboard.getClipboardText(text));
    EXPECT_EQ(text, "Disk full");

    ASSERT_EQ(takeMessage(error->setAttribute(CString("title-message"), CString(""), true)), "");
    EXPECT_EQ(run(error, "copy-to-clipboard"), "");
    EXPECT_TRUE(clipboard.getClipboardText(text));
    EXPECT_EQ(text, "");

    clipboard.setClipboardAvailable(false);
    ASSERT_EQ(takeMessage(error->setAttribute(CString("title-message"), CString("Lost"), true)), "");
    EXPECT_EQ(run(error, "copy-to-clipboard"), "");
    clipboard.setClipboardAvailable(true);
    EXPECT_TRUE(clipboard.getClipboardText(text));
    EXPECT_EQ(text, "") << "the unavailable clipboard kept what it held";
    CSystemBackend::install(previous);
}

} // namespace tml::windragtest
