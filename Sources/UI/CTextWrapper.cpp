// The text model's paragraphs, markup, wrapping, stacking, hit testing and paragraph states. The
// editing operations are in CTextWrapperEditing.cpp.
#include "UI/CTextWrapper.h"

#include "Core/Application.h"
#include "Core/Utf.h"
#include "Other/CFont.h"
#include "UI/CTextWrapperOwner.h"
#include "UI/Resources/CFontObject.h"

namespace tml {

namespace {

// The text that marks a paragraph as unavailable.
constexpr const char* kTextUnavailableMarker = "[N/A]";
// Must stay equal to the number of characters in the marker: textUnitsAre compares exactly this
// many units and then expects the name to end, so with 4 or 6 here no text would match.
constexpr int kTextUnavailableLength = 5;

// Whether the units from..from + length - 1 of text are exactly name.
bool textUnitsAre(const CString& text, int from, int length, const char* name) {
    int i = 0;
    for (; i < length; ++i)
        if (name[i] == 0 || text.unitAt(from + i) != unsigned(uint8_t(name[i]))) return false;
    // The name must end where the range ends. "B" does not match the two units "BR", because the
    // loop meets the end of the name first; "C1" does not match "C", because a character of the
    // name is left over.
    return name[i] == 0;
}

// The style switches of the markup.
struct TextStyleFlags {
    bool bold = false;
    bool italic = false;
    bool colour1 = false;
    bool colour2 = false;
    bool superscript = false;
};

// The style tag named by text[from..from + length - 1]: sets or clears its flag and returns true;
// false for any other name.
bool applyTextStyleTag(const CString& text, int from, int length, TextStyleFlags& flags) {
    // The slash counts only when the name is not empty, so "[]" reads nothing past its bracket.
    // "/SUP" is compared as the three units after the slash, and a lone "/" leaves a length of 0,
    // which matches no style name.
    const bool off = length > 0 && text.unitAt(from) == '/';
    const int nameFrom = off ? from + 1 : from;
    const int nameLength = off ? length - 1 : length;
    bool* flag = textUnitsAre(text, nameFrom, nameLength, "B")     ? &flags.bold
                 : textUnitsAre(text, nameFrom, nameLength, "I")   ? &flags.italic
                 : textUnitsAre(text, nameFrom, nameLength, "C1")  ? &flags.colour1
                 : textUnitsAre(text, nameFrom, nameLength, "C2")  ? &flags.colour2
                 : textUnitsAre(text, nameFrom, nameLength, "SUP") ? &flags.superscript
                                                                   : nullptr;
    // No flag has been touched at this point, so wrapParagraph can go on to try the same name as
    // "BR" or "IMG=".
    if (!flag) return false;
    *flag = !off;
    return true;
}

} // namespace

CTextWrapper::CTextWrapper(CTextWrapperOwner* owner) : m_owner(owner) {}

CTextWrapper::~CTextWrapper() = default;

// --- Paragraphs ---------------------------------------------------------------------------------

void CTextWrapper::queueParagraph(int32_t index) {
    // Neither range nor duplicates are checked. An index such as -1 is ignored by wrapParagraph,
    // and an index queued twice is merely wrapped twice.
    m_dirtyParagraphs.add(index);
}

int32_t CTextWrapper::addParagraph(const CString& text) {
    const int32_t index = m_paragraphs.add(new CTextParagraph());
    setParagraphText(index, text);
    return index;
}

void CTextWrapper::insertParagraph(int32_t index, const CString& text) {
    assert(index >= 0 && index <= m_paragraphs.count());
    if (index < 0 || index > m_paragraphs.count()) return;
    // Queued paragraphs keep their identity: those at or after the new one move up with it.
    for (int32_t& queued : m_dirtyParagraphs)
        if (queued >= index) ++queued;
    m_paragraphs.insert(index, new CTextParagraph());
    // This queues index, so it has to follow the loop that shifts the queued indexes. Run earlier,
    // the new paragraph's own entry would move up to index + 1 and the new paragraph would not be
    // wrapped.
    setParagraphText(index, text);
    // The active index stays: the paragraph that moved away from it and the one that moved onto it
    // change their display text.
    if (m_activeParagraph >= index) {
        // With 2 active and an insertion at 1, the old paragraph 2 becomes 3 and loses the prefix,
        // while the old paragraph 1 becomes 2 and gains it. Both 2 and 3 are wrapped again.
        queueParagraph(m_activeParagraph);
        queueParagraph(m_activeParagraph + 1);
    }
    // Later paragraphs keep their wrapped lines, so the paragraph number stored in each line is
    // corrected by hand; lineAt uses it as an index into m_paragraphs.
    for (int32_t i = index + 1; i < m_paragraphs.count(); ++i)
        for (CTextLine* line : m_paragraphs[i]->lines) line->paragraph = i;
    m_needsRestack = true;
}

CString CTextWrapper::plainText(const CString& text) {
    CString marked;
    marked.appendUnit(uint8_t(kPlainTextMarker));
    marked.append(text);
    return marked;
}

void CTextWrapper::setParagraphText(int32_t index, const CString& text) {
    assert(index >= 0 && index < m_paragraphs.count());
    if (index < 0 || index >= m_paragraphs.count()) return;
    CTextParagraph* paragraph = m_paragraphs[index];
    // Both states are worked out afresh from the new text, so nothing carries over from the text
    // stored before.
    paragraph->isDisabled = false;
    paragraph->isPlain = m_isPlainText;
    const int length = text.length();
    if (!m_isPlainText && length >= kTextUnavailableLength &&
        textUnitsAre(text, 0, kTextUnavailableLength, kTextUnavailableMarker)) {
        paragraph->isDisabled = true;
        paragraph->text = text.mid(kTextUnavailableLength, length - kTextUnavailableLength);
    } else {
        paragraph->text = text;
    }
    // The order of the two tests matters. "[N/A]" followed by the marker and "[B]x" gives a
    // disabled plain paragraph "[B]x". With the marker in front of "[N/A]x" the first test fails,
    // so the paragraph stays enabled and shows "[N/A]x".
    if (paragraph->text.length() > 0 && paragraph->text.unitAt(0) == unsigned(kPlainTextMarker)) {
        paragraph->isPlain = true;
        paragraph->text = paragraph->text.mid(1, paragraph->text.length() - 1);
    }
    if (m_maxParagraphLength > 0 && paragraph->text.length() > m_maxParagraphLength) {
        // The cut falls before a character outside the basic plane, not inside it.
        const CString& text = paragraph->text;
        int32_t keep = m_maxParagraphLength;
        // The text is longer than keep here, so both units exist. With a limit of 4 and a
        // surrogate pair at units 3 and 4, the cut moves back to 3 and the whole pair is dropped.
        if (isHighSurrogate(text.unitAt(keep - 1)) && isLowSurrogate(text.unitAt(keep))) --keep;
        paragraph->text.setLength(keep, true);
    }
    queueParagraph(index);
}

bool CTextWrapper::updateParagraphText(int32_t index, const CString& text) {
    if (index < 0 || index >= m_paragraphs.count()) return false;
    if (m_paragraphs[index]->text == text) return false;
    setParagraphText(index, text);
    return true;
}

void CTextWrapper::removeParagraph(int32_t index) {
    assert(index >= 0 && index < m_paragraphs.count());
    if (index < 0 || index >= m_paragraphs.count()) return;
    // Queued paragraphs keep their identity: the removed one leaves the list, later ones move down.
    for (int32_t i = m_dirtyParagraphs.count() - 1; i >= 0; --i) {
        // Walking from the end keeps removeAt from skipping an entry. Removing paragraph 2 from a
        // queue of 1, 2, 5 leaves 1, 4.
        if (m_dirtyParagraphs[i] == index)
            m_dirtyParagraphs.removeAt(i);
        else if (m_dirtyParagraphs[i] > index)
            --m_dirtyParagraphs[i];
    }
    m_paragraphs.removeAt(index);
    if (m_activeParagraph >= index) queueParagraph(m_activeParagraph);
    for (int32_t i = index; i < m_paragraphs.count(); ++i)
        for (CTextLine* line : m_paragraphs[i]->lines) line->paragraph = i;
    // The y map and the links of the neighbouring lines still refer to the removed paragraph's
    // lines until stackLines rebuilds them, even when no paragraph is queued for wrapping.
    m_needsRestack = true;
}

void CTextWrapper::clearParagraphs() {
    m_paragraphs.clear();
    m_dirtyParagraphs.clear();
    m_needsRewrapAll = true;
    // Set explicitly because wrapParagraph, which normally asks for the restack, does not run when
    // the model may stay without paragraphs; the y map would then keep entries for lines that are
    // gone.
    m_needsRestack = true;
}

CTextParagraph* CTextWrapper::getParagraph(int32_t index) {
    updateLayout();
    // The range is tested after the layout because updateLayout may have just added the first
    // paragraph, which makes index 0 valid. The shared empty paragraph spares callers a null test.
    if (index < 0 || index >= m_paragraphs.count()) return &m_emptyParagraph;
    return m_paragraphs[index];
}

// --- Settings -----------------------------------------------------------------------------------

bool CTextWrapper::setDouble(double& field, double value) {
    const double difference = value - field;
    // The difference is tested in both directions. A NaN difference fails both comparisons, so
    // such a value counts as a change and is stored.
    if (difference <= kSameTolerance && -difference <= kSameTolerance) return false;
    field = value;
    return true;
}

CErrorList* CTextWrapper::setFontObject(const CFontObject* fontObject) {
    if (!fontObject)
        return TML_ERROR(CString::empty(),
                         "@tmlstr_CTextWrapper_setFontObject_NoFontObject Font object is empty.");
    // Reset first, because the loop below only ever raises these values; a smaller font could not
    // bring them down otherwise.
    m_ascent = 0.0;
    m_descent = 0.0;
    m_capHeight = 0.0;
    const CFont* regular = fontObject->font(CFontObject::kRegular);
    for (int32_t style = 0; style < kStyleCount; ++style) {
        const CFont* font = fontObject->font(style);
        // Regular has nothing to fall back to, so its slot may stay null. wrapParagraph then makes
        // no glyph runs for that style.
        if (!font && style != kRegular) font = regular;
        if (font != m_fonts[style]) {
            m_fonts[style] = font;
            m_needsRewrapAll = true;
        }
    }
    for (const CFont* font : m_fonts) {
        if (!font) continue;
        // Each product is rounded to a whole pixel on its own. With uiScale 1.5, lineHeight 12,
        // lineGap 3 and descent 4 the results are 18, 5 (from 4.5) and 18 - 6 = 12. The three
        // maxima are taken separately and may come from different fonts.
        const double ascent = roundHalfAway(font->lineHeight * uiScale);
        const double descent = roundHalfAway(font->lineGap * uiScale);
        const double capHeight = ascent - roundHalfAway(font->descent * uiScale);
        if (ascent > m_ascent) m_ascent = ascent;
        if (descent > m_descent) m_descent = descent;
        if (capHeight > m_capHeight) m_capHeight = capHeight;
    }
    return nullptr;
}

void CTextWrapper::setTextWrapped(bool wrapped) {
    if (wrapped == m_isTextWrapped) return;
    m_isTextWrapped = wrapped;
    m_needsRewrapAll = true;
}

void CTextWrapper::setLineHeightModifier(double modifier) {
    if (setDouble(m_lineHeightModifier, modifier)) m_needsRestack = true;
}

void CTextWrapper::setParagraphSpacing(double spacing) {
    // The spacing is read by stackLines alone, so the wrapped lines can be kept.
    if (setDouble(m_paragraphSpacing, spacing)) m_needsRestack = true;
}

void CTextWrapper::setTextAlignment(int32_t alignment) {
    if (alignment == m_textAlignment) return;
    m_textAlignment = alignment;
    // Alignment does not move the line breaks, but the x and the extra space of a line are set by
    // alignLine while the paragraph is wrapped.
    m_needsRewrapAll = true;
}

void CTextWrapper::setTextAlignmentV(int32_t topAligned) {
    if (topAligned == m_isTopAligned) return;
    m_isTopAligned = topAligned;
    // The vertical shift is applied in stackLines; wrapping a paragraph sets m_needsRestack, which
    // leads there.
    m_needsRewrapAll = true;
}

void CTextWrapper::setWrapWidth(double width) {
    if (setDouble(m_wrapWidth, width)) m_needsRewrapAll = true;
}

void CTextWrapper::setViewHeight(double height) {
    if (setDouble(m_viewHeight, height)) m_needsRewrapAll = true;
}

void CTextWrapper::requestRewrap() {
    m_needsRewrapAll = true;
}

void CTextWrapper::setBorders(double left, double top, double right, double bottom) {
    m_leftBorder = left;
    m_topBorder = top;
    m_rightBorder = right;
    m_bottomBorder = bottom;
}

void CTextWrapper::setPassword(bool password) {
    if (password == m_isPassword) return;
    m_isPassword = password;
    m_needsRewrapAll = true;
}

// --- Wrapping -----------------------------------------------------------------------------------

void CTextWrapper::buildDisplayText(int32_t index, CString& display) const {
    const CString& text = m_paragraphs[index]->text;
    if (m_isPassword) {
        display = CString();
        // One asterisk stands for one UTF-16 unit, so character indexes in the masked text agree
        // with those of the stored text. A character outside the basic plane shows as two.
        for (int i = 0; i < text.length(); ++i) display.appendUnit('*');
    } else {
        display = text;
    }
    // The prefix is added after the masking, so it stays readable in a password text and can still
    // hold markup.
    if (index == m_activeParagraph && !m_activePrefix.isEmpty()) {
        CString prefixed(m_activePrefix);
        prefixed.append(display);
        display = static_cast<CString&&>(prefixed);
    }
}

void CTextWrapper::alignLine(CTextLine& line, bool brokenByWrap, int32_t spaces, double available) const {
    switch (m_textAlignment) {
    case kAlignLeft:
        line.x = m_leftBorder;
        break;
    case kAlignRight:
        line.x = m_wrapWidth - 2.0 - m_rightBorder - line.width;
        break;
    case kAlignJustify:
        line.x = m_leftBorder;
        // Only a line that ends at a wrap is stretched, so the last line of a paragraph keeps its
        // natural spacing. The test of spaces also prevents a division by zero for a line of one
        // word.
        if (brokenByWrap && spaces > 0) line.spaceExtra = (available - line.width) / spaces;
        break;
    default:
        line.x = (m_wrapWidth - line.width) * 0.5;
        break;
    }
}

void CTextWrapper::wrapParagraph(int32_t index) {
    if (index < 0 || index >= m_paragraphs.count()) return;
    CTextParagraph* paragraph = m_paragraphs[index];
    paragraph->lines.clear();
    paragraph->imageColorNames.clear();
    // Set before the early returns: the old lines are already gone, so the y map has to be rebuilt
    // even if no new line is made.
    m_needsRestack = true;

    const double available = m_wrapWidth - m_leftBorder - m_rightBorder;
    // With less than one pixel of room the paragraph is left without lines. Code that reads
    // lines[0] must therefore test for an empty list first, as firstLine and paragraphBarTop do.
    if (m_isTextWrapped && available < 1.0) return;
    CString display;
    buildDisplayText(index, display);
    const double textLineHeight = m_ascent + m_descent;
    // An empty text still gets one line without runs, so the paragraph takes up the height of a
    // text line.
    if (display.isEmpty()) {
        CTextLine* line = paragraph->lines.addNew();
        line->height = textLineHeight + m_lineHeightModifier;
        line->paragraph = index;
        alignLine(*line, false, 0, available);
        return;
    }

    const int n = display.length();
    const bool separator = paragraph->isSeparator();
    // Of a plain paragraph only the active prefix in front of its text may hold markup.
    const int markupEnd = paragraph->isPlain ? n - paragraph->text.length() : n;
    m_workRuns.clear();

    // The walk's state on the current line.
    double u = 0.0;                              // pen x
    double o = 0.0;                              // right edge
    // A separator's first line starts with no height and takes it from an image placed on it.
    // endLine sets the normal text height again for any line after that.
    double t = separator ? 0.0 : textLineHeight; // line height
    double m = 0.0;                              // content shift
    int lineStart = 0;
    int32_t spaces = 0;
    bool holdsRule = false;
    TextStyleFlags flags;
    // What the last space saw before it: the walk restarts there when a line breaks at it.
    int lastSpace = -1;
    double savedO = 0.0;
    double savedM = 0.0;
    double savedT = t;
    TextStyleFlags savedFlags;
    bool savedHoldsRule = false;
    int savedColorNames = 0;
    // The first "]" at or after closeFrom is at closeAt (-1: none), so that long runs of "[" do
    // not search the rest of the text each time.
    int closeFrom = n;
    int closeAt = -1;

    // Stores the walked runs as a line and resets the state for the next one. The style flags are
    // left alone, so a style switched on in one line carries on into the next until its closing
    // tag.
    auto endLine = [&](bool brokenByWrap, int nextStart) {
        CTextLine* line = paragraph->lines.addNew();
        line->runs = m_workRuns;
        line->height = t + m_lineHeightModifier;
        line->firstChar = lineStart;
        line->paragraph = index;
        line->contentShift = m;
        line->width = o > u ? o : u;
        // Needs the width set just above. A line that holds a rule is not aligned and keeps the x
        // it was created with.
        if (!holdsRule) alignLine(*line, brokenByWrap, spaces, available);
        m_workRuns.clear();
        holdsRule = false;
        u = o = m = 0.0;
        t = textLineHeight;
        spaces = 0;
        lineStart = nextStart;
    };

    int k = 0;
    // The walk takes one step past the end, where a line feed is assumed, so the last line is
    // closed by the same path as the others. A text "ab" plus a line feed therefore gives two
    // lines, the second empty.
    while (k <= n) {
        const unsigned c = k < n ? display.unitAt(k) : 10u;
        if (k < n && c == ' ') {
            lastSpace = k;
            ++spaces;
            savedO = o;
            savedM = m;
            savedT = t;
            savedFlags = flags;
            savedHoldsRule = holdsRule;
            savedColorNames = paragraph->imageColorNames.count();
        }
        int next = k + 1;
        bool lineFeed = false;
        bool handled = false;
        bool hasRun = false;
        bool isRule = false;
        double imageHeight = 0.0;
        CTextRun run;
        run.charIndex = k;
        run.colour = flags.colour2 ? 2 : flags.colour1 ? 1 : 0;

        if (c == '[' && k < n - 1 && k < markupEnd) {
            // A new search is needed when the walk has gone back before closeFrom after a wrap, or
            // has passed the bracket found. For "[[[[" the first "[" finds nothing, and the
            // following ones reuse that -1 without searching.
            if (closeFrom > k + 1 || (closeAt != -1 && closeAt <= k)) {
                closeFrom = k + 1;
                closeAt = display.find(']', closeFrom);
            }
            const int close = closeAt;
            if (close > k) {
                const int nameFrom = k + 1;
                const int nameLength = close - nameFrom;
                if (applyTextStyleTag(display, nameFrom, nameLength, flags)) {
                    o = u;
                    handled = true;
                } else if (textUnitsAre(display, nameFrom, nameLength, "BR")) {
                    lineFeed = true;
                    handled = true;
                } else if (nameLength >= 4 && textUnitsAre(display, nameFrom, 4, "IMG=")) {
                    COwnedArray<CString> parts;
                    // The colour is split off first, then the name: "IMG=icons/a#Star:Gold" gives
                    // the path "icons/a", the name "Star" and the colour "Gold". Missing parts
                    // become empty texts.
                    display.mid(nameFrom + 4, nameLength - 4).split(parts, ':', true);
                    COwnedArray<CString> pieces;
                    if (parts.count() > 0) parts[0]->split(pieces, '#', true);
                    const CString& path = pieces.count() > 0 ? *pieces[0] : CString::empty();
                    const CString& name = pieces.count() > 1 ? *pieces[1] : CString::empty();
                    const CString& colorName = parts.count() > 1 ? *parts[1] : CString::empty();
                    const CImage* image =
                        m_owner && !path.isEmpty() ? m_owner->findTextImage(path, name) : nullptr;
                    // Without an owner, a path or a matching image the tag stays unhandled, so its
                    // "[" goes on as an ordinary character and the whole tag is shown as text.
                    if (image) {
                        handled = true;
                        hasRun = true;
                        const auto& layers = image->layers();
                        const CImageLayer* layer = layers.count() > 0 ? layers[0] : nullptr;
                        imageHeight = layer ? layer->fullHeight() : 0.0;
                        isRule = path == "is.button" && name == "HR";
                        run.image = image;
                        run.isGlyph = false;
                        // A rule does not move the pen, so it takes no room from the text on its
                        // line; its height still counts below.
                        run.advance = isRule || !layer ? 0.0 : layer->fullWidth();
                        // Puts the middle of the image at half the capital height above the
                        // baseline. With ascent 18, capital height 12 and an image 20 high, y = 18
                        // - 16 = 2, and the image's middle lies at 12, which is 18 - 6.
                        run.y = m_ascent - (m_capHeight + imageHeight) / 2.0;
                        if (!colorName.isEmpty()) {
                            run.colorNameIndex = paragraph->imageColorNames.count();
                            paragraph->imageColorNames.add(colorName);
                        }
                    }
                }
                if (handled) next = close + 1;
            }
        }
        if (!handled) {
            if (c == 10) {
                lineFeed = true;
            } else {
                // Superscript has its own font and wins over bold and italic, so "[B][SUP]" looks
                // the same as "[SUP]".
                const CFont* font = m_fonts[flags.superscript            ? kSuperscript
                                            : flags.bold && flags.italic ? kBoldItalic
                                            : flags.bold                 ? kBold
                                            : flags.italic               ? kItalic
                                                                         : kRegular];
                // The font's images are indexed by character code. A control character, or one
                // beyond the font's table, gets no run: nothing is drawn for it and the pen stays,
                // but it still counts in the character indexes.
                const CImage* glyph =
                    font && c >= 32 && int(c) < font->images().count() ? font->image(int(c)) : nullptr;
                if (glyph && glyph->layers().count() > 0) {
                    hasRun = true;
                    run.image = glyph;
                    run.isGlyph = true;
                    run.isSpace = c == ' ';
                    run.advance = glyph->layers()[0]->advance();
                    run.y = flags.superscript ? m_ascent - m_capHeight / 2.0 : m_ascent;
                } else {
                    o = u;
                }
            }
        }

        if (hasRun) {
            const double a = run.advance;
            o = u + 1.0 + a;
            u = u + a;
            // Example with room 50 and advances of 6: in "aaa bbb ccc" the first "c" brings the
            // pen to 54. The break falls on the space at index 7, the line keeps 7 runs with a
            // width of 43, and the walk restarts at index 8.
            if (m_isTextWrapped && u > available) {
                int breakAt = 0;
                if (c == ' ' && run.isGlyph) {
                    breakAt = m_workRuns.count();
                } else {
                    // The search stops before run 0, because a break there would leave an empty
                    // line. When no space is found the run is added anyway, so a word too long for
                    // the line runs over the edge and is not split.
                    for (int j = m_workRuns.count() - 1; j >= 1; --j)
                        if (m_workRuns[j].isSpace) {
                            breakAt = j;
                            break;
                        }
                }
                if (breakAt > 0) {
                    // Back to what the last space saw; the rest of the line is walked again on
                    // the next line, markup included.
                    m_workRuns.setCount(breakAt);
                    // The space at the break is dropped from the line and must not share in the
                    // justification. In the example above one space remains and gets 50 - 43 = 7
                    // extra pixels.
                    --spaces;
                    o = savedO;
                    m = savedM;
                    t = savedT;
                    // endLine takes the greater of pen and right edge as the width, so the pen has
                    // to come back from beyond the limit.
                    u = o;
                    flags = savedFlags;
                    holdsRule = savedHoldsRule;
                    // Images after the space are walked again on the next line and add their
                    // colour names once more; without the cut the list would hold them twice.
                    paragraph->imageColorNames.setCount(savedColorNames);
                    assert(lastSpace >= lineStart);
                    endLine(true, lastSpace + 1);
                    k = lastSpace + 1;
                    continue;
                }
            }
            if (!run.isGlyph) {
                if (imageHeight > t) {
                    t = imageHeight;
                    // An image taller than the line lies partly above it, and the shift brings its
                    // top to 0. With ascent 18, capital height 12 and an image 40 high, y is -8,
                    // the shift 8 and the line height 40.
                    m = -run.y;
                }
                if (isRule) holdsRule = true;
            }
            m_workRuns.add(run);
        }
        if (lineFeed) endLine(false, next);
        k = next;
    }
}

// --- Stacking -----------------------------------------------------------------------------------

void CTextWrapper::updateLayout() {
    if (m_paragraphs.isEmpty() && !m_allowNoParagraphs) addParagraph(CString());
    if (m_needsRewrapAll) {
        m_needsRewrapAll = false;
        for (int32_t i = 0; i < m_paragraphs.count(); ++i) wrapParagraph(i);
    } else {
        for (int32_t i = 0; i < m_dirtyParagraphs.count(); ++i) wrapParagraph(m_dirtyParagraphs[i]);
    }
    m_dirtyParagraphs.clear();
    // Tested after the wrapping, since wrapParagraph sets the flag. A layout with nothing queued
    // and no flag set ends here, which keeps the repeated calls from the readers cheap.
    if (!m_needsRestack) return;
    m_needsRestack = false;
    stackLines();
}

void CTextWrapper::stackLines() {
    m_yMap.clear();
    m_widestLine = 0.0;

    // The height of the whole text first: the lines are entered into the y map where they end
    // up, vertically centred or not.
    double total = 0.0;
    bool anyLine = false;
    for (int32_t i = 0; i < m_paragraphs.count(); ++i) {
        if (i > 0) total += m_paragraphSpacing;
        for (const CTextLine* line : m_paragraphs[i]->lines) {
            total += line->height;
            anyLine = true;
        }
    }
    m_totalHeight = anyLine ? total : m_ascent + m_descent;
    // The shift is negative when the text is taller than the view: a text of 300 in a view of 200
    // starts at -50, so equal parts stick out at both ends.
    const double shift = m_isTopAligned == 0 ? (m_viewHeight - m_totalHeight) * 0.5 : 0.0;

    double y = 0.0;
    CTextLine* previous = nullptr;
    for (int32_t i = 0; i < m_paragraphs.count(); ++i) {
        CTextParagraph* paragraph = m_paragraphs[i];
        paragraph->top = roundHalfAway(y) + shift;
        paragraph->height = 0.0;
        if (i > 0) y += m_paragraphSpacing;
        for (CTextLine* line : paragraph->lines) {
            line->previous = previous;
            line->next = nullptr;
            if (previous) previous->next = line;
            previous = line;
            line->y = roundHalfAway(y);
            if (shift != 0.0) line->y = roundHalfAway(line->y + shift);
            // The key is the unrounded position. If a line of zero height shares its key with the
            // line after it, the later line replaces it in the map.
            m_yMap.findOrInsert(y + shift)->value() = line;
            paragraph->height += line->height;
            if (line->width > m_widestLine) m_widestLine = line->width;
            y += line->height;
        }
    }
}

CTextLine* CTextWrapper::firstLine() {
    updateLayout();
    for (CTextParagraph* paragraph : m_paragraphs)
        if (!paragraph->lines.isEmpty()) return paragraph->lines[0];
    return nullptr;
}

void CTextWrapper::getTextSize(double& widest, double& height) {
    updateLayout();
    widest = m_widestLine;
    height = m_totalHeight;
}

CTextLine* CTextWrapper::lineAt(double y, bool includeSeparators) {
    updateLayout();
    CTextLine* line = nullptr;
    if (m_yMap.count() == 1) {
        line = m_yMap.begin()->value();
    } else {
        // Written as a negation so that a NaN is turned away together with negative values.
        if (!(y >= 0.0)) return nullptr;
        // The entry with the greatest key not above y.
        for (auto* node = m_yMap.root(); node;) {
            if (node->key() <= y) {
                line = node->value();
                node = node->rightChild();
            } else {
                node = node->leftChild();
            }
        }
        // The entry found may end above y. With a line from 0 to 23, a spacing of 10 and the next
        // line at 33, y = 28 finds the first line but lies in the gap, so the answer is null.
        if (!line || !(line->y <= y && y < line->y + line->height)) return nullptr;
    }
    if (line && !includeSeparators && m_paragraphs[line->paragraph]->isSeparator()) return nullptr;
    return line;
}

// --- Paragraph states ---------------------------------------------------------------------------

CRect CTextWrapper::paragraphBarRect(int32_t index) {
    return CRect{-4.0, paragraphBarTop(index), m_wrapWidth + 8.0, getParagraph(index)->height + 1.0};
}

double CTextWrapper::paragraphBarTop(int32_t index) {
    const CTextParagraph* paragraph = getParagraph(index);
    return paragraph->lines.isEmpty() ? paragraph->top : paragraph->lines[0]->y;
}

void CTextWrapper::invalidateBar(int32_t index) {
    invalidate(paragraphBarRect(index));
}

void CTextWrapper::invalidate(const CRect& rect) {
    if (!m_owner) return;
    // The owner's cells are refreshed even for an empty rectangle; just the repaint is left out
    // then.
    m_owner->refreshTextCells();
    if (!rect.isEmpty()) m_owner->invalidateTextRect(rect);
}

void CTextWrapper::setActiveParagraph(int32_t index) {
    if (index == m_activeParagraph) return;
    // The test keeps a paragraph from being wrapped twice. Queuing -1, when no paragraph was or
    // will be active, does no harm because wrapParagraph skips it.
    if (m_dirtyParagraphs.indexOf(m_activeParagraph) < 0) queueParagraph(m_activeParagraph);
    if (m_dirtyParagraphs.indexOf(index) < 0) queueParagraph(index);
    m_activeParagraph = index;
    // Comes after the new index is stored, so a layout started from within this call already puts
    // the prefix on the right paragraph.
    if (m_owner) m_owner->requestTextLayout();
}

bool CTextWrapper::setSelectedParagraph(int32_t index) {
    if (getParagraph(index)->isDisabled) {
        // Falling back to the current index makes the test below return false, so nothing changes.
        // With 2 selected and 5 disabled, choosing 5 keeps 2; if 2 has become disabled meanwhile,
        // the selection is cleared to -1.
        index = getParagraph(m_selectedParagraph)->isDisabled ? -1 : m_selectedParagraph;
    }
    if (!m_isParagraphSelectable || index == m_selectedParagraph) return false;
    // The old bar has to be invalidated before the index changes and the new one after it, so that
    // both areas are painted again and the owner's last refresh sees the new selection.
    invalidateBar(m_selectedParagraph);
    m_selectedParagraph = index;
    invalidateBar(m_selectedParagraph);
    return true;
}

void CTextWrapper::setHoveredParagraph(int32_t index) {
    // Leaves early while the pointer stays on one paragraph, which avoids a repaint for each
    // movement. The index is stored as given, without a test of its range or of the hoverable
    // setting.
    if (index == m_hoveredParagraph) return;
    invalidateBar(m_hoveredParagraph);
    m_hoveredParagraph = index;
    invalidateBar(m_hoveredParagraph);
}

} // namespace tml
