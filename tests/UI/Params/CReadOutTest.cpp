// The read-out against a real plug-in instance: its children, the element and the parameter's
// activity deciding the text and the disabled state, commits of typed text (trimmed, the default
// value for an empty field, nothing for the text shown, one undo step and one host gesture for a
// change, "text-changed" once), the knob's edit box passing "007" on as typed, and drags and wheel
// steps only through a controller.
#include "UI/Knob/KnobTestSupport.h"

#include "Core/FileTestSupport.h"
#include "Other/DrawingTestSupport.h"
#include "Platform/CWindowRegistry.h"
#include "UI/CReadOut.h"
#include "UI/CTextWrapper.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace tml;
using namespace tml::knobtest;
using tml::filetest::takeEntries;

namespace readouttest {

const std::string kBeginBands = "begin plugin.modMain.bands ";
const std::string kEndBands = "end plugin.modMain.bands ";

class ReadOutTest : public KnobTestBase {
protected:
    void SetUp() override {
        KnobTestBase::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(takeMessage(ui->loadDescription(CString("Test/UI/ReadOut.xml"), false)), "");
        readouts = find<CView>("readouts");
        ASSERT_NE(readouts, nullptr);
        for (const char* name : {"knob", "editable", "name", "dragged", "late", "plain", "shared"})
            ASSERT_NE(readOut(name), nullptr) << name;
        layOutReadOuts();
        restart();
    }

    // The shared attribute is global: what a test stored there goes back to its default.
    void TearDown() override {
        if (CReadOut* shared = readOut("shared"); shared && shared->uiParam) {
            shared->uiParam->resetValue(0, true, false, -1, -1);
            loop.pump();
        }
        KnobTestBase::TearDown();
    }

    CReadOut* readOut(const char* name) { return find<CReadOut>((std::string("readouts.") + name).c_str()); }
    void layOutReadOuts() {
        ASSERT_EQ(takeMessage(readouts->refreshLayout()), "");
        delete readouts->viewArea->store()->takeRedrawList();
    }
    static std::string title(CView* view) { return utf8(view->getAttrString(CString("title"))); }
    static std::string shown(CTextView* view) { return utf8(view->textWrapper->getParagraph(0)->text); }

    std::string runOn(CView* view, const char* name, const Event& event) {
        CAttrMap arguments;
        fill(arguments, event);
        std::string error = takeMessage(view->runEvent(CString(name), arguments));
        loop.pump();
        return error;
    }
    // The read-out's element in the current group, plain, once the echoes are in.
    double plainValue(CReadOut* r) {
        loop.pump();
        CUIParamValue value;
        return r->uiParam->getValue(value, r->element, -1)[0];
    }

    CView* readouts = nullptr;
};

} // namespace readouttest

using namespace readouttest;

TEST_F(ReadOutTest, TheElementAndTheParametersActivityDecideTheTextAndTheDisabledState) {
    CReadOut* knobReadOut = readOut("knob");
    EXPECT_EQ(static_cast<CObject*>(knobReadOut->uiParam), knobReadOut->findObject(CString(".ui-param")));
    EXPECT_EQ(knobReadOut->controller, nullptr);
    EXPECT_EQ(knobReadOut->uiParam->groupSelector(), find<CParamGroupSelector>("groupsel"));
    EXPECT_EQ(title(knobReadOut), "10.00");
    EXPECT_FALSE(knobReadOut->isDisabled);

    // Element -1 shows the default value, disabled; back to 0 the value, enabled.
    ASSERT_EQ(takeMessage(knobReadOut->setAttribute(CString("element"), CString("-1"), true)), "");
    EXPECT_EQ(title(knobReadOut), "?");
    EXPECT_TRUE(knobReadOut->isDisabled);
    ASSERT_EQ(takeMessage(knobReadOut->setAttribute(CString("element"), CString("2"), true)), "");
    EXPECT_EQ(title(knobReadOut), "12.00");
    EXPECT_FALSE(knobReadOut->isDisabled);
    // The same element again refreshes nothing.
    ASSERT_EQ(takeMessage(knobReadOut->setAttribute(CString("title"), CString("stale"), true)), "");
    ASSERT_EQ(takeMessage(knobReadOut->setElement(2)), "");
    EXPECT_EQ(title(knobReadOut), "stale");

    // A parameter without its info yet: "?" and disabled, then the value once the bridge is active.
    CReadOut* late = readOut("late");
    EXPECT_EQ(title(late), "?");
    EXPECT_TRUE(late->isDisabled);
    ASSERT_EQ(
        takeMessage(
            bridge("late-bridge")->setAttribute(CString("param"), CString("plugin.modMain.taps"), true)),
        "");
    loop.pump();
    EXPECT_FALSE(late->isDisabled);
    EXPECT_EQ(title(late), "5.00");

    // Neither bridge nor shared attribute: a plain text view, never disabled by a parameter.
    CReadOut* plain = readOut("plain");
    EXPECT_EQ(plain->uiParam, nullptr);
    EXPECT_EQ(plain->findObject(CString(".ui-param")), nullptr);
    EXPECT_FALSE(plain->isDisabled);

    // A controller on request, bound to the UI parameter by its full name; a missing controller
    // template leaves a read-out that still shows its value.
    CReadOut* dragged = readOut("dragged");
    ASSERT_NE(dragged->controller, nullptr);
    EXPECT_EQ(dragged->controller->getAttrString(CString("ui-param")), dragged->uiParam->fullName());
    EXPECT_EQ(title(dragged), "11.00");
    CReadOut* noTemplate = readOut("no-template");
    ASSERT_NE(noTemplate, nullptr);
    EXPECT_EQ(noTemplate->controller, nullptr);
    EXPECT_EQ(title(noTemplate), "10.00");

    // A missing UI parameter template fails the read-out.
    EXPECT_EQ(create(readouts, "ui:readout", "broken",
                     {{"bridge", "ui.bands-bridge"}, {"ui-param-tag", "test:none"}}),
              "Run-time template 'test:none' does not exist.");
}

TEST_F(ReadOutTest, ACommitSendsOnlyAChangedTrimmedTextAsOneStepAndNotifiesOnce) {
    struct Case {
        const char* readOut;
        const char* typed;
        // The field once the audio side answered.
        const char* after;
        size_t steps;
        std::vector<std::string> edits;
    };
    const Case cases[] = {
        {"knob", " \t12.5\n ", "12.50", 1, {kBeginBands + "0:0", kEndBands + "0:0"}},
        {"knob", "12.50", "12.50", 0, {}},
        {"knob", "  12.50\t", "12.50", 0, {}},
        // Empty: the default value "?", which the converter cannot read; the value shows again.
        {"knob", "   ", "12.50", 0, {}},
        {"knob", "?", "12.50", 0, {}},
        // A text parameter: the default value "IN" for an empty field; texts stay as typed, braces
        // included.
        {"name", "", "IN", 1, {}},
        {"name", " 007 ", "007", 1, {}},
        {"name", "{@name}", "{@name}", 1, {}},
        // No UI parameter: the trimmed text becomes the title.
        {"plain", "  hello ", "hello", 0, {}},
        // A shared attribute stores the text, which comes back through its reference.
        {"shared", "0.25", "0.25", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.readOut) + " '" + c.typed + "'");
        CReadOut* r = readOut(c.readOut);
        TEventRecorder* heard = recordEvents(r, "text-changed");
        restart();
        r->textWrapper->updateParagraphText(0, CString(c.typed));
        ASSERT_EQ(takeMessage(r->notifyTextChanged()), "");
        loop.pump();
        EXPECT_EQ(title(r), c.after);
        EXPECT_EQ(shown(r), c.after);
        EXPECT_EQ(stepsGained(), c.steps);
        const std::vector<std::string> sent = connector->takeSent();
        const bool changed = std::find(sent.begin(), sent.end(), "change-param") != sent.end();
        EXPECT_EQ(changed, c.steps > 0);
        if (c.readOut == std::string("knob")) {
            EXPECT_EQ(provider.edits, c.edits);
        }
        EXPECT_EQ(heard->take(), std::vector<std::string>{"text-changed"});
        heard->unlistenObject(r->fullName(), CString("text-changed"));
    }
}

TEST_F(ReadOutTest, TheKnobsEditBoxHandsTheTypedTextOnAsTyped) {
    CReadOut* knobReadOut = readOut("knob");
    // Opens the box over the read-out, types into its read-out and leaves it.
    auto typeIntoBox = [&](const char* typed) {
        ASSERT_EQ(takeMessage(knobReadOut->openEditBox(0, false)), "");
        layOutReadOuts();
        CString boxPath = knobReadOut->editBoxName;
        boxPath.append(".readout");
        auto* boxReadOut = dynamic_cast<CReadOut*>(ui->findObject(boxPath));
        ASSERT_NE(boxReadOut, nullptr);
        EXPECT_EQ(boxReadOut->uiParam, nullptr);
        EXPECT_EQ(shown(boxReadOut), title(knobReadOut));
        boxReadOut->textWrapper->updateParagraphText(0, CString(typed));
        ASSERT_EQ(takeMessage(boxReadOut->onBlur()), "");
        loop.pump();
    };
    typeIntoBox(" 007 ");
    EXPECT_EQ(plainValue(knobReadOut), 7.0);
    EXPECT_EQ(title(knobReadOut), "7.00");
    EXPECT_EQ(stepsGained(), 1u);
    EXPECT_EQ(provider.edits, (std::vector<std::string>{kBeginBands + "0:0", kEndBands + "0:0"}));

    // Bound to a text parameter, the converter gets "007", not the number 7.
    ASSERT_EQ(
        takeMessage(knobReadOut->uiParam->setAttribute(CString("bridge"), CString("ui.name-bridge"), true)),
        "");
    restart();
    typeIntoBox("007");
    EXPECT_EQ(title(knobReadOut), "007");
    EXPECT_EQ(stepsGained(), 1u);
}

TEST_F(ReadOutTest, PointerGesturesReachTheParameterOnlyThroughAController) {
    // Without a controller wheel and drag reach only the text view.
    CReadOut* knobReadOut = readOut("knob");
    ASSERT_EQ(runOn(knobReadOut, "mouse-wheel", {0, 0, {}, 0, 1.0}), "");
    ASSERT_EQ(runOn(knobReadOut, "mouse-press", {5, 5, {}}), "");
    hid->currentPos.y -= 50;
    ASSERT_EQ(runOn(knobReadOut, "mouse-move", {5, 5, {"is-button-l"}, 'L'}), "");
    ASSERT_EQ(runOn(knobReadOut, "mouse-release", {5, 5, {}}), "");
    EXPECT_EQ(plainValue(knobReadOut), 10.0);
    EXPECT_EQ(connector->takeSent(), std::vector<std::string>{});
    EXPECT_EQ(stepsGained(), 0u);
    EXPECT_TRUE(provider.edits.empty());

    // With one a press-move-release is one step and one host gesture; a wheel notch in between is
    // ignored.
    CReadOut* dragged = readOut("dragged");
    restart();
    ASSERT_EQ(runOn(dragged, "mouse-press", {5, 5, {}}), "");
    EXPECT_TRUE(dragged->controller->isDragging);
    for (int i = 0; i < 2; ++i) {
        hid->currentPos.y -= 25;
        hid->cursorPos = hid->currentPos;
        ASSERT_EQ(runOn(dragged, "mouse-move", {5, 5, {"is-button-l"}, 'L'}), "");
    }
    const double dragged50 = plainValue(dragged);
    EXPECT_GT(dragged50, 11.0) << "dragging upwards raises the value";
    ASSERT_EQ(runOn(dragged, "mouse-wheel", {0, 0, {}, 0, 1.0}), "");
    EXPECT_EQ(plainValue(dragged), dragged50);
    ASSERT_EQ(runOn(dragged, "mouse-release", {5, 5, {}}), "");
    EXPECT_FALSE(dragged->controller->isDragging);
    EXPECT_EQ(stepsGained(), 1u);
    EXPECT_EQ(provider.edits, (std::vector<std::string>{kBeginBands + "0:1", kEndBands + "0:1"}));
    EXPECT_EQ(title(dragged), utf8(bridge("bands-bridge")->formatValue(dragged50, 0, 0)));

    // A wheel notch on its own is a step of its own; Shift makes it finer.
    restart();
    ASSERT_EQ(runOn(dragged, "mouse-wheel", {0, 0, {}, 0, 1.0}), "");
    const double coarse = plainValue(dragged) - dragged50;
    EXPECT_GT(coarse, 0.0);
    ASSERT_EQ(runOn(dragged, "mouse-wheel", {0, 0, {"is-shift"}, 0, 1.0}), "");
    const double fine = plainValue(dragged) - dragged50 - coarse;
    EXPECT_GT(fine, 0.0);
    EXPECT_LT(fine, coarse);
}

// ---- The generated skin -----------------------------------------------------------------------------

namespace readouttest {

intptr_t quietReadOutWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t) {
    return 0;
}

class ReadOutSkinTest : public ReadOutTest {
protected:
    // A knob's read-out in the skin's small font, idle, hovered and while edited (all selected),
    // each in a cell of its own over the skin's panel colour, captured as one PNG.
    void snapshot(double scale, const char* name, const char* file) {
        drawtest::ScaleGuard guard(scale);
        ASSERT_EQ(takeEntries(shared->loadDescription(CString("Test/UI/Skin.xml"), true)),
                  std::vector<std::string>{});
        ASSERT_EQ(takeMessage(readouts->setAttribute(CString("palette"), CString("Default"), true)), "");
        CObject* made = nullptr;
        ASSERT_EQ(create(readouts, "ui:readout", name,
                         {{"bridge", "ui.bands-bridge"},
                          {"element", "0"},
                          {"placement", "overlay"},
                          {"outer-border", "L10T5"},
                          {"width", "60"},
                          {"height", "14"},
                          {"font-name", "shared::font.small"},
                          {"text-color", "Text"},
                          {"text-alignment", "center"},
                          {"text-alignment-v", "center"},
                          {"is-read-only", "false"},
                          {"is-focusable", "true"},
                          {"is-select-all-on-focus", "true"},
                          {"is-paragraph-hoverable", "true"},
                          {"paragraph-hover-color", "/HoveredParagraph"},
                          {"paragraph-select-color", "/Selection"},
                          {"paragraph-select-text-color", "/SelectionText"},
                          {"default-value", "?"}},
                         &made),
                  "");
        auto* r = dynamic_cast<CReadOut*>(made);
        ASSERT_NE(r, nullptr);
        layOutReadOuts();
        CUIParamValue value;
        value[0] = -12.5;
        r->uiParam->setValue(0, value, -1);
        loop.pump();
        ASSERT_EQ(title(r), "-12.50");

        const int32_t cellWidth = int32_t(std::lround(80 * scale));
        const int32_t cellHeight = int32_t(std::lround(24 * scale));
        const CRect& total = r->viewArea->totalRect();
        ASSERT_EQ(
            system.registerClass("Read-out Snapshot", &quietReadOutWindowProc, 0, WindowCursor::Inherit), 0);
        NativeWindowParams params;
        params.className = "Read-out Snapshot";
        params.bounds = {0, 0, 3 * cellWidth, cellHeight};
        WindowHandle window = 0;
        ASSERT_EQ(system.createWindow(window, params), 0);
        CPaintTarget target;
        ASSERT_TRUE(system.beginPaint(window, target));
        target.clip = WindowRect{0, 0, 3 * cellWidth, cellHeight};
        std::vector<std::vector<uint8_t>> cells;
        for (int32_t column = 0; column < 3; ++column) {
            if (column == 1) {
                ASSERT_EQ(runOn(r, "mouse-enter", {}), "");
                ASSERT_EQ(runOn(r, "mouse-move", {total.x + total.width / 2, total.y + total.height / 2, {}}),
                          "");
            }
            if (column == 2) {
                ASSERT_EQ(runOn(r, "mouse-exit", {}), "");
                CAttrMap focus;
                ASSERT_EQ(takeMessage(r->onFocus(&focus)), "");
                r->refreshHighlightCells();
            }
            ASSERT_EQ(takeMessage(bitmap.resize(cellWidth, cellHeight)), "");
            // The skin's panel (#25272b) behind the field.
            for (int32_t y = 0; y < cellHeight; ++y)
                for (int32_t x = 0; x < cellWidth; ++x) {
                    uint8_t* p = bitmap.pixelAt(x, y);
                    p[0] = 0x2b, p[1] = 0x27, p[2] = 0x25, p[3] = 0xFF;
                }
            r->render(&bitmap, 0, 0, CIntRect{0, 0, cellWidth, cellHeight});
            cells.emplace_back(bitmap.pixels(), bitmap.pixels() + int64_t(bitmap.stride()) * cellHeight);
            bitmap.blitTo(target, column * cellWidth, 0);
        }
        system.endPaint(window, target);
        // Relations only: text is drawn, and hovering and editing each change the look.
        EXPECT_NE(cells[0], cells[1]);
        EXPECT_NE(cells[1], cells[2]);
        const std::filesystem::path folder = drawtest::snapshotFolder();
        EXPECT_TRUE(system.capturePng(window, (folder / file).string()));
        system.destroyWindow(window);
        EXPECT_EQ(CWindowRegistry::unregisterClass("Read-out Snapshot"), 0);
    }

    CLinearBitmapDC bitmap;
};

} // namespace readouttest

TEST_F(ReadOutSkinTest, AKnobsReadOutInTheSkinIdleHoveredAndEditedForLookingAt) {
    snapshot(0.8, "skin-small", "readout-0.8.png");
    snapshot(1.0, "skin-plain", "readout-1.0.png");
    snapshot(1.25, "skin-large", "readout-1.25.png");
}
