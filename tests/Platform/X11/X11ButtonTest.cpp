// A button in an editor window on the display server: the extra pointer buttons 8 and 9, pressed
// over it as a user would, step its item list back and forth through the window layer's routing.
#include "X11WindowLayerTestSupport.h"

#include "Other/CParamInterfaceClassTags.h"
#include "UI/Controls/CButton.h"

#include <X11/extensions/XTest.h>

#include <string>
#include <vector>

namespace tml::x11buttontest {

using namespace tml::x11windowlayertest;

// Takes the index of each "popup-result" as the sending button's selected item, as a list that
// the button picks from would, and keeps the indexes in order.
class TStepRecorder : public CObject {
    TML_OBJECT_CLASS(TStepRecorder)

public:
    static void describe(CClassBinder<TStepRecorder>& binder) {
        TML_BIND_EVENT_ARGS(binder, "popup-result", onPopupResult);
    }
    CErrorList* onPopupResult(CAttrMap* arguments) {
        const int32_t index = arguments->getInt(CString("index"));
        indexes.push_back(index);
        CObject* source = findObject(arguments->getString(CString("source")));
        return source ? source->setAttrInt(CString("selected-item"), index, true) : nullptr;
    }
    std::vector<int32_t> indexes;
};

inline const CClassTagEntry* stepRecorderRows() {
    static const CClassTagEntry rows[] = {
        classRow<TStepRecorder>("test:x11-step-recorder"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The window layer's fixture with the X11 window system installed in place of the headless one
// before any window is made, the editor's main window "main" embedded in a host window of a
// connection of its own, and the fixture's item list "three".
class X11ButtonTest : public X11WindowLayerTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), windowLayerRows(), CParamInterfaceClassTags::rows(),
                stepRecorderRows()};
    }
    void SetUp() override {
        X11WindowLayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::vector<std::string> errors =
            takeEntries(ui->loadDescription(CString("Test/X11/X11Buttons.xml"), false));
        ASSERT_TRUE(errors.empty()) << errors[0];
        recorder = add<TStepRecorder>(ui, "test:x11-step-recorder", "recorder", {});
        main = openWindow(ui, "input-main", "main", {{"width", "200"}, {"height", "100"}});
        ASSERT_NE(main, nullptr);
        renderer = find<CWindowRenderer>(main, "window-renderer");
        ASSERT_TRUE(renderer && renderer->isWindowCreated());
    }

    TStepRecorder* recorder = nullptr;
    CView* main = nullptr;
    CWindowRenderer* renderer = nullptr;
};

TEST_F(X11ButtonTest, ExtraButtonsEightAndNineStepTheButtonsItemListBackAndForth) {
    auto* button = addView<CButton>(main, "stepper",
                                    {{"item-list", "ui.three"},
                                     {"dynlist-value-list-tag", "ui:dynlist-value-list"},
                                     {"selected-item", "1"},
                                     {"is-x-button-allowed", "true"},
                                     {"popup-result-target", "ui.recorder"}},
                                    "ui:button-base");
    ASSERT_NE(button, nullptr);
    place(button, 20, 10, 80, 30);
    layOut(main);
    ASSERT_TRUE(pumpUntil([&] { return x11->isWindowShown(renderer->nativeWindow()); }));

    // The pointer over the button, inside the host window that embeds the editor.
    const CRect& total = button->viewArea->totalRect();
    const CPoint at{renderer->actualX() + total.x + 10, renderer->actualY() + total.y + 10};
    XTestFakeMotionEvent(hostDisplay, DefaultScreen(hostDisplay), int(at.x), int(at.y), CurrentTime);
    ASSERT_TRUE(pumpUntil([&] {
        auto* hover = button->activeStates.find(CString("hover"));
        return hover && hover->value();
    }));

    // Button 8 is "xbutton" 2, a step back: 1, then 0, then round to 2; button 9 is "xbutton" 1,
    // a step forward, round to 0.
    for (const unsigned x11Button : {8u, 8u, 9u}) {
        const size_t before = recorder->indexes.size();
        XTestFakeButtonEvent(hostDisplay, x11Button, True, CurrentTime);
        XTestFakeButtonEvent(hostDisplay, x11Button, False, CurrentTime);
        ASSERT_TRUE(pumpUntil([&] { return recorder->indexes.size() > before; })) << "button " << x11Button;
    }
    EXPECT_EQ(recorder->indexes, (std::vector<int32_t>{0, 2, 0}));
    EXPECT_EQ(button->getAttrInt(CString("selected-item")), 0);
}

} // namespace tml::x11buttontest
