#pragma once
// Helpers of the window conversation tests (closing, opening, popups): the editor's window objects
// from the product's fragments (the window shared data with its closer and opener, the run-time
// templates) and a main window from the fixture WindowEvents.xml, whose views and window objects
// write what reaches them into one journal, so that tests see the order of events across objects.
#include "Core/Application.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/RenderClock.h"

#include "ViewTestSupport.h"

#include <string>
#include <vector>

namespace tml::windowtest {

using viewtest::takeEntries;
using viewtest::takeMessage;
using viewtest::utf8;

// What reached the recording objects, in order.
inline std::vector<std::string> journal;

inline std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " | ") + line;
    return text;
}

// A window object: records "close-window", "popup-close", "popup-changed" and
// "perform-close-window" (with its name), and gives its parent view its full name as "window", as
// a window does when it joins its root view.
class TWindow : public CWindowRenderer {
    TML_OBJECT_CLASS(TWindow)

public:
    CErrorList* init() override {
        TML_CHECK(CWindowRenderer::init());
        if (CView* root = dynamic_cast<CView*>(parent()))
            TML_CHECK(root->setAttribute(CString("window"), fullName(), true));
        return nullptr;
    }
    CErrorList* onCloseWindow() override { return record("close-window"); }
    CErrorList* onPopupClose() override { return record("popup-close"); }
    CErrorList* onPerformCloseWindow() override { return record("perform-close-window"); }
    CErrorList* onPopupChanged(CAttrMap* arguments) override {
        journal.push_back("popup-changed opener=" + utf8(arguments->getString(CString("opener"))) +
                          " popup=" + utf8(arguments->getString(CString("popup"))));
        return nullptr;
    }

private:
    CErrorList* record(const char* event) {
        journal.push_back(std::string(event) + " " + utf8(fullName()));
        return nullptr;
    }
};

// What a close request finally closes: records "perform-close-window" with its name.
class TCloseTarget : public CObject {
    TML_OBJECT_CLASS(TCloseTarget)

public:
    CErrorList* onPerformCloseWindow() {
        journal.push_back("perform-close-window " + utf8(fullName()));
        return nullptr;
    }
    static void describe(CClassBinder<TCloseTarget>& binder) {
        TML_BIND_EVENT(binder, "perform-close-window", onPerformCloseWindow);
    }
};

// A view that records its window conversations, steered by attributes:
//   "answer"               how it answers "pre-close-window": "yes" (the view's own answer, also
//                          when unset), "no" (denies at once), "later" (only records), "fail"
//   "fail-popup-created"   "popup-created" fails after the view took the popup
//   "fail-wheel"           "mouse-wheel" fails
//   "fail-init"            its initChilds fails
//   "open-tag"             its initChilds asks for a window of that template ("nested")
// Journal lines: "ask NAME" and "asked NAME" around "pre-close-window", "popup-created NAME
// window=W is-popup=N", "popup-result NAME source=S value=V", "mouse-wheel NAME delta=D",
// "created NAME".
class TWindowView : public CView {
    TML_OBJECT_CLASS(TWindowView)

public:
    CErrorList* initChilds() override {
        TML_CHECK(CView::initChilds());
        journal.push_back("created " + utf8(fullName()));
        if (getAttrBool(CString("fail-init")))
            return TML_ERROR(fullName(), "@tmlstr_Test_init Window '%1' failed.", fullName());
        const CString& openTag = getAttrString(CString("open-tag"));
        if (!openTag.isEmpty()) {
            CWindowSharedData* shared = nullptr;
            TML_CHECK(findObjectChecked(shared, CString("ui.window-shared-data")));
            TML_CHECK(
                shared->openWindow(fullName(), openTag, CString("nested"), CAttrMap(), CString(), false));
        }
        return nullptr;
    }
    CErrorList* onPreCloseWindow(CAttrMap* arguments) override {
        journal.push_back("ask " + utf8(fullName()));
        lastQueueId = arguments->getInt(CString("queue-id"));
        const std::string answer = utf8(getAttrString(CString("answer")));
        CErrorList* error = nullptr;
        if (answer == "no") {
            CAttrMap denial;
            denial.setInt("queue-id", lastQueueId);
            denial.setFromText("window", fullName());
            CObject* closer = findObject(arguments->getString(CString("window-closer")));
            error = closer ? closer->runEvent(CString("deny-close-window"), denial) : nullptr;
        } else if (answer == "fail") {
            error = TML_ERROR(fullName(), "@tmlstr_Test_preClose Pre-close of '%1' failed.", fullName());
        } else if (answer != "later") {
            error = CView::onPreCloseWindow(arguments);
        }
        journal.push_back("asked " + utf8(fullName()));
        return error;
    }
    CErrorList* onPopupCreated(CAttrMap* arguments) override {
        journal.push_back("popup-created " + utf8(fullName()) +
                          " window=" + utf8(arguments->getString(CString("window"))) +
                          " is-popup=" + utf8(arguments->getString(CString("is-popup"))));
        TML_CHECK(CView::onPopupCreated(arguments));
        if (getAttrBool(CString("fail-popup-created")))
            return TML_ERROR(fullName(), "@tmlstr_Test_popupCreated Popup-created of '%1' failed.",
                             fullName());
        return nullptr;
    }
    CErrorList* onPopupResult(CAttrMap* arguments) override {
        journal.push_back("popup-result " + utf8(fullName()) +
                          " source=" + utf8(arguments->getString(CString("source"))) +
                          " value=" + utf8(arguments->getString(CString("value"))));
        return CView::onPopupResult(arguments);
    }
    CErrorList* onMouseWheel(CAttrMap* arguments) override {
        journal.push_back("mouse-wheel " + utf8(fullName()) +
                          " delta=" + utf8(arguments->getString(CString("delta"))));
        if (getAttrBool(CString("fail-wheel")))
            return TML_ERROR(fullName(), "@tmlstr_Test_wheel Wheel of '%1' failed.", fullName());
        return nullptr;
    }

    int32_t lastQueueId = 0;
};

inline const CClassTagEntry* windowTestRows() {
    static const CClassTagEntry rows[] = {
        classRow<TCloseTarget>("test:close-target"),
        classRow<TWindow>("test:window"),
        classRow<TWindowView>("test:window-view"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The fixture under "ui": the product's preferences and window objects (Settings.xml), its run-time
// templates (Templates.xml), the main window "window" (400 x 300, its window at (100, 50) on the
// screen) with the view "button" at (40, 30) sized 150 x 30, and the window templates of the
// tests. The user-interface scale and the render clock start at 1 and 0 and are put back after.
class WindowEventsTest : public viewtest::ViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewtest::viewTestRows(), windowTestRows()};
    }
    void SetUp() override {
        filetest::pointStoresAt(filetest::programStoreFolder());
        ViewTest::SetUp();
        journal.clear();
        previousScale = uiScale;
        uiScale = 1.0;
        setRenderClockForTesting(0.0);
        ui = makeTree(false);
        const std::vector<std::string> errors =
            takeEntries(ui->loadDescription(CString("Test/UI/WindowEvents.xml"), false));
        ASSERT_TRUE(errors.empty()) << errors[0];
        shared = find<CWindowSharedData>(ui, "window-shared-data");
        closer = find<CWindowCloser>(ui, "window-shared-data.window-closer");
        opener = find<CWindowOpener>(ui, "window-shared-data.window-opener");
        window = find<TWindowView>(ui, "window");
        renderer = find<TWindow>(ui, "window.window-renderer");
        button = find<TWindowView>(ui, "window.button");
        ASSERT_TRUE(shared && closer && opener && window && renderer && button);
        viewtest::place(window, 0, 0, 400, 300);
        viewtest::place(button, 40, 30, 150, 30);
        viewtest::layOut(window);
        journal.clear();
    }
    void TearDown() override {
        ViewTest::TearDown();
        uiScale = previousScale;
        setRenderClockForTesting(0.0);
        journal.clear();
    }

    // Moves the message loop's clock by ms and pumps once (the opener's timer ticks there).
    void pump(uint64_t ms) {
        loop->advance(ms);
        loop->pump();
    }
    // The full names of an object's children.
    static std::vector<std::string> children(const CObject* object) {
        std::vector<std::string> names;
        for (int i = 0; i < object->childCount(); ++i) names.push_back(utf8(object->child(i)->fullName()));
        return names;
    }

    CObject* ui = nullptr;
    CWindowSharedData* shared = nullptr;
    CWindowCloser* closer = nullptr;
    CWindowOpener* opener = nullptr;
    TWindowView* window = nullptr;
    TWindow* renderer = nullptr;
    TWindowView* button = nullptr;
    double previousScale = 1.0;
};

} // namespace tml::windowtest
