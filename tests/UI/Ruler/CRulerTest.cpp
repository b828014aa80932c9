// The ruler: the stepping syntax, the hint built from the channel list, the label size at the
// interface scale, a ruled view created later, the hairline positions, and the update pass (marks
// in window pixels dropped outside the ruled view's clip, labels snapped onto ticks, hidden and
// reused label views, titles set only when changed, a new label's "?", the label placement of each
// side and "hairlines-update" at the end of each pass).
#include "UI/CRuler.h"
#include "Core/Application.h"
#include "Other/CParamInterfaceClassTags.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"

#include "UI/DrawViewTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace tml::rulertest {

using namespace drawviewtest;

// Checks what a ruler computes, without looking at drawn pixels. build loads a description into a
// tree, keeps pointers to the window, the ruled view and two rulers, and lays the window out. A
// test then changes an attribute, a list or a range and calls layOut again, since the update pass
// that refreshes marks and labels runs there. Results are read straight from the ruler's scale,
// markMap and labelViews. Another build points the fields at new objects, so pointers and rows
// taken before it belong to the earlier tree.
class RulerTest : public DrawViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), CParamInterfaceClassTags::rows()};
    }
    void TearDown() override {
        // build and some tests change the scale; it goes back to 1.0 so that no later user of it
        // starts from a leftover value.
        uiScale = 1.0;
        DrawViewTest::TearDown();
    }
    // The fixture at the interface scale: the window 400 x 400, the port at (50, 200) of 100 x
    // portHeight and the ruled view 100 x 100 in it, scrolled up by scroll pixels.
    void build(double scale = 1.0, double portHeight = 100.0, double scroll = 0.0) {
        // The scale must be in place before the description is loaded: a ruler multiplies
        // label-size by it when the attribute is set and takes its label spacing at init.
        uiScale = scale;
        ui = makeTree();
        const std::vector<std::string> errors =
            takeEntries(ui->loadDescription(CString("Test/UI/Ruler.xml"), false));
        ASSERT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        window = find(ui, "window");
        ruled = find(ui, "window.port.ruled");
        left = find<CRuler>(ui, "window.left");
        top = find<CRuler>(ui, "window.top");
        ASSERT_TRUE(window && ruled && left && top);
        place(window, 0, 0, 400, 400);
        place(find(ui, "window.port"), 50, 200, 100, portHeight);
        // Scrolling moves the ruled view up inside the port. With scroll 50 it starts at 200 - 50
        // = 150 in the window, and its last row is 150 + 99 = 249.
        place(ruled, 0, -scroll, 100, 100);
        layOut(window);
    }
    // Collects the rows kind by kind, so they need not be in ascending order; callers look for the
    // smallest and largest instead of taking the first and last.
    static std::vector<int32_t> markRows(const CRuler* ruler) {
        std::vector<int32_t> rows;
        for (auto* entry = ruler->markMap.begin().node(); entry; entry = entry->next())
            for (int i = 0; i < entry->value().count(); ++i) rows.push_back(entry->value()[i].y);
        return rows;
    }
    static std::string title(CView* view) { return utf8(view->getAttrString(CString("title"))); }

    CObject* ui = nullptr;
    CView* window = nullptr;
    CView* ruled = nullptr;
    CRuler* left = nullptr;
    CRuler* top = nullptr;
};

// An entry is minor/major. Setting the attribute replaces the earlier steps even when it fails:
// "1/3,3/6" follows a case that left {0, 6} and still expects an empty list. That text is one
// entry with too many parts, because a comma does not separate entries. In "x/6" the part that is
// no number counts as 0, and doubled blanks or slashes are passed over.
TEST_F(RulerTest, SteppingEntriesAreSeparatedByBlanksAndAMalformedEntryKeepsThoseBefore) {
    build();
    struct Case {
        const char* text;
        std::vector<std::pair<double, double>> steps;
        std::string error;
    };
    const Case cases[] = {
        {"1/3  3/6", {{1, 3}, {3, 6}}, ""},
        {" 2//4 ", {{2, 4}}, ""},
        {"x/6", {{0, 6}}, ""},
        {"1/3,3/6", {}, "Invalid ruler-stepping format."},
        {"1/3 3/6 9", {{1, 3}, {3, 6}}, "Invalid ruler-stepping format."},
        {"1/3 3/6/12", {{1, 3}}, "Invalid ruler-stepping format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The layout clears the change flag, so a flag found at the end of the round comes from
        // this case's attribute alone.
        layOut(window);
        EXPECT_FALSE(left->viewArea->isChanged());
        EXPECT_EQ(takeMessage(left->setAttribute(CString("ruler-stepping"), CString(c.text), true)), c.error);
        std::vector<std::pair<double, double>> steps;
        for (int i = 0; i < left->scale.stepping.count(); ++i)
            steps.push_back({left->scale.stepping[i]->minor, left->scale.stepping[i]->major});
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(left->viewArea->isChanged(), c.error.empty()) << "an update only without an error";
    }
}

TEST_F(RulerTest, TheHintNamesTheChannelsOrNAAndFollowsTheList) {
    build();
    auto* hint = find<CRuler>(window, "hint");
    EXPECT_EQ(utf8(hint->getAttrString(CString("hint"))), "Channels in the selected channel group: L, R");
    EXPECT_EQ(utf8(find(window, "empty-hint")->getAttrString(CString("hint"))), "N/A: N/A");
    COwnedArray<CString> texts;
    for (const char* text : {"L", "R", "C", "LFE"}) texts.add(new CString(text));
    // No layout follows: the hint has to show the new list as soon as the values are set.
    ASSERT_EQ(find<CValueList>(ui, "channels")->setValues(texts), nullptr);
    EXPECT_EQ(utf8(hint->getAttrString(CString("hint"))),
              "Channels in the selected channel group: L, R, C, LFE");
}

// At scale 1.0 the size 12.5 becomes 13, where rounding half to even would give 12. At 1.25 it is
// 15.625 and becomes 16. The scale alone changes nothing; the size is worked out again only
// because the attribute is set a second time.
TEST_F(RulerTest, TheLabelSizeIsScaledAndRoundedHalfAwayFromZero) {
    build(1.0);
    EXPECT_DOUBLE_EQ(find<CRuler>(window, "hint")->scale.labelSize, 13.0);
    EXPECT_DOUBLE_EQ(find<CRuler>(window, "hint")->scale.labelSpacing, 15.6);
    ASSERT_EQ(takeMessage(left->setAttribute(CString("label-size"), CString("12.5"), true)), "");
    EXPECT_DOUBLE_EQ(left->scale.labelSize, 13.0);
    uiScale = 1.25;
    ASSERT_EQ(takeMessage(left->setAttribute(CString("label-size"), CString("12.5"), true)), "");
    EXPECT_DOUBLE_EQ(left->scale.labelSize, 16.0);
    EXPECT_DOUBLE_EQ(left->scale.labelSpacing, 15.6) << "the spacing is taken at init only";
}

// The ruler "late" names a view that does not exist after build, so its first layout yields
// neither marks nor labels. Nothing here calls requestUpdate: the arrival of the view under the
// awaited name has to bring about the update.
TEST_F(RulerTest, ARulerWhoseRuledViewComesLaterUpdatesOnItsViewReady) {
    build();
    auto* late = find<CRuler>(window, "late");
    EXPECT_TRUE(late->markMap.count() == 0 && late->labelViews.count() == 0);
    auto* later = addView(window, "later", {{"placement", "overlay"}});
    ASSERT_NE(later, nullptr);
    place(later, 200, 0, 100, 100);
    layOut(window);
    EXPECT_GT(late->markMap.count(), 0);
    EXPECT_EQ(late->labelViews.count(), 0) << "it shows no labels";
}

TEST_F(RulerTest, MarksSitAtTheRuledViewInWindowPixelsAndStopAtItsClip) {
    build();
    EXPECT_DOUBLE_EQ(left->scale.start, 0.0);
    // The scale runs over row offsets, not over a length: 100 rows are numbered 0 to 99. That is
    // why the lowest mark sits at 200 + 99 = 299 and not at 300.
    EXPECT_DOUBLE_EQ(left->scale.end, 99.0);
    std::vector<int32_t> rows = markRows(left);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(*std::min_element(rows.begin(), rows.end()), 200) << "the maximum at the ruled view's top";
    EXPECT_EQ(*std::max_element(rows.begin(), rows.end()), 299) << "the minimum at 200 + 99";
    for (auto* entry = left->markMap.begin().node(); entry; entry = entry->next())
        for (int i = 0; i < entry->value().count(); ++i) EXPECT_EQ(entry->value()[i].x, 50);

    // The port clips the ruled view to y 200..250: marks past row 249 are dropped.
    const size_t all = rows.size();
    build(1.0, 50.0);
    rows = markRows(left);
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.size(), all);
    for (int32_t row : rows) EXPECT_LE(row, 249);
    // Scrolled by 50: the visible rows show the lower half.
    build(1.0, 50.0, 50.0);
    rows = markRows(left);
    ASSERT_FALSE(rows.empty());
    for (int32_t row : rows) {
        EXPECT_GE(row, 200);
        EXPECT_LE(row, 249);
    }
    EXPECT_EQ(*std::max_element(rows.begin(), rows.end()), 249) << "-60 dB at 150 + 99";
}

TEST_F(RulerTest, HairlinePositionsAreFractionsOfTheSpan) {
    build();
    // 101 rows make the span 100, so the window rows 200, 250 and 300 give 0, 50 / 100 and 100 /
    // 100. With the usual 100 rows the span would be 99 and the middle mark would not come out at
    // one half.
    place(ruled, 0, 0, 100, 101);
    layOut(window);
    // Hand-placed marks take the place of the layout's. They must come after layOut, whose update
    // would replace them.
    left->markMap.clear();
    for (int32_t y : {200, 250, 300}) left->markMap.findOrInsert(0)->value().add(CIntPoint{50, y});
    CArray<double> positions;
    left->getHairlinePositions(positions);
    ASSERT_EQ(positions.count(), 3);
    EXPECT_DOUBLE_EQ(positions[0], 0.0);
    EXPECT_DOUBLE_EQ(positions[1], 0.5);
    EXPECT_DOUBLE_EQ(positions[2], 1.0);
    // A fixed span measures without the ruled view's origin.
    left->isSpanFixed = true;
    // The row 25 now counts from the start of the span, so the result is 25 / 100. Taking off the
    // ruled view's origin of 200 would make it negative.
    left->markMap.clear();
    left->markMap.findOrInsert(1)->value().add(CIntPoint{50, 25});
    // The array still holds three values from the call before. Getting one back shows that the
    // method empties it first.
    left->getHairlinePositions(positions);
    ASSERT_EQ(positions.count(), 1);
    EXPECT_DOUBLE_EQ(positions[0], 0.25);
    // A horizontal span runs from the right end.
    CArray<double> across;
    top->getHairlinePositions(across);
    ASSERT_GT(across.count(), 0);
    for (int i = 0; i < across.count(); ++i) {
        EXPECT_GE(across[i], 0.0);
        EXPECT_LE(across[i], 1.0);
    }
    // Under one pixel: none.
    left->scale.start = 10.0;
    // Half a pixel is too short a span to divide by. The ruler then gives no positions and clears
    // those of the earlier call.
    left->scale.end = 10.5;
    left->getHairlinePositions(positions);
    EXPECT_EQ(positions.count(), 0);
}

// Label view i shows scale.labels[i], so the two arrays are walked together. A left label is 30
// wide and keeps a shift of 3 from the ruled view's edge at 50: its box starts at 50 - 33 = 17
// from the ruler's own edge and ends at 47.
TEST_F(RulerTest, LabelsSnapOntoTicksAndSitBesideTheRuledView) {
    build();
    ASSERT_GT(left->scale.labels.count(), 2);
    ASSERT_EQ(left->labelViews.count(), left->scale.labels.count());
    const double own = left->viewArea->totalRect().x;
    EXPECT_DOUBLE_EQ(left->viewArea->totalRect().width, 30.0);
    for (int i = 0; i < left->labelViews.count(); ++i) {
        CView* view = left->labelViews[i];
        EXPECT_NE(utf8(view->fullName()).find("left.label"), std::string::npos);
        EXPECT_EQ(view->getAttrInt(CString("element")), i);
        EXPECT_EQ(title(view), utf8(left->scale.labels[i]->text));
        const CRect& box = view->viewArea->totalRect();
        // The box ends label-shift before the ruled view, 13 high, centred on its tick row.
        EXPECT_DOUBLE_EQ(box.x - own, 50.0 - 33.0);
        EXPECT_DOUBLE_EQ(box.width, 30.0);
        EXPECT_DOUBLE_EQ(box.height, 13.0 + 1.0) << "the template's spread adds a row";
        // The box is 14 high, so its middle is y + 7, and 1 is taken off for the row the spread
        // adds. A label on row 200 therefore has its box at about 194. The tolerance of one pixel
        // covers the snap from the label's own position to that of the tick.
        EXPECT_NEAR(box.y + 7.0 - 1.0, std::round(200.0 + left->scale.labels[i]->position), 1.0);
    }

    // A top ruler: labels (14 + 3) x S above the ruled view, centred on the tick.
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        build(scale);
        ASSERT_GT(top->labelViews.count(), 0);
        for (int i = 0; i < top->labelViews.count(); ++i) {
            const CRect& box = top->labelViews[i]->viewArea->totalRect();
            // At scale 1.5 the distance 25.5 rounds to 26, so the box starts at 174. The width
            // 19.5 becomes 20, but the height stays at 31.5, unrounded.
            EXPECT_DOUBLE_EQ(box.y, 200.0 - std::round(17.0 * scale));
            EXPECT_DOUBLE_EQ(box.width, std::round(13.0 * scale));
            EXPECT_DOUBLE_EQ(box.height, 21.0 * scale) << "the spread adds a scaled row";
        }
    }
}

// snapToTick is called without a ruler, so no tree is built. The ticks of all kinds compete on
// distance alone: 29.6 goes to 30 of kind 2, and 14 goes to 15 of kind 1, which is 1 away while 10
// and 20 of kind 0 are 4 and 6 away.
TEST_F(RulerTest, ALabelSnapsOntoTheNearestTickOfAnyKind) {
    CMap<int32_t, CArray<double>> ticks;
    EXPECT_DOUBLE_EQ(CRuler::snapToTick(ticks, 12.3), 12.3) << "no tick: the label's own position";
    ticks.findOrInsert(0)->value().add(10.0);
    ticks.findOrInsert(0)->value().add(20.0);
    ticks.findOrInsert(2)->value().add(30.0);
    ticks.findOrInsert(1)->value().add(15.0);
    EXPECT_DOUBLE_EQ(CRuler::snapToTick(ticks, 10.4), 10.0);
    EXPECT_DOUBLE_EQ(CRuler::snapToTick(ticks, 29.6), 30.0);
    // 12.5 is 2.5 away from both 10 and 15, so only a strictly nearer tick may replace the one
    // already held.
    EXPECT_DOUBLE_EQ(CRuler::snapToTick(ticks, 12.5), 10.0) << "a tie keeps the tick found first";
    EXPECT_DOUBLE_EQ(CRuler::snapToTick(ticks, 14.0), 15.0);
}

TEST_F(RulerTest, SurplusLabelViewsAreHiddenAndReusedAndTitlesAreSetOnlyWhenChanged) {
    build();
    auto* range = find<CMinMax>(ui, "decibels");
    const int32_t many = left->labelViews.count();
    ASSERT_GE(many, 4);
    // A copy of the pointers, taken before any change. Comparing with it later, together with the
    // child count, shows that views are kept and reused in place and not destroyed and made again.
    std::vector<CView*> views(left->labelViews.begin(), left->labelViews.end());
    const int children = left->childCount();
    for (CView* view : views) EXPECT_DOUBLE_EQ(view->viewOpacity, 1.0);

    // A narrower range has fewer labels: the rest are hidden, not destroyed.
    ASSERT_EQ(takeMessage(range->setAttribute(CString("min"), CString("-12"), true)), "");
    layOut(window);
    const int32_t fewer = left->scale.labels.count();
    ASSERT_LT(fewer, many);
    ASSERT_GT(fewer, 0);
    EXPECT_EQ(left->labelViews.count(), many);
    EXPECT_EQ(left->childCount(), children);
    // Labels take the views from the front, so the hidden ones are those with an index of fewer or
    // above.
    for (int32_t i = 0; i < many; ++i)
        EXPECT_DOUBLE_EQ(views[size_t(i)]->viewOpacity, i < fewer ? 1.0 : 0.0) << i;

    // Back to the full range: the same views again.
    ASSERT_EQ(takeMessage(range->setAttribute(CString("min"), CString("-60"), true)), "");
    layOut(window);
    EXPECT_EQ(std::vector<CView*>(left->labelViews.begin(), left->labelViews.end()), views);
    EXPECT_EQ(left->childCount(), children);
    for (CView* view : views) EXPECT_DOUBLE_EQ(view->viewOpacity, 1.0);

    // A pass with unchanged texts sets no title: a title written behind the ruler's back stays.
    ASSERT_EQ(takeMessage(views[0]->setAttribute(CString("title"), CString("mine"), true)), "");
    left->requestUpdate();
    layOut(window);
    // The new text is evidently compared with what the ruler set last and not with the view's
    // present title; otherwise "mine" would have been overwritten.
    EXPECT_EQ(title(views[0]), "mine");
}

// Views belong to positions, not to texts. Going from A B C D E to A C E, view 1 changes from "B"
// to "C" and view 2 from "C" to "E", while views 3 and 4 only lose their opacity. Growing back
// must therefore write new titles into views 1 and 2 and make views 3 and 4 visible again.
TEST_F(RulerTest, ShrinkingFromFiveLabelsToThreeHidesViewsThreeAndFourAndGrowingBackReusesThem) {
    build();
    auto* titled = find<CRuler>(window, "titled");
    auto* list = find<CValueList>(ui, "five");
    ASSERT_EQ(titled->labelViews.count(), 5);
    const std::vector<CView*> views(titled->labelViews.begin(), titled->labelViews.end());
    const int children = titled->childCount();
    // Setting the list's values is enough to make the ruler due for an update; the layout then
    // carries it out, so callers can check the result at once.
    auto setTitles = [&](std::initializer_list<const char*> texts) {
        COwnedArray<CString> values;
        for (const char* text : texts) values.add(new CString(text));
        ASSERT_EQ(list->setValues(values), nullptr);
        layOut(window);
    };
    setTitles({"A", "C", "E"});
    ASSERT_EQ(titled->scale.labels.count(), 3);
    EXPECT_EQ(std::vector<CView*>(titled->labelViews.begin(), titled->labelViews.end()), views);
    EXPECT_EQ(titled->childCount(), children);
    std::vector<double> opacities;
    for (CView* view : views) opacities.push_back(view->viewOpacity);
    EXPECT_EQ(opacities, (std::vector<double>{1, 1, 1, 0, 0}));
    EXPECT_EQ(title(views[1]), "C");
    EXPECT_EQ(title(views[3]), "D") << "a hidden label keeps its title";

    setTitles({"A", "B", "C", "D", "E"});
    EXPECT_EQ(std::vector<CView*>(titled->labelViews.begin(), titled->labelViews.end()), views);
    EXPECT_EQ(titled->childCount(), children);
    for (size_t i = 0; i < views.size(); ++i) {
        EXPECT_DOUBLE_EQ(views[i]->viewOpacity, 1.0) << i;
        EXPECT_EQ(title(views[i]), std::string(1, char('A' + i)));
    }
}

// The ruler starts with five titled views. View 0 had the text "A", so an empty text is a change
// and clears it. For a view just made, an empty text is no change, and its "?" stays through later
// passes until a real text comes, as "F" does for view 5.
TEST_F(RulerTest, ANewLabelViewShowsAQuestionMarkUntilANonEmptyTextArrives) {
    build();
    auto* titled = find<CRuler>(window, "titled");
    auto* list = find<CValueList>(ui, "five");
    auto setTitles = [&](std::initializer_list<const char*> texts) {
        COwnedArray<CString> values;
        for (const char* text : texts) values.add(new CString(text));
        ASSERT_EQ(list->setValues(values), nullptr);
        layOut(window);
    };
    // Views 5 and 6 are new: an empty text leaves their "?", a known view takes it.
    setTitles({"", "B", "C", "D", "E", "", ""});
    ASSERT_EQ(titled->labelViews.count(), 7);
    std::vector<std::string> titles;
    for (CView* view : titled->labelViews) titles.push_back(title(view));
    EXPECT_EQ(titles, (std::vector<std::string>{"", "B", "C", "D", "E", "?", "?"}));
    for (CView* view : titled->labelViews) EXPECT_DOUBLE_EQ(view->viewOpacity, 1.0);

    setTitles({"", "B", "C", "D", "E", "F", ""});
    EXPECT_EQ(title(titled->labelViews[5]), "F");
    EXPECT_EQ(title(titled->labelViews[6]), "?");
}

TEST_F(RulerTest, EveryCompletedPassEndsWithHairlinesUpdate) {
    build();
    auto* listener = add<TViewListener>(ui, "test:listener", "listener", {});
    ASSERT_NE(listener, nullptr);
    // Follows the ruler by its full name and only after build, so passes run while building are
    // not counted and the expected 1 belongs to the request below.
    listener->follow(left->fullName(), {"hairlines-update"});
    left->requestUpdate();
    layOut(window);
    EXPECT_EQ(listener->count("hairlines-update"), 1);
    // A label template that makes no view ends the pass before it.
    ASSERT_EQ(takeMessage(find<CMinMax>(ui, "decibels")->setAttribute(CString("min"), CString("-12"), true)),
              "");
    layOut(window);
    const int32_t views = left->labelViews.count();
    const int passes = listener->count("hairlines-update");
    // From here on no label view can be made. That matters only when more labels are needed than
    // there are views, so the range is widened next to -12 to 60, beyond the 60 dB the present
    // views were made for.
    left->labelTag = CString("test:no-label");
    ASSERT_EQ(takeMessage(find<CMinMax>(ui, "decibels")->setAttribute(CString("max"), CString("60"), true)),
              "");
    // Called directly rather than through layOut, because the error the pass returns is what is
    // checked.
    EXPECT_EQ(takeMessage(left->update()), "Unable to create a label.");
    EXPECT_EQ(left->labelViews.count(), views) << "the array holds only views";
    EXPECT_EQ(listener->count("hairlines-update"), passes) << "an unfinished pass sends nothing";
}

} // namespace tml::rulertest
