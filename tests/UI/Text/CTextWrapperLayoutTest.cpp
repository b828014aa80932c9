// The text model's layout: stored texts, markup runs, wrapping, alignment, separators, stacking,
// vertical centring, hit testing, paragraph states, fonts and the pending work of the setters.
#include "Other/DrawingTestSupport.h"
#include "UI/Text/TextModelTestSupport.h"

#include <cmath>

namespace tml::textlayouttest {

using namespace textmodeltest;

class TextLayoutTest : public TextModelTestBase {};

TEST_F(TextLayoutTest, StoredTextsDropTheUnavailableMarkerAndKeepTheLongestLength) {
    const struct {
        const char* given;
        int32_t maxLength;
        const char* stored;
        bool disabled;
    } cases[] = {
        {"[N/A]Item", 0, "Item", true},
        {"[N/A]", 0, "", true},
        {"[n/a]Item", 0, "[n/a]Item", false},
        {"[N/A", 0, "[N/A", false},
        // The cut does not split a character outside the basic plane (two code units).
        {"ab\xF0\x9F\x98\x80", 3, "ab", false},
        {"ab\xF0\x9F\x98\x80", 4, "ab\xF0\x9F\x98\x80", false},
        {"abcdef", 4, "abcd", false},
        {"[N/A]abcdef", 4, "abcd", true}, // the marker does not count (the text stays for below)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        model->setMaxParagraphLength(c.maxLength);
        CString given;
        given.assignUTF8(c.given);
        model->clearParagraphs();
        model->addParagraph(given);
        EXPECT_EQ(narrow(model->getParagraph(0)->text), c.stored);
        EXPECT_EQ(model->getParagraph(0)->isDisabled, c.disabled);
    }
    // Out of range: the empty paragraph, and no update.
    EXPECT_EQ(model->getParagraph(5)->lines.count(), 0);
    EXPECT_FALSE(model->updateParagraphText(5, CString("x")));
    EXPECT_FALSE(model->updateParagraphText(0, CString("abcd")));
    EXPECT_TRUE(model->updateParagraphText(0, CString("abc")));
}

TEST_F(TextLayoutTest, AModelWithoutParagraphsKeepsOneUnlessAllowedNone) {
    model->setLineHeightModifier(2.0);
    model->clearParagraphs();
    model->setAllowNoParagraphs(false);
    ASSERT_EQ(model->getParagraph(0)->lines.count(), 1);
    EXPECT_EQ(model->paragraphCount(), 1);
    EXPECT_EQ(model->getParagraph(0)->lines[0]->height, kLineHeight + 2.0);

    model->clearParagraphs();
    model->setAllowNoParagraphs(true);
    double widest = -1.0;
    double height = -1.0;
    model->getTextSize(widest, height);
    EXPECT_EQ(model->paragraphCount(), 0);
    EXPECT_EQ(model->lineAt(0.0, true), nullptr);
    EXPECT_EQ(height, kLineHeight);
    EXPECT_EQ(widest, 0.0);
}

TEST_F(TextLayoutTest, MarkupGivesRunsAndLines) {
    const struct {
        const char* text;
        const char* lines;
    } cases[] = {
        {"a [B]b[/B] c", "0: 0r 1r 5b 10r 11r"},
        // Unknown or unterminated markup and images that cannot be found show as they are.
        {"[X]", "0: 0r 1r 2r"},
        {"[IMG=nothing#x]", "0: 0r 1r 2r 3r 4r 5r 6r 7r 8r 9r 10r 11r 12r 13r 14r"},
        {"[B", "0: 0r 1r"},
        {"a[", "0: 0r 1r"},
        {"[]x", "0: 0r 1r 2r"},
        {"[b]x", "0: 0r 1r 2r 3r"},
        // Line breaks.
        {"one[BR]two", "0: 0r 1r 2r / 7: 7r 8r 9r"},
        {"one\ntwo", "0: 0r 1r 2r / 4: 4r 5r 6r"},
        {"one\n", "0: 0r 1r 2r / 4:"},
        // Styles are plain switches; superscript wins over bold; colour 2 over colour 1.
        {"[B][B][/B]x", "0: 10r"},
        {"[B][SUP]x[/SUP]y", "0: 8s 15b"},
        {"[C1]a[C2]b[/C2]c[/C1]d", "0: 4r1 9r2 15r1 21r"},
        {"[B][I]x", "0: 6r"}, // bold-italic falls back to regular
        // Control characters and codes outside the font give nothing.
        {"a\x01"
         "b",
         "0: 0r 2r"},
        // Images: an unknown name is the set's first image.
        {"x[IMG=is.button#DynListArrow]y", "0: 0r 1i 29r"},
        {"[IMG=is.button#Nope]", "0: 0i"},
        {"[C1][IMG=is.button#DynListArrow:Accent]", "0: 4i1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        setTexts({c.text});
        EXPECT_EQ(lines(0), c.lines);
    }

    // An image's colour name is the paragraph's; a run without one is drawn in its colour.
    setTexts({"[IMG=is.button#DynListArrow:Accent][IMG=is.button#DynListArrow]"});
    const CTextParagraph* paragraph = model->getParagraph(0);
    ASSERT_EQ(paragraph->imageColorNames.count(), 1);
    EXPECT_EQ(*paragraph->imageColorNames[0], "Accent");
    const CTextLine* line = paragraph->lines[0];
    ASSERT_EQ(line->runs.count(), 2);
    EXPECT_EQ(line->runs[0].colorNameIndex, 0);
    EXPECT_EQ(line->runs[1].colorNameIndex, -1);
    EXPECT_EQ(line->runs[0].advance, kArrowWidth);
    EXPECT_FALSE(line->runs[0].isGlyph);
    EXPECT_EQ(line->runs[0].y, kAscent - (kCapHeight + kArrowHeight) / 2.0);
    EXPECT_EQ(line->width, 2 * kArrowWidth + 1.0);
}

TEST_F(TextLayoutTest, GlyphsSitOnTheBaselineAscentBelowTheLineTop) {
    // A descender, a superscript and an image higher than a text line.
    setTexts({"Ag", "[SUP]x", "a[IMG=is.button#Tall]g"});
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CTextParagraph* paragraph = model->getParagraph(i);
        ASSERT_EQ(paragraph->lines.count(), 1);
        const CTextLine* line = paragraph->lines[0];
        // The baseline of the line's ordinary glyphs.
        const double baseline = line->y + line->contentShift + kAscent;
        for (const CTextRun& run : line->runs) {
            const CImageLayer* layer = run.image->layers()[0];
            const double top = line->y + line->contentShift + run.y;
            if (styleOf[run.image] == 's') {
                EXPECT_EQ(top, baseline - kCapHeight / 2.0);
            } else if (run.isGlyph) {
                EXPECT_EQ(top, baseline);
            }
            // Every pixel lies inside the line.
            const double dataTop = top + (run.isGlyph ? layer->dataY() : 0);
            EXPECT_GE(dataTop, line->y);
            EXPECT_LE(dataTop + layer->dataHeight(), line->y + line->height);
        }
    }
    EXPECT_EQ(model->getParagraph(0)->height, kLineHeight);
    // The tall image makes the line its height; its top meets the line's top.
    const CTextLine* tall = model->getParagraph(2)->lines[0];
    EXPECT_EQ(tall->height, kTallHeight);
    EXPECT_EQ(tall->y + tall->contentShift + tall->runs[1].y, tall->y);
}

TEST_F(TextLayoutTest, WrappingBreaksAfterTheLastSpaceAndNeverSplitsAWord) {
    model->setTextWrapped(true);
    const struct {
        const char* text;
        double width;
        const char* lines;
        double firstWidth;
    } cases[] = {
        // "aaaa b" is 42 wide, "aaaa bb" 49: the break drops the space, the width is the one
        // before it.
        {"aaaa bbbb", 45, "0: 0r 1r 2r 3r / 5: 5r 6r 7r 8r", 4 * 7 + 1},
        // The overflowing character is the space itself.
        {"aaaa bbbb", 30, "0: 0r 1r 2r 3r / 5: 5r 6r 7r 8r", 4 * 7 + 1},
        // A word wider than the box overflows whole.
        {"aaaaaaaaaa b", 45, "0: 0r 1r 2r 3r 4r 5r 6r 7r 8r 9r / 11: 11r", 10 * 7 + 1},
        // A space at the start of a line is no break.
        {" aaaaaaaaaa", 45, "0: 0r 1r 2r 3r 4r 5r 6r 7r 8r 9r 10r", 11 * 7 + 1},
        // The markup after the break is read again with the styles the break space saw.
        {"aaaa b[B]bbb", 45, "0: 0r 1r 2r 3r / 5: 5r 9b 10b 11b", 4 * 7 + 1},
        {"[B]aaaa [/B]bbb b", 50, "0: 3b 4b 5b 6b / 8: 12r 13r 14r 15r 16r", 4 * 8 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        model->setWrapWidth(c.width);
        setTexts({c.text});
        EXPECT_EQ(lines(0), c.lines);
        EXPECT_EQ(model->getParagraph(0)->lines[0]->width, c.firstWidth);
    }
    model->setWrapWidth(45);
    setTexts({"aaaaaaaaaa b"});
    double widest = 0.0;
    double height = 0.0;
    model->getTextSize(widest, height);
    EXPECT_EQ(widest, 10 * 7 + 1);
    EXPECT_EQ(height, 2 * kLineHeight);

    // No room at all: no lines, whatever the text.
    model->setWrapWidth(10.9);
    model->setBorders(5.0, 0.0, 5.0, 0.0);
    model->requestRewrap();
    setTexts({"a", ""});
    EXPECT_EQ(model->getParagraph(0)->lines.count(), 0);
    EXPECT_EQ(model->getParagraph(1)->lines.count(), 0);
    model->getTextSize(widest, height);
    EXPECT_EQ(height, kLineHeight);
    model->setWrapWidth(11.0);
    EXPECT_EQ(model->getParagraph(0)->lines.count(), 1);
}

TEST_F(TextLayoutTest, AlignmentPlacesLinesBetweenTheBorders) {
    model->setWrapWidth(100.0);
    model->setBorders(5.0, 0.0, 7.0, 0.0);
    model->requestRewrap();
    const double width = 2 * 7 + 1; // "ab"
    const struct {
        int32_t alignment;
        double x;
    } cases[] = {
        {CTextWrapper::kAlignLeft, 5.0},
        {CTextWrapper::kAlignRight, 100.0 - 2.0 - 7.0 - width},
        {CTextWrapper::kAlignCentre, (100.0 - width) / 2.0},
        {CTextWrapper::kAlignJustify, 5.0},
        {99, (100.0 - width) / 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        model->setTextAlignment(c.alignment);
        setTexts({"ab", ""});
        EXPECT_EQ(model->getParagraph(0)->lines[0]->x, c.x);
        // An empty paragraph is aligned as a line of width 0.
        const double emptyX =
            c.alignment == CTextWrapper::kAlignLeft || c.alignment == CTextWrapper::kAlignJustify ? 5.0
            : c.alignment == CTextWrapper::kAlignRight ? 100.0 - 2.0 - 7.0
                                                       : 50.0;
        EXPECT_EQ(model->getParagraph(1)->lines[0]->x, emptyX);
    }

    // Justify stretches the spaces of lines ended by wrapping only.
    model->setTextAlignment(CTextWrapper::kAlignJustify);
    model->setTextWrapped(true);
    setTexts({"aa bb cc dd ee ff", "aa bb[BR]cc"});
    const CTextParagraph* wrapped = model->getParagraph(0);
    ASSERT_EQ(wrapped->lines.count(), 2);
    // "aa bb cc dd" (11 units, 3 spaces) in 100 - 5 - 7 = 88.
    EXPECT_EQ(wrapped->lines[0]->width, 11 * 7 + 1);
    EXPECT_EQ(wrapped->lines[0]->spaceExtra, (88.0 - (11 * 7 + 1)) / 3.0);
    EXPECT_EQ(wrapped->lines[1]->spaceExtra, 0.0);
    for (const CTextLine* line : model->getParagraph(1)->lines) EXPECT_EQ(line->spaceExtra, 0.0);
}

TEST_F(TextLayoutTest, ASeparatorIsAsHighAsTheRuleAndIsNoHitWithoutTheFlag) {
    model->setTextAlignment(CTextWrapper::kAlignRight);
    setTexts({"Item", CTextParagraph::kSeparatorText, "Other"});
    const CTextParagraph* separator = model->getParagraph(1);
    ASSERT_EQ(separator->lines.count(), 1);
    const CTextLine* rule = separator->lines[0];
    EXPECT_EQ(rule->height, kRuleHeight);
    EXPECT_EQ(rule->x, 0.0);
    ASSERT_EQ(rule->runs.count(), 1);
    EXPECT_EQ(rule->runs[0].advance, 0.0);
    EXPECT_EQ(rule->y, kLineHeight);
    EXPECT_EQ(model->getParagraph(2)->lines[0]->y, kLineHeight + kRuleHeight);
    EXPECT_EQ(model->lineAt(rule->y + 1.0, false), nullptr);
    EXPECT_EQ(model->lineAt(rule->y + 1.0, true), rule);
    // A rule inside other text keeps its line at x 0 and a text line's height.
    setTexts({"ab[IMG=is.button#HR]"});
    EXPECT_EQ(model->getParagraph(0)->lines[0]->x, 0.0);
    EXPECT_EQ(model->getParagraph(0)->lines[0]->height, kLineHeight);
    // A text of only the separator is not found either.
    setTexts({CTextParagraph::kSeparatorText});
    EXPECT_EQ(model->lineAt(1.0, false), nullptr);
}

TEST_F(TextLayoutTest, StackingSpacesParagraphsAndCentresVertically) {
    model->setParagraphSpacing(10.0);
    setTexts({"a", "b"});
    EXPECT_EQ(model->getParagraph(0)->top, 0.0);
    EXPECT_EQ(model->getParagraph(1)->top, 14.0);
    EXPECT_EQ(model->getParagraph(0)->lines[0]->y, 0.0);
    EXPECT_EQ(model->getParagraph(1)->lines[0]->y, 24.0);
    EXPECT_EQ(model->totalHeight(), 38.0);
    EXPECT_EQ(model->getParagraph(0)->lines[0]->next, model->getParagraph(1)->lines[0]);
    EXPECT_EQ(model->getParagraph(1)->lines[0]->previous, model->getParagraph(0)->lines[0]);
    // The gap between paragraphs is no line.
    EXPECT_EQ(model->lineAt(13.9), model->getParagraph(0)->lines[0]);
    EXPECT_EQ(model->lineAt(14.0), nullptr);
    EXPECT_EQ(model->lineAt(24.0), model->getParagraph(1)->lines[0]);
    EXPECT_EQ(model->lineAt(38.0), nullptr);
    EXPECT_EQ(model->lineAt(-1.0), nullptr);

    // One line centred in 41: shifted by 13.5, its top rounded half away from zero.
    model->setParagraphSpacing(0.0);
    model->setTextAlignmentV(0);
    model->setViewHeight(41.0);
    setTexts({"a"});
    EXPECT_EQ(model->getParagraph(0)->top, 13.5);
    EXPECT_EQ(model->getParagraph(0)->lines[0]->y, 14.0);

    // Three lines centred in 100 are found where they are drawn.
    model->setViewHeight(100.0);
    setTexts({"a", "b[BR]c"});
    std::vector<const CTextLine*> drawn;
    for (int32_t i = 0; i < 2; ++i)
        for (const CTextLine* line : model->getParagraph(i)->lines) drawn.push_back(line);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0]->y, 29.0);
    for (const CTextLine* line : drawn) {
        EXPECT_EQ(model->lineAt(line->y), line) << line->y;
        EXPECT_EQ(model->lineAt(line->y + line->height - 0.5), line) << line->y;
    }
    EXPECT_EQ(model->lineAt(10.0), nullptr);
}

TEST_F(TextLayoutTest, QueuedParagraphsFollowInsertionsAndRemovals) {
    setTexts({"a", "b", "c"});
    model->updateLayout();
    // Changed, then moved by a removal before it: the changed paragraph is still the one wrapped.
    model->setParagraphText(2, CString("cc"));
    model->removeParagraph(0);
    EXPECT_EQ(lines(1), "0: 0r 1r");
    // A new paragraph at the front moves a queued one down.
    model->setParagraphText(1, CString("ccc"));
    model->insertParagraph(0, CString("z"));
    EXPECT_EQ(lines(2), "0: 0r 1r 2r");
    EXPECT_EQ(texts(), "z|b|ccc");
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(model->getParagraph(i)->lines[0]->paragraph, i);
    // A queued paragraph that is removed is not wrapped in another's place.
    model->setParagraphText(2, CString("dddd"));
    model->removeParagraph(2);
    EXPECT_EQ(texts(), "z|b");
    EXPECT_EQ(lines(1), "0: 0r");
}

TEST_F(TextLayoutTest, ActiveParagraphShowsThePrefixAndHasTheOwnerLaidOut) {
    model->setActivePrefix(CString("> "));
    setTexts({"a", "b"});
    model->updateLayout();
    owner.clear();
    model->setActiveParagraph(1);
    EXPECT_EQ(owner.events, std::vector<std::string>{"layout"});
    EXPECT_EQ(lines(1), "0: 0r 1r 2r");
    EXPECT_EQ(lines(0), "0: 0r");
    model->setActiveParagraph(1);
    model->setActiveParagraph(0);
    EXPECT_EQ(owner.count("layout"), 2);
    EXPECT_EQ(lines(1), "0: 0r");
    EXPECT_EQ(lines(0), "0: 0r 1r 2r");
    // The active index stays where paragraphs come and go; the prefix goes with it.
    model->insertParagraph(0, CString("z"));
    EXPECT_EQ(lines(0), "0: 0r 1r 2r");
    EXPECT_EQ(lines(1), "0: 0r");
    model->removeParagraph(0);
    EXPECT_EQ(lines(0), "0: 0r 1r 2r");

    // Password text shows stars, the prefix as it is.
    model->setPassword(true);
    setTexts({"[B]x"});
    EXPECT_EQ(lines(0), "0: 0r 1r 2r 3r 4r 5r");
}

TEST_F(TextLayoutTest, SelectingAParagraphSkipsDisabledOnesAndInvalidatesTheBars) {
    setTexts({"a", "[N/A]b", "c", "[N/A]d"});
    EXPECT_FALSE(model->setSelectedParagraph(2)); // not selectable yet
    model->setParagraphSelectable(true);
    owner.clear();
    EXPECT_TRUE(model->setSelectedParagraph(2));
    // The old bar (none: the empty paragraph) and the new one, each after a refresh of the cells.
    EXPECT_EQ(owner.events, (std::vector<std::string>{"refresh", "rect (-4.00 0.00; 208.00 x 1.00)",
                                                      "refresh", "rect (-4.00 28.00; 208.00 x 15.00)"}));
    EXPECT_FALSE(model->setSelectedParagraph(1));
    EXPECT_EQ(model->selectedParagraph(), 2);
    EXPECT_FALSE(model->setSelectedParagraph(2));
    EXPECT_TRUE(model->setSelectedParagraph(-1));
    EXPECT_TRUE(model->setSelectedParagraph(9)); // out of range: stored as it is
    EXPECT_EQ(model->selectedParagraph(), 9);
    EXPECT_TRUE(model->setSelectedParagraph(0));
    EXPECT_FALSE(model->setSelectedParagraph(3));
    EXPECT_EQ(model->selectedParagraph(), 0);
}

TEST_F(TextLayoutTest, SettersScheduleWorkOnlyForRealChanges) {
    setTexts({"a"});
    model->updateLayout();
    const double nearly = 0x1p-53;
    model->setWrapWidth(200.0 + nearly);
    model->setViewHeight(nearly);
    model->setLineHeightModifier(-nearly);
    model->setParagraphSpacing(nearly);
    model->setTextWrapped(false);
    model->setTextAlignment(CTextWrapper::kAlignLeft);
    model->setTextAlignmentV(1);
    model->setPassword(false);
    EXPECT_FALSE(model->hasPendingLayout());
    EXPECT_EQ(model->wrapWidth(), 200.0);

    const struct {
        const char* name;
        void (*change)(CTextWrapper&);
    } changes[] = {
        {"wrap width", [](CTextWrapper& m) { m.setWrapWidth(200.0 + 0x1p-40); }},
        {"view height", [](CTextWrapper& m) { m.setViewHeight(1.0); }},
        {"modifier", [](CTextWrapper& m) { m.setLineHeightModifier(1.0); }},
        {"spacing", [](CTextWrapper& m) { m.setParagraphSpacing(1.0); }},
        {"wrapped", [](CTextWrapper& m) { m.setTextWrapped(true); }},
        {"alignment", [](CTextWrapper& m) { m.setTextAlignment(CTextWrapper::kAlignRight); }},
        {"vertical", [](CTextWrapper& m) { m.setTextAlignmentV(0); }},
        {"rewrap", [](CTextWrapper& m) { m.requestRewrap(); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        c.change(*model);
        EXPECT_TRUE(model->hasPendingLayout());
        model->updateLayout();
        EXPECT_FALSE(model->hasPendingLayout());
    }
}

TEST_F(TextLayoutTest, FontMetricsComeFromTheLargestStyleAtTheInterfaceScale) {
    CTextWrapper plain(nullptr);
    EXPECT_EQ(plain.ascent(), 0.0);
    std::string message;
    CString text;
    ASSERT_TRUE(CErrorList::takeText(plain.setFontObject(nullptr), text, true));
    message = narrow(text);
    EXPECT_EQ(message.rfind("Font object is empty.\r\n", 0), 0u) << message;
    EXPECT_NE(message.find("CTextWrapper"), std::string::npos) << message;
    EXPECT_EQ(plain.font(CTextWrapper::kRegular), nullptr);

    EXPECT_EQ(model->ascent(), kAscent);
    EXPECT_EQ(model->descent(), kDescent);
    EXPECT_EQ(model->capHeight(), kCapHeight);
    EXPECT_EQ(model->font(CTextWrapper::kItalic), model->font(CTextWrapper::kRegular));
    EXPECT_NE(model->font(CTextWrapper::kBold), model->font(CTextWrapper::kRegular));

    drawtest::ScaleGuard scale(1.25);
    ASSERT_EQ(plain.setFontObject(fonts.get()), nullptr);
    EXPECT_EQ(plain.ascent(), std::round(11 * 1.25)); // 13.75 -> 14
    EXPECT_EQ(plain.descent(), 4.0);                  // 3.75 -> 4
    EXPECT_EQ(plain.capHeight(), 14.0 - 4.0);
    // The same fonts again schedule nothing.
    plain.updateLayout();
    ASSERT_EQ(plain.setFontObject(fonts.get()), nullptr);
    EXPECT_FALSE(plain.hasPendingLayout());
}

} // namespace tml::textlayouttest
