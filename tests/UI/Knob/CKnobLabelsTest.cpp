// The knob labels: one text view per value of the scale list, placed on the arc around the view's
// centre at the interface scale, rebuilt on every change of the list, and the template that makes
// no text view.
#include "UI/CKnobLabels.h"
#include "Core/Application.h"
#include "Other/CParamInterfaceClassTags.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"

#include "UI/ViewTestSupport.h"

#include <cmath>

namespace tml::knoblabelstest {

using namespace viewtest;

class KnobLabelsTest : public ViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), CParamInterfaceClassTags::rows()};
    }
    void TearDown() override {
        uiScale = 1.0;
        ViewTest::TearDown();
    }
    // The fixture at the interface scale, laid out with each labels view 100 x 80 at the window's
    // top left corner.
    void build(double scale) {
        uiScale = scale;
        ui = makeTree();
        const std::vector<std::string> errors =
            takeEntries(ui->loadDescription(CString("Test/UI/KnobLabels.xml"), false));
        ASSERT_TRUE(errors.empty()) << errors[0];
        window = find(ui, "window");
        labels = find<CKnobLabels>(ui, "window.knob-labels");
        ASSERT_TRUE(window && labels);
        place(window, 0, 0, 300, 200);
        for (const char* name : {"knob-labels", "single", "bare"}) place(find(window, name), 0, 0, 100, 80);
        layOut(window);
    }
    // A label's centre relative to its labels view's top left corner, window pixels.
    static std::pair<double, double> centre(const CTextView* label) {
        const CRect& r = label->viewArea->totalRect();
        return {r.x + r.width / 2.0, r.y + r.height / 2.0};
    }

    CObject* ui = nullptr;
    CView* window = nullptr;
    CKnobLabels* labels = nullptr;
};

TEST_F(KnobLabelsTest, SevenValuesSpreadFromLowerLeftOverTheTopToLowerRight) {
    build(1.0);
    ASSERT_EQ(labels->labels.count(), 7);
    const double radius = 38.0;
    for (int i = 0; i < 7; ++i) {
        const CTextView* label = labels->labels[i];
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(utf8(label->getAttrString(CString("title"))),
                  utf8(find<CValueList>(labels, "scale")->value(i)));
        const double angle = (0.15 + 0.7 * i / 6.0) * 2.0 * M_PI - M_PI / 2.0;
        const auto [x, y] = centre(label);
        EXPECT_NEAR(x, 50.0 - std::cos(angle) * radius, 0.5) << i;
        EXPECT_NEAR(y, 40.0 - std::sin(angle) * radius, 0.5) << i;
        // Symmetric about the vertical axis.
        const auto [mx, my] = centre(labels->labels[6 - i]);
        EXPECT_NEAR(x + mx, 100.0, 1.0) << i;
        EXPECT_NEAR(y, my, 0.5) << i;
    }
    EXPECT_NEAR(centre(labels->labels[3]).first, 50.0, 0.5);
    EXPECT_NEAR(centre(labels->labels[3]).second, 40.0 - radius, 0.5) << "straight above the centre";
    EXPECT_GT(centre(labels->labels[0]).second, 40.0) << "the first below the centre, on the left";
    EXPECT_LT(centre(labels->labels[0]).first, 50.0);

    auto* single = find<CKnobLabels>(window, "single");
    ASSERT_EQ(single->labels.count(), 1);
    EXPECT_NEAR(centre(single->labels[0]).first, 50.0, 0.5);
    EXPECT_NEAR(centre(single->labels[0]).second, 40.0 - radius, 0.5);
    EXPECT_EQ(find<CKnobLabels>(window, "bare")->labels.count(), 0);
}

TEST_F(KnobLabelsTest, AtScaleTwoTheRingAndTheLabelsGrowButTheirAttributesStay) {
    build(2.0);
    EXPECT_DOUBLE_EQ(labels->labelRadius, 76.0);
    EXPECT_DOUBLE_EQ(labels->labelWidth, 32.0);
    EXPECT_DOUBLE_EQ(labels->labelHeight, 24.0);
    const CTextView* top = labels->labels[3];
    ASSERT_NE(top, nullptr);
    EXPECT_DOUBLE_EQ(top->getAttrReal(CString("width")), 16.0);
    EXPECT_DOUBLE_EQ(top->getAttrReal(CString("height")), 12.0);
    EXPECT_NEAR(top->viewArea->totalRect().width, 32.0, 1e-6);
    EXPECT_NEAR(top->viewArea->totalRect().height, 24.0, 1e-6);
    EXPECT_NEAR(centre(top).second, 40.0 - 76.0, 0.5);
}

TEST_F(KnobLabelsTest, EveryValuesChangedReplacesAllLabels) {
    build(1.0);
    auto* scale = find<CValueList>(labels, "scale");
    ASSERT_NE(scale, nullptr);
    const CTextView* oldFirst = labels->labels[0];
    const int children = labels->childCount();
    // The same number of texts: still new labels, the old ones gone once the release comes back.
    COwnedArray<CString> texts;
    for (const char* text : {"a", "b", "c", "d", "e", "f", "g"}) texts.add(new CString(text));
    ASSERT_EQ(scale->setValues(texts), nullptr);
    ASSERT_EQ(labels->labels.count(), 7);
    EXPECT_NE(labels->labels[0], oldFirst);
    EXPECT_EQ(utf8(labels->labels[6]->getAttrString(CString("title"))), "g");
    EXPECT_EQ(labels->childCount(), children + 7);
    loop->pump();
    EXPECT_EQ(labels->childCount(), children);
    layOut(window);
    EXPECT_NEAR(centre(labels->labels[3]).second, 2.0, 0.5);

    // A template that makes no text view.
    ASSERT_EQ(labels->setAttribute(CString("knob-labels-label-tag"), CString("test:no-label"), false),
              nullptr);
    EXPECT_EQ(takeMessage(labels->onScaleValuesChange()), "Unable to create scale labels.");
    ASSERT_EQ(labels->setAttribute(CString("knob-labels-label-tag"), CString("test:none"), false), nullptr);
    EXPECT_EQ(takeMessage(labels->onScaleValuesChange()), "Run-time template 'test:none' does not exist.");
}

} // namespace tml::knoblabelstest
