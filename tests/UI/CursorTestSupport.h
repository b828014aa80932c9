#pragma once
// Helpers of the pointer tests (views' cursor operations, drags): an editor tree with its window
// shared data and preferences under "ui", a window of 400 x 300 whose renderer reports a chosen
// screen origin, and a view of it at (40, 30) sized 100 x 50. The window system is the headless
// one of ViewTest, whose cursor log the tests read.
#include "UI/CGlobalSettings.h"
#include "UI/CHIDInfo.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

#include "ViewTestSupport.h"

#include <string>
#include <vector>

namespace tml::cursortest {

using viewtest::takeMessage;
using viewtest::utf8;

// A renderer whose "update-window-origin" reports origin as the window's screen position, and
// whose window is open or closed as the test says.
class TOriginRenderer : public CWindowRenderer {
    TML_OBJECT_CLASS(TOriginRenderer)

public:
    CErrorList* onUpdateWindowOrigin() override {
        ++originReads;
        m_actualX = originX;
        m_actualY = originY;
        TML_CHECK(setAttrReal(CString("actual-x"), originX, false));
        TML_CHECK(setAttrReal(CString("actual-y"), originY, false));
        return nullptr;
    }
    void open(WindowHandle window) {
        m_nativeWindow = window;
        m_isWindowCreated = true;
    }
    void close() {
        m_nativeWindow = 0;
        m_isWindowCreated = false;
    }
    double originX = 0.0;
    double originY = 0.0;
    int originReads = 0;
};

// Tells an order list its name whenever the program moves the pointer.
class TPointerListener : public CHIDInfoUpdateHandler {
public:
    TPointerListener(std::vector<std::string>& order, const char* name) : m_order(order), m_name(name) {}
    void handleHIDInfoUpdate() override { m_order.push_back(m_name); }

private:
    std::vector<std::string>& m_order;
    std::string m_name;
};

inline const CClassTagEntry* cursorTestRows() {
    static const CClassTagEntry rows[] = {
        classRow<TOriginRenderer>("test:origin-renderer"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

class CursorTest : public viewtest::ViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewtest::viewTestRows(), cursorTestRows()};
    }
    void SetUp() override {
        ViewTest::SetUp();
        ui = makeTree(false);
        shared = add<CWindowSharedData>(ui, "ui:window-shared-data", "window-shared-data", {});
        settings = add<CGlobalSettings>(ui, "ui:global-settings", "global-settings", {});
        root = addView(ui, "window", {{"is-root-view", "true"}, {"window", "ui.window.window-renderer"}});
        renderer = addWindow<TOriginRenderer>(root, "test:origin-renderer", "window-renderer");
        view = addView(root, "knob", {});
        ASSERT_TRUE(shared && settings && root && renderer && view);
        bindSharedData(root);
        bindSharedData(view);
        viewtest::place(root, 0, 0, 400, 300);
        viewtest::place(view, 40, 30, 100, 50);
        viewtest::layOut(root);
        renderer->originX = 100;
        renderer->originY = 50;
        renderer->open(0x42);
        CWindowRenderer::skipNextMouseMove = false;
    }
    void TearDown() override {
        CWindowRenderer::skipNextMouseMove = false;
        ViewTest::TearDown();
    }

    // What a view's initialisation binds: its reference to the window shared data.
    static void bindSharedData(CView* view) {
        view->windowSharedData.init(view, CString("ui.window-shared-data"), CString(), nullptr, CString());
        view->windowSharedData.setReportMissing(true);
    }
    CHIDInfo& hid() { return shared->hidInfo(); }
    const std::vector<std::string>& cursorLog() const { return system.cursorLog(); }

    CObject* ui = nullptr;
    CWindowSharedData* shared = nullptr;
    CGlobalSettings* settings = nullptr;
    CView* root = nullptr;
    TOriginRenderer* renderer = nullptr;
    CView* view = nullptr;
};

} // namespace tml::cursortest
