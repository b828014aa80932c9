#pragma once
// Helpers of the views' tests: a view class that records what reaches its operations, trees of
// views built by tag under the event-bridge object "ui" (or from the fixture Views.xml) beside the
// window shared data and a dynamic palette that every view's initialisation finds there, placed by
// their layout areas, and a headless window system for the sectors' bitmaps.
#include "Core/CResourceMap.h"
#include "Other/CColor.h"
#include "Platform/CHeadlessWindowSystem.h"
#include "UI/CDynamicPalette.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"

#include "Core/BridgedTreeTestSupport.h"
#include "LayoutTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace tml::viewtest {

using bridgedtest::RecordingLog;
using filetest::takeEntries;
using filetest::takeMessage;
using filetest::utf8;

// A view that records the events and attributes that reach the operations it overrides (with
// whether an argument list came and its "arg" text), counts its destructions, and fails
// "placement", "set-state" or "mouse-exit" on demand.
class TView : public CView {
public:
    struct Call {
        std::string name;
        bool hadList;
        std::string arg;
    };

    ~TView() override { ++destroyed; }

    CErrorList* onFocus(CAttrMap* arguments) override { return record("focus", arguments); }
    CErrorList* onBlur() override { return record("blur", nullptr); }
    CErrorList* onTimer() override { return record("timer", nullptr); }
    CErrorList* onSetState(CAttrMap* arguments) override {
        if (failSetState) return TML_ERROR(fullName(), "@tmlstr_Test_setState Set-state failed.");
        return record("set-state", arguments);
    }
    CErrorList* onUnsetState(CAttrMap* arguments) override { return record("unset-state", arguments); }
    CErrorList* onPreCloseWindow(CAttrMap* arguments) override {
        return record("pre-close-window", arguments);
    }
    CErrorList* onMouseWheel(CAttrMap* arguments) override { return record("mouse-wheel", arguments); }
    CErrorList* onMouseExit() override {
        if (failMouseExit) return TML_ERROR(fullName(), "@tmlstr_Test_mouseExit Mouse-exit failed.");
        return record("mouse-exit", nullptr);
    }
    CErrorList* attrPlacement(CAttrValue* value) override {
        return TML_ERROR(fullName(), "@tmlstr_Test_placement Invalid placement '%1'.", value->getString());
    }

    int count(const std::string& name) const {
        int n = 0;
        for (const Call& call : calls) n += call.name == name;
        return n;
    }

    std::vector<Call> calls;
    bool failSetState = false;
    bool failMouseExit = false;
    static inline int destroyed = 0;

private:
    CErrorList* record(const char* name, CAttrMap* arguments) {
        calls.push_back({name, arguments != nullptr,
                         arguments ? utf8(arguments->getString(CString("arg"))) : std::string()});
        return nullptr;
    }
};

// A dynamic palette ("ui.palette" of the views' trees): the colours set by name, every other name
// its default colour (grey); it records the names it was asked for.
class TDynamicPalette : public CDynamicPalette {
public:
    TDynamicPalette() { fallback.assignSolid(128, 128, 128); }
    const CColor* getColor(const CString& name, double) override {
        asked.push_back(utf8(name));
        auto found = colors.find(asked.back());
        return found == colors.end() ? &fallback : &found->second;
    }
    const CColor* defaultColor() override { return &fallback; }

    std::map<std::string, CColor> colors;
    CColor fallback;
    std::vector<std::string> asked;
};

inline const CClassTagEntry* viewTestRows() {
    static const CClassTagEntry rows[] = {
        classRow<TDynamicPalette>("test:dynamic-palette"),
        classRow<TView>("test:view"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The core and UI classes with "test:view", the linked resources, a recording log and a headless
// window system of the test's own.
class ViewTest : public bridgedtest::BridgedTreeTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override { return {viewTestRows()}; }
    void SetUp() override {
        previousSystem = CNativeWindowSystem::install(&system);
        CResourceMap::fillFromLinkedTable();
        BridgedTreeTest::SetUp();
        TView::destroyed = 0;
    }
    void TearDown() override {
        BridgedTreeTest::TearDown();
        CResourceMap::clear();
        CNativeWindowSystem::install(previousSystem);
    }

    // A view made by tag under parent with its whole life cycle; attributes given as texts.
    template <typename T = CView>
    T* addView(CObject* parent, const char* name,
               const std::vector<std::pair<const char*, const char*>>& attributes,
               const char* tag = "ui:view") {
        return add<T>(parent, tag, name, attributes);
    }

    // A window renderer of class tag under root made the way a description makes it: attributes,
    // init and postInit, then its timer children "render-timer" and the further timers named, then
    // initChilds; expects success.
    template <typename T = CWindowRenderer>
    T* addWindow(CObject* root, const char* tag, const char* name,
                 const std::vector<std::pair<const char*, const char*>>& attributes = {},
                 std::initializer_list<const char*> furtherTimers = {}) {
        CObject* object = nullptr;
        EXPECT_EQ(takeMessage(root->addChild(object, CString(tag), CString(name), false)), "");
        if (!object) return nullptr;
        for (const auto& [key, text] : attributes)
            EXPECT_EQ(takeMessage(object->setAttribute(CString(key), CString(text), false)), "");
        EXPECT_EQ(takeEntries(object->init()), std::vector<std::string>{});
        EXPECT_EQ(takeEntries(object->postInit()), std::vector<std::string>{});
        add(object, "core:timer", "render-timer", {{"fps", "30"}});
        for (const char* timer : furtherTimers) add(object, "core:timer", timer, {{"fps", "30"}});
        EXPECT_EQ(takeEntries(object->initChilds()), std::vector<std::string>{});
        return dynamic_cast<T*>(object);
    }

    // A root with its notify server, the event-bridge object "ui" and below it the objects every
    // view needs: "window-shared-data" (unless the test makes its own) and the dynamic palette
    // "palette"; returns "ui".
    CObject* makeTree(bool withSharedData = true) {
        CObject* ui = BridgedTreeTest::makeTree();
        if (withSharedData) add(ui, "ui:window-shared-data", "window-shared-data", {});
        dynamicPalette = add<TDynamicPalette>(ui, "test:dynamic-palette", "palette", {});
        return ui;
    }

    // The fixture's two windows ("window" and "window-b") under "ui"; returns "ui".
    CObject* loadViews() {
        CObject* ui = makeTree();
        const std::vector<std::string> errors =
            takeEntries(ui->loadDescription(CString("Test/UI/Views.xml"), false));
        EXPECT_TRUE(errors.empty()) << errors[0];
        return ui;
    }

    // The object at path below from.
    template <typename T = CView> static T* find(CObject* from, const char* path) {
        CString relative(".");
        relative.append(path);
        return dynamic_cast<T*>(from->findObject(relative));
    }

    RecordingLog log;
    // The dynamic palette of the last tree made.
    TDynamicPalette* dynamicPalette = nullptr;
    CHeadlessWindowSystem system;
    CNativeWindowSystem* previousSystem = nullptr;
};

// Places a view at (x, y) in its parent's content box with the given size (an overlay child; the
// root view only takes the size).
inline void place(CView* view, double x, double y, double width, double height) {
    CViewArea* area = view->viewArea;
    if (view->placementParent) {
        area->setPlacement(CViewArea::placementOverlay);
        area->setOuterBorderLeft(x);
        area->setOuterBorderTop(y);
    }
    area->setWidth(width);
    area->setHeight(height);
}

// Runs the layout pass of view's window and takes the redraw list it left.
inline void layOut(CView* view) {
    ASSERT_EQ(takeEntries(view->refreshLayout()), std::vector<std::string>{});
    delete view->viewArea->store()->takeRedrawList();
}

} // namespace tml::viewtest
