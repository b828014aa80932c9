// A view moving and hiding the pointer on the display server: the warp lands on the screen at the
// rounded point and reaches the window under it as an ordinary move, and while hidden the pointer
// over our window shows the empty cursor (read back through XFixes), one show bringing it back.
#include "X11TestSupport.h"

#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CCoreClassTags.h"
#include "Core/ObjectClass.h"
#include "Other/CColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CUIClassTags.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

#include <X11/extensions/Xfixes.h>

using namespace tml;
using namespace tml::x11test;

namespace x11cursortest {

// Whether the cursor the server shows now has any pixel that is not fully transparent.
bool cursorHasInk(Display* display) {
    // No image counts as no ink, so a failed read looks the same as a hidden cursor; the test
    // therefore also checks for ink before hiding and after showing.
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) return false;
    bool ink = false;
    // The top byte of a 32-bit ARGB pixel is its alpha, so opaque black, 0xff000000, gives 0xff
    // and counts as ink. The loop ends at the first such pixel.
    for (int i = 0; i < int(image->width) * int(image->height) && !ink; ++i)
        ink = (image->pixels[i] >> 24) != 0;
    // Xlib hands out the image and its pixels as one block, so this frees both.
    XFree(image);
    return ink;
}

// The dynamic palette "ui.palette" that a root view without "palette" takes its colours from.
class TCursorPalette : public CDynamicPalette {
public:
    // The name and the number are ignored: the address of the one member goes out, valid as long
    // as the palette lives.
    const CColor* getColor(const CString&, double) override { return &color; }
    const CColor* defaultColor() override { return &color; }
    CColor color;
};

const CClassTagEntry* cursorPaletteRows() {
    // Static, because the rows are handed on by pointer and are used after this function returns.
    static const CClassTagEntry rows[] = {
        classRow<TCursorPalette>("test:dynamic-palette"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

class X11CursorTest : public X11Test {
protected:
    void SetUp() override {
        X11Test::SetUp();
        // A skip or a fatal failure in the base only returns from the base's SetUp, so it has to
        // be looked for here before the display is used.
        if (IsSkipped() || HasFatalFailure()) return;
        int eventBase = 0, errorBase = 0;
        if (!XFixesQueryExtension(host, &eventBase, &errorBase))
            GTEST_SKIP() << "the display server has no XFIXES to read the cursor back";
        // The test's own row joins the core and UI rows before the sort, and registration comes
        // before the first createChild, which names its class by tag.
        CArray<const CClassTagEntry*> rows;
        CClassTagTable::appendRows(rows, CCoreClassTags::rows());
        CClassTagTable::appendRows(rows, CUIClassTags::rows());
        CClassTagTable::appendRows(rows, cursorPaletteRows());
        CClassTagTable::sort(rows);
        ASSERT_EQ(CClassRegistry::registerRows(rows), nullptr);
        shared = new CObject();
        shared->initAsRoot();
        CObject::setSharedRoot(shared);
        root = new CObject();
        root->initAsRoot();
        ASSERT_EQ(root->createChild(ui, CString("content"), CString("ui"), false, nullptr, nullptr), nullptr);
        ASSERT_EQ(ui->createChild(data, CString("ui:window-shared-data"), CString("window-shared-data"),
                                  false, nullptr, nullptr),
                  nullptr);
        CObject* palette = nullptr;
        ASSERT_EQ(ui->createChild(palette, CString("test:dynamic-palette"), CString("palette"), false,
                                  nullptr, nullptr),
                  nullptr);
        CAttrMap attributes;
        attributes.setFromText("is-root-view", CString("true"));
        ASSERT_EQ(ui->createChild(view, CString("ui:view"), CString("window"), false, nullptr, &attributes),
                  nullptr);
        // The link is given as a path from the root, so the shared data was created under "ui"
        // first.
        view->windowSharedData.init(view, CString("ui.window-shared-data"), CString(), nullptr, CString());
    }
    void TearDown() override {
        // Still null when SetUp stopped early. Otherwise the tree goes before the shared root, and
        // the class rows go last.
        if (root) {
            CObject::destroyTree(root);
            CObject::setSharedRoot(nullptr);
            CObject::destroyTree(shared);
            CClassRegistry::clear();
        }
        // The warp leaves this static flag set; without the reset it would carry over into the
        // next test.
        CWindowRenderer::skipNextMouseMove = false;
        X11Test::TearDown();
    }

    // shared and root are destroyed by TearDown; the three below belong to root's tree and go with
    // it.
    CObject* shared = nullptr;
    CObject* root = nullptr;
    CObject* ui = nullptr;
    CWindowSharedData* data = nullptr;
    CView* view = nullptr;
};

} // namespace x11cursortest

using namespace x11cursortest;

TEST_F(X11CursorTest, AViewWarpsThePointerAsAMoveAndHidesItWithTheEmptyCursor) {
    Probe probe;
    make(probe, NativeWindowKind::Child, {10, 20, 200, 100}, hostTop);
    // Once painted, the window is up, and clearing the messages leaves the later move to be
    // counted alone.
    ASSERT_TRUE(pumpUntil([&] { return probe.paints > 0; }));
    probe.messages.clear();

    // (hostX + 10 + 20.5, hostY + 20 + 30.49): 20.5 rounds away from zero.
    view->setCursorPos(CPoint{hostX + 30.5, hostY + 50.49}, true);
    EXPECT_TRUE(CWindowRenderer::skipNextMouseMove);
    Window rootWindow = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(host, DefaultRootWindow(host), &rootWindow, &child, &x, &y, &wx, &wy, &mask);
    EXPECT_EQ(x, hostX + 31);
    EXPECT_EQ(y, hostY + 50);
    ASSERT_TRUE(pumpUntil([&] { return probe.count(windowMessage::kMouseMove) > 0; }));
    // Relative to the child window at 10, 20: 31 - 10 = 21 and 50 - 20 = 30.
    EXPECT_EQ(probe.find(windowMessage::kMouseMove)->lParam, pointParam(21, 30));

    ASSERT_TRUE(cursorHasInk(host));
    // Hidden twice on purpose: a single show must undo both, so hides are not counted.
    view->showCursor(false);
    view->showCursor(false);
    // The cursor is changed on the system's connection but read on the host's; the sync makes the
    // server handle the change before the read.
    XSync(system->display(), False);
    EXPECT_FALSE(cursorHasInk(host));
    view->showCursor(true);
    XSync(system->display(), False);
    EXPECT_TRUE(cursorHasInk(host));
    EXPECT_TRUE(data->hidInfo().isCursorShown);
}
