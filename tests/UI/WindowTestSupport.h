#pragma once
// Helpers of the window layer's tests: a window renderer that records the events of the input layer
// it receives, a view that fills its clip rectangle with one colour and counts its drawings per
// sector, the editor's window objects and window templates of the fixture Windows.xml under "ui",
// and the UI window class registered for the test's headless window system.
#include "Core/Application.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIWindowClass.h"
#include "UI/CWindowProc.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/RenderClock.h"

#include "DrawViewTestSupport.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tml::windowlayertest {

using namespace drawviewtest;

// An event a renderer received, with its arguments as texts.
struct Event {
    std::string name;
    std::map<std::string, std::string> args;

    std::string arg(const std::string& key) const {
        auto found = args.find(key);
        return found == args.end() ? "(none)" : found->second;
    }
};

// A window renderer that records the input events (whose handling the input layer adds) and the
// paints; everything else is the renderer's own.
class TRecordingRenderer : public CWindowRenderer {
    TML_OBJECT_CLASS(TRecordingRenderer)

public:
    CErrorList* onActivateWindow() override { return note("activate-window", nullptr); }
    CErrorList* onDeactivateWindow() override { return note("deactivate-window", nullptr); }
    CErrorList* onFocusLost() override { return note("focus-lost", nullptr); }
    CErrorList* onCloseApp() override { return note("close-app", nullptr); }
    CErrorList* onCloseWindow() override { return note("close-window", nullptr); }
    CErrorList* onMouseExit() override { return note("mouse-exit", nullptr); }
    CErrorList* onMouseMove(CAttrMap* arguments) override { return note("mouse-move", arguments); }
    CErrorList* onMouseButton(CAttrMap* arguments) override { return note("mouse-button", arguments); }
    CErrorList* onMouseXButton(CAttrMap* arguments) override { return note("mouse-xbutton", arguments); }
    CErrorList* onMouseWheel(CAttrMap* arguments) override { return note("mouse-wheel", arguments); }
    CErrorList* onKeyPress(CAttrMap* arguments) override { return note("key-press", arguments); }
    CErrorList* onKeyRelease(CAttrMap* arguments) override { return note("key-release", arguments); }
    CErrorList* onPaint(CAttrMap* arguments) override {
        TML_CHECK(note("paint", arguments));
        return CWindowRenderer::onPaint(arguments);
    }

    // The events of that name.
    std::vector<Event> named(const std::string& name) const {
        std::vector<Event> found;
        for (const Event& event : events)
            if (event.name == name) found.push_back(event);
        return found;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const Event& event : events) list.push_back(event.name);
        return list;
    }

    std::vector<Event> events;
    // An event of this name fails after it was recorded.
    std::string failing;

private:
    CErrorList* note(const char* name, CAttrMap* arguments) {
        Event event{name, {}};
        if (arguments)
            for (auto* entry = arguments->begin().node(); entry; entry = entry->next())
                event.args[utf8(entry->key())] = utf8(entry->value().getString());
        events.push_back(event);
        if (failing == name)
            return TML_ERROR(fullName(), "@tmlstr_Test_event Event '%1' failed.", CString(name));
        return nullptr;
    }
};

// A view that fills its clip rectangle with "fill" (six hex digits RRGGBB, set at any time: the
// view is redrawn) and counts the drawings of each sector ("is-dynamic" makes it dynamic at init).
class TFillView : public CView {
    TML_OBJECT_CLASS(TFillView)

public:
    CErrorList* attrFill(CAttrValue* value) {
        std::string digits = "0";
        digits += utf8(value->getString());
        const uint32_t rgb = uint32_t(std::stoul(digits, nullptr, 16));
        color.assignSolid(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
        requestRedraw();
        return nullptr;
    }
    static void describe(CClassBinder<TFillView>& binder) { TML_BIND_ATTR(binder, "fill", attrFill); }

    void paint() override {
        ++drawn[{sectorColumn, sectorRow}];
        fillCell(0, &color, 128);
    }
    int drawings() const {
        int n = 0;
        for (const auto& [sector, count] : drawn) n += count;
        return n;
    }

    CColor color;
    std::map<std::pair<int32_t, int32_t>, int> drawn;
};

inline const CClassTagEntry* windowLayerRows() {
    static const CClassTagEntry rows[] = {
        classRow<TFillView>("test:fill"),
        classRow<TRecordingRenderer>("test:renderer"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The fixture Windows.xml under "ui" with the UI window class registered; the user-interface
// scale at 1 and the render clock at 0 (both put back after).
class WindowLayerTest : public DrawViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), windowLayerRows()};
    }
    void SetUp() override {
        filetest::pointStoresAt(filetest::programStoreFolder());
        DrawViewTest::SetUp();
        previousScale = uiScale;
        uiScale = 1.0;
        setRenderClockForTesting(0.0);
        setFocusOnClick(true);
        ASSERT_EQ(takeMessage(CUIWindowClass::init(CString(kClassBase))), "");
        ui = makeTree(false);
        const std::vector<std::string> errors =
            takeEntries(ui->loadDescription(CString("Test/UI/Windows.xml"), false));
        ASSERT_TRUE(errors.empty()) << errors[0];
        shared = find<CWindowSharedData>(ui, "window-shared-data");
        settings = find<CGlobalSettings>(ui, "global-settings");
        ASSERT_TRUE(shared && settings);
        loop->pump();
    }
    void TearDown() override {
        DrawViewTest::TearDown();
        CUIWindowClass::release();
        uiScale = previousScale;
        setFocusOnClick(true);
    }

    // A window made from a template of the fixture under parent, with attributes given as texts;
    // expects the errors given (none by default). Its renderer through renderer().
    CView* openWindow(CObject* parent, const char* tag, const char* name,
                      const std::vector<std::pair<const char*, const char*>>& attributes,
                      const std::vector<std::string>& expectedErrors = {}) {
        CAttrMap map;
        for (const auto& [key, text] : attributes) map.setFromText(key, CString(text));
        CView* root = nullptr;
        const std::vector<std::string> errors =
            takeEntries(parent->createChild(root, CString(tag), CString(name), true, nullptr, &map));
        if (expectedErrors.empty()) {
            EXPECT_TRUE(errors.empty()) << errors[0];
        } else {
            EXPECT_GE(errors.size(), expectedErrors.size());
            for (size_t i = 0; i < expectedErrors.size() && i < errors.size(); ++i)
                EXPECT_EQ(errors[i], expectedErrors[i]);
        }
        return root;
    }
    static TRecordingRenderer* renderer(CView* root) {
        return root ? find<TRecordingRenderer>(root, "window-renderer") : nullptr;
    }
    // A fill view placed at (x, y) with the given size under parent; the window's next render pass
    // lays it out and draws it.
    TFillView* addFill(CView* parent, const char* name, double x, double y, double width, double height,
                       const char* fill, bool dynamic = false) {
        std::vector<std::pair<const char*, const char*>> attributes = {{"fill", fill}};
        if (dynamic) attributes.push_back({"is-dynamic", "true"});
        auto* view = addView<TFillView>(parent, name, attributes, "test:fill");
        if (view) place(view, x, y, width, height);
        return view;
    }
    // One pump of the editor: the window system's input, the loop, the paints.
    void pumpEditor(uint64_t ms = 0) {
        if (ms) loop->advance(ms);
        system.processInput();
        loop->pump();
        system.sendPaints();
    }
    static WindowRect windowRect(CHeadlessWindowSystem& system, WindowHandle window) {
        CHeadlessWindowSystem::WindowInfo info;
        EXPECT_TRUE(system.windowInfo(window, info));
        return info.bounds;
    }

    CObject* ui = nullptr;
    CWindowSharedData* shared = nullptr;
    CGlobalSettings* settings = nullptr;
    double previousScale = 1.0;
};

} // namespace tml::windowlayertest
