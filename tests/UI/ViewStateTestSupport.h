#pragma once
// Helpers of the tests of view states, commands and morphs: a probe object that records the events
// commands run on it, the fixture ViewStates.xml (with the product's run-time templates), an object
// that stands for a window and sends "render" at a given render-clock time, and readers of a
// view's active states and attributes.
#include "Core/CObject.h"
#include "UI/CView.h"
#include "UI/RenderClock.h"

#include "ViewTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace tml::viewstatetest {

using namespace tml::viewtest;

// Attributes given as texts.
using Attributes = std::vector<std::pair<const char*, const char*>>;

// Records each "probe" with the arguments it got (text and kind), then adds "touched" to the list
// it was given; counts "focus-lost".
class TProbe : public CObject {
    TML_OBJECT_CLASS(TProbe)

public:
    struct Call {
        std::map<std::string, std::string> texts;
        std::map<std::string, CAttrValue::Type> types;
    };

    CErrorList* onProbe(CAttrMap* arguments) {
        Call call;
        for (auto* entry = arguments->begin().node(); entry; entry = entry->next()) {
            call.texts[utf8(entry->key())] = utf8(entry->value().getString());
            call.types[utf8(entry->key())] = entry->value().type();
        }
        calls.push_back(call);
        arguments->setFromText("touched", CString("yes"));
        return nullptr;
    }
    CErrorList* onFocusLost() {
        ++focusLost;
        return nullptr;
    }
    // A root view tells its window when its content is laid out.
    CErrorList* onContentReady() {
        ++contentReady;
        return nullptr;
    }

    static void describe(CClassBinder<TProbe>& binder) {
        TML_BIND_EVENT_ARGS(binder, "probe", onProbe);
        TML_BIND_EVENT(binder, "focus-lost", onFocusLost);
        TML_BIND_EVENT(binder, "content-ready", onContentReady);
    }

    std::vector<Call> calls;
    int focusLost = 0;
    int contentReady = 0;
};

inline const CClassTagEntry* probeRows() {
    static const CClassTagEntry rows[] = {
        classRow<TProbe>("test:probe"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

class ViewStateTest : public ViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override { return {viewTestRows(), probeRows()}; }
    void SetUp() override {
        ViewTest::SetUp();
        setRenderClockForTesting(0.0);
    }
    void TearDown() override {
        setRenderClockForTesting(0.0);
        ViewTest::TearDown();
    }

    // The fixture's trees under "ui"; returns "ui".
    CObject* loadStates() {
        CObject* ui = makeTree();
        const std::vector<std::string> errors =
            takeEntries(ui->loadDescription(CString("Test/UI/ViewStates.xml"), false));
        EXPECT_TRUE(errors.empty()) << errors[0];
        return ui;
    }

    // A root view under ui whose window is a plain object "window-N" beside it; returns the view.
    CView* addWindowRoot(CObject* ui, const char* name) {
        const std::string windowName = std::string(name) + "-window";
        window = add(ui, "core:object", windowName.c_str(), {});
        CView* root = addView(ui, name, {{"is-root-view", "true"}});
        EXPECT_EQ(takeEntries(root->setAttribute(CString("window"), window->fullName(), true)),
                  std::vector<std::string>{});
        return root;
    }

    // A render pass of the window at clock time t: the morphs step on its "render".
    void render(double t) {
        setRenderClockForTesting(t);
        ASSERT_EQ(takeEntries(window->notifyEvent(CString("render"), false)), std::vector<std::string>{});
    }

    // Whether the view listens to its window's render passes.
    bool listensToWindow(const CObject* view) const {
        return view->listenMap().find(window->fullName()) != nullptr;
    }

    static std::string active(const CViewBaseState* view) {
        std::string names;
        for (auto* entry = view->activeStates.begin().node(); entry; entry = entry->next()) {
            if (!names.empty()) names += ' ';
            names += utf8(entry->key());
        }
        return names;
    }
    static std::string attr(const CObject* object, const char* name) {
        return utf8(object->getAttrString(CString(name)));
    }

    CObject* window = nullptr;
};

} // namespace tml::viewstatetest
