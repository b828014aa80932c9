#pragma once
// The text model of a text view: paragraphs of text with a small inline markup, wrapped into lines
// of glyph and image runs, aligned, stacked and hit-tested by y; and the editing state of the view:
// the active, selected and hovered paragraph, the caret, the text selection, the accepted
// characters and the undo snapshots.
//
// Markup inside a paragraph: "[B]", "[I]", "[C1]", "[C2]" and "[SUP]" switch bold, italic, colour 1,
// colour 2 and superscript on and the same names after "/" switch them off; "[BR]" breaks the line;
// "[IMG=PATH#NAME:COLOUR]" places the image NAME of the image set at PATH, drawn in the palette
// colour COLOUR when one is named. A text that starts with "[N/A]" is shown disabled. Anything else
// in brackets, and a "[" without a later "]", is shown as it is.
//
// Names that users type are shown as typed, never read as markup: a text made with plainText (after
// an optional "[N/A]") is a plain paragraph, whose brackets are all characters, and a model set to
// plain text (setPlainText: an editable view, or one that shows only names) takes every text so,
// "[N/A]" included. Lists put program-made markers in front of the names they show and so mix both.
//
// Layout is lazy: setters record what changed (paragraphs to wrap again, or everything, or only the
// stacking) and the work is done by the next reader (getParagraph, lineAt, getTextSize and every
// editing operation run updateLayout first). Line pointers stay valid until the next layout.
//
// Sizes and positions are doubles in window pixels, relative to the owner view's total rectangle.
// The model reaches its owner only through CTextWrapperOwner: to have rectangles painted again and
// the view's cells refreshed, to be laid out again, and to find inline images. Nothing here fails
// but setFontObject with no font object. User-interface thread only.
#include "Core/CArray.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "UI/CRect.h"
#include "UI/CTextLine.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextPosition.h"
#include "UI/CTextWrapperSnapshot.h"

#include <cstdint>

namespace tml {

class CFont;
class CFontObject;
class CTextWrapperOwner;

class CTextWrapper {
public:
    TML_POOL_OBJECT

    // Style slots of the fonts, in the order of CFontObject's styles.
    static constexpr int32_t kBold = 0;
    static constexpr int32_t kBoldItalic = 1;
    static constexpr int32_t kItalic = 2;
    static constexpr int32_t kRegular = 3;
    static constexpr int32_t kSuperscript = 4;
    static constexpr int32_t kStyleCount = 5;

    // Text alignments.
    static constexpr int32_t kAlignCentre = 0;
    static constexpr int32_t kAlignLeft = 1;
    static constexpr int32_t kAlignRight = 2;
    static constexpr int32_t kAlignJustify = 3;

    // Double setters take a value this close (2^-52) to the stored one as unchanged.
    static constexpr double kSameTolerance = 0x1p-52;
    // The room of a paragraph without a longest length.
    static constexpr int32_t kUnlimitedLength = 999999999;

    // owner may be null: nothing is then invalidated and no inline image is found.
    explicit CTextWrapper(CTextWrapperOwner* owner);
    CTextWrapper(const CTextWrapper&) = delete;
    CTextWrapper& operator=(const CTextWrapper&) = delete;
    ~CTextWrapper();

    // --- Paragraphs ---------------------------------------------------------------------------

    // The marker that makes a paragraph text plain; setParagraphText takes it off.
    static constexpr char kPlainTextMarker = '\x01';
    // text behind the plain-text marker: shown exactly as it is, whatever brackets it holds.
    static CString plainText(const CString& text);

    // Appends a paragraph with the text (as setParagraphText) and returns its index.
    int32_t addParagraph(const CString& text);
    // Inserts a paragraph with the text at index (0..count; count appends; another index changes
    // nothing). The active index stays where it is.
    void insertParagraph(int32_t index, const CString& text);
    // Stores the text of paragraph index (0..count - 1; another index changes nothing): a leading
    // "[N/A]" is dropped and makes the paragraph disabled (not in a plain-text model), then a
    // plain-text marker is dropped and makes it plain; the text is cut to the longest paragraph
    // length.
    void setParagraphText(int32_t index, const CString& text);
    // setParagraphText when the stored text differs from text; false when it is the same or index
    // is out of range.
    bool updateParagraphText(int32_t index, const CString& text);
    // Removes paragraph index (0..count - 1; another index changes nothing).
    void removeParagraph(int32_t index);
    void clearParagraphs();
    // Paragraph index after updateLayout; an empty paragraph without lines for an index out of
    // range.
    CTextParagraph* getParagraph(int32_t index);
    // The paragraphs as stored, without a layout.
    int32_t paragraphCount() const { return m_paragraphs.count(); }

    // --- Layout -------------------------------------------------------------------------------

    // Wraps the paragraphs that changed (or all of them) and stacks the lines again when needed.
    void updateLayout();
    // The widest line and the height of all lines, after updateLayout.
    void getTextSize(double& widest, double& height);
    // The line at y, after updateLayout, or null. Lines of separator paragraphs only with
    // includeSeparators. A text of a single line answers it for any y.
    CTextLine* lineAt(double y, bool includeSeparators = false);
    // The first line of the whole text after updateLayout, or null.
    CTextLine* firstLine();
    // Every line keyed by its top as stacked (vertical centring included), as of the last layout.
    const CMap<double, CTextLine*>& yMap() const { return m_yMap; }

    // Takes the style fonts (a missing style but regular falls back to regular) and the metrics of
    // the largest of them. Fails for null and changes nothing then.
    [[nodiscard]] CErrorList* setFontObject(const CFontObject* fontObject);
    void setTextWrapped(bool wrapped);
    void setLineHeightModifier(double modifier);
    void setParagraphSpacing(double spacing);
    void setTextAlignment(int32_t alignment);
    // 1: the text starts at the top; 0: it is centred in the view height.
    void setTextAlignmentV(int32_t topAligned);
    void setWrapWidth(double width);
    void setViewHeight(double height);
    // Every paragraph is wrapped again at the next layout (after the borders changed).
    void requestRewrap();
    // The inner borders of the view. Left and right take part in the next wrap (requestRewrap);
    // top and bottom are kept for the view.
    void setBorders(double left, double top, double right, double bottom);

    // Settings the view gives at its initialisation.
    void setMaxParagraphLength(int32_t length) { m_maxParagraphLength = length; }
    void setActivePrefix(const CString& prefix) { m_activePrefix = prefix; }
    void setAllowNoParagraphs(bool allow) { m_allowNoParagraphs = allow; }
    // Every character is shown as "*"; a change wraps every paragraph again.
    void setPassword(bool password);
    void setReadOnly(bool readOnly) { m_isReadOnly = readOnly; }
    // Every paragraph stored from now on is plain (no markup, no "[N/A]").
    void setPlainText(bool plain) { m_isPlainText = plain; }
    bool isPlainText() const { return m_isPlainText; }
    void setParagraphHoverable(bool hoverable) { m_isParagraphHoverable = hoverable; }
    void setParagraphSelectable(bool selectable) { m_isParagraphSelectable = selectable; }

    // --- Paragraph states ---------------------------------------------------------------------

    // The paragraph drawn with the active prefix in front; -1 none. A change wraps the old and the
    // new paragraph again and has the owner laid out again.
    void setActiveParagraph(int32_t index);
    // Selects a paragraph (-1 none; an index out of range is stored as it is). A disabled
    // paragraph keeps the current selection (or clears it when that one is disabled too). False
    // when the paragraphs are not selectable or the selection stays.
    bool setSelectedParagraph(int32_t index);
    // The bar behind paragraph index: (-4, bar top, wrap width + 8, height + 1).
    CRect paragraphBarRect(int32_t index);
    // Where the bar of paragraph index starts: at its first line. The paragraph's top lies above the
    // spacing that parts it from the one before; a bar from there would cover the spacing and leave
    // the bottom of the paragraph's own text bare.
    double paragraphBarTop(int32_t index);

    // --- Editing ------------------------------------------------------------------------------

    // Focus: shows the caret and, when asked and the text is not read-only, selects everything
    // (with selectAllModeOn kept selected until the first pointer release).
    void gainFocus(bool selectAll, bool selectAllModeOn);
    // Hides the caret and drops it and the selection.
    void loseFocus();
    // One tick of the view's cursor timer.
    void blinkCaret();
    // The editing keys (uiKey codes, or a character's UTF-16 unit); endEditing tells that the
    // edit ends (Escape).
    void handleKey(int32_t code, bool control, bool shift, bool& endEditing);

    // The position of character index in paragraph: indices beyond a paragraph's ends run into
    // the neighbours, counting the boundary as one character; an index inside a markup tag snaps to
    // the next visible character, or with leftward to the one before.
    void setPositionFromIndex(int32_t paragraph, int32_t index, CTextPosition& position, bool invalidate,
                              bool setGoal, bool leftward);
    // The position nearest x on the line (null: no position).
    void setPositionFromX(double x, const CTextLine* line, CTextPosition& position, bool invalidate,
                          bool setGoal);
    // Puts the caret at character index of paragraph (as setPositionFromIndex, goal set) and
    // collapses the selection to it.
    void moveCaretTo(int32_t paragraph, int32_t index);
    // Inserts at the caret when the paragraph has room; with advance the caret moves past it.
    void insertChar(unsigned unit, bool advance);
    // Inserts as much of text at the caret as the paragraph has room for.
    void insertText(const CString& text, bool advance);
    // Splits the caret's paragraph at the caret; the caret goes to the start of the second part.
    void splitParagraph();
    // Deletes between two (paragraph, index) pairs in either order (indices beyond a paragraph's
    // ends run into the neighbours) and gives the start of the range.
    void deleteRange(int32_t paragraphA, int32_t indexA, int32_t paragraphB, int32_t indexB,
                     int32_t& startParagraph, int32_t& startIndex);
    // Deletes the selected text (after an undo snapshot with push) and collapses the selection.
    void deleteSelection(bool push);
    void pushSnapshot();
    // Restores the snapshot at the undo index.
    void restoreSnapshot();
    // The selected text to the clipboard: paragraphs joined by CR LF, line feeds inside a
    // paragraph as "[BR]" (within one paragraph as they are). False when the clipboard could not
    // be had; an empty selection copies nothing.
    bool copySelection();
    // The clipboard's text at the caret: a line feed starts a new paragraph (blank lines dropped,
    // a CR LF blank line kept as an empty paragraph), "[BR]" becomes a line feed.
    void paste();
    void selectAll(bool moveCaret);
    void collapseSelection(bool invalidateOld);
    // Recomputes the three highlight rectangles of the selection.
    void updateSelectionRects();
    // Places the caret at its index again after a new layout.
    void relocateCaret();
    // Only the characters of chars are accepted; an empty text accepts all.
    void setAcceptChars(const CString& chars);
    bool isAccepted(int32_t code) const;

    // Pointer input (x and y relative to the view).
    void pressAt(double x, double y, bool doubleClick);
    // x = y = -1 clears the hover when the pointer leaves.
    void trackPointer(double x, double y, bool buttonHeld);
    void releaseAt(double x, double y);
    // No enabled paragraph that is no separator lies at y.
    bool isInactiveAt(double x, double y);

    // The caret rectangle of a position: (x, line top, 2, line height); empty without a line.
    CRect caretRect(const CTextPosition& position);

    // --- State --------------------------------------------------------------------------------

    CTextWrapperOwner* owner() const { return m_owner; }
    double leftBorder() const { return m_leftBorder; }
    double rightBorder() const { return m_rightBorder; }
    double topBorder() const { return m_topBorder; }
    double bottomBorder() const { return m_bottomBorder; }
    int32_t maxParagraphLength() const { return m_maxParagraphLength; }
    int32_t activeParagraph() const { return m_activeParagraph; }
    const CString& activePrefix() const { return m_activePrefix; }
    double viewHeight() const { return m_viewHeight; }
    const CFont* font(int32_t style) const {
        return style >= 0 && style < kStyleCount ? m_fonts[style] : nullptr;
    }
    bool allowNoParagraphs() const { return m_allowNoParagraphs; }
    bool isPassword() const { return m_isPassword; }
    bool isTextWrapped() const { return m_isTextWrapped; }
    double lineHeightModifier() const { return m_lineHeightModifier; }
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    double capHeight() const { return m_capHeight; }
    double paragraphSpacing() const { return m_paragraphSpacing; }
    int32_t textAlignment() const { return m_textAlignment; }
    int32_t isTopAligned() const { return m_isTopAligned; }
    // Results of the last layout.
    double totalHeight() const { return m_totalHeight; }
    double widestLine() const { return m_widestLine; }
    double wrapWidth() const { return m_wrapWidth; }
    // Whether a layout is pending.
    bool hasPendingLayout() const {
        return m_needsRewrapAll || m_needsRestack || !m_dirtyParagraphs.isEmpty();
    }

    const CTextPosition& caret() const { return m_caret; }
    const CTextPosition& selectionAnchor() const { return m_selectionAnchor; }
    const CTextPosition& selectionEnd() const { return m_selectionEnd; }
    bool isSelectionEmpty() const { return m_selectionAnchor.isSameAs(m_selectionEnd); }
    bool isCaretVisible() const { return m_isCaretVisible; }
    bool escapePressed() const { return m_escapePressed; }
    bool isSelectAllMode() const { return m_selectAllMode; }
    int32_t snapshotIndex() const { return m_snapshotIndex; }
    int32_t snapshotCount() const { return m_snapshots.count(); }
    int32_t hoveredParagraph() const { return m_hoveredParagraph; }
    int32_t selectedParagraph() const { return m_selectedParagraph; }
    bool isParagraphHoverable() const { return m_isParagraphHoverable; }
    bool isParagraphSelectable() const { return m_isParagraphSelectable; }
    bool isReadOnly() const { return m_isReadOnly; }
    // The selection's highlight in three rectangles: on its first line, over the full lines in
    // between, and on its last line (each zero when unused).
    const CRect& selectionRect(int32_t i) const { return m_selectionRects[i]; }
    // The three of them, for the owner's cells.
    const CRect* selectionRects() const { return m_selectionRects; }
    // A hovered paragraph that no longer exists is forgotten, without painting anything.
    void dropStaleHover() {
        if (m_hoveredParagraph >= m_paragraphs.count()) m_hoveredParagraph = -1;
    }

private:
    // Layout.
    void queueParagraph(int32_t index);
    void wrapParagraph(int32_t index);
    void buildDisplayText(int32_t index, CString& display) const;
    void alignLine(CTextLine& line, bool brokenByWrap, int32_t spaces, double available) const;
    void stackLines();
    bool setDouble(double& field, double value);

    // Editing.
    void invalidate(const CRect& rect);
    void invalidateHighlight();
    void invalidateBar(int32_t index);
    CTextLine* caretLine() { return lineAt(m_caret.y, false); }
    int32_t paragraphLength(int32_t index) const;
    void normalise(int32_t& paragraph, int32_t& index) const;
    unsigned unitAt(int32_t paragraph, int32_t index) const;
    void extendSelection(bool shift);
    // The caret's moves by Control+Left and Control+Right, and the spans of Control+Backspace and
    // Control+Delete, from the caret's index in paragraph.
    int32_t wordOffset(int32_t paragraph, bool right) const;
    int32_t wordSpan(int32_t paragraph, bool forward) const;
    void insertUnits(const CString& units, int32_t count, bool advance);
    // Stores a paragraph text without cutting it to the maximum length (joins keep all their text).
    void storeWholeParagraphText(int32_t index, const CString& text);
    // A character outside the basic plane (a surrogate pair) starts at index of paragraph.
    bool isPairAt(int32_t paragraph, int32_t index) const;
    void moveVertically(int32_t lines, bool up);
    // Records the text and the caret as snapshot at; the snapshots after it are dropped.
    void recordSnapshotAt(int32_t at);
    // An edit after an undo makes the undone states unreachable: they are dropped.
    void dropRedoSnapshots();
    void restoreSnapshotAt(int32_t index);
    void pasteText(const CString& clipboard);
    void setHoveredParagraph(int32_t index);

    // Fields, in the order of the model's description.
    double m_leftBorder = 0.0;
    double m_rightBorder = 0.0;
    double m_topBorder = 0.0;
    double m_bottomBorder = 0.0;
    CMap<double, CTextLine*> m_yMap;
    int32_t m_maxParagraphLength = 0;
    CTextWrapperOwner* m_owner;
    int32_t m_activeParagraph = -1;
    CString m_activePrefix;
    double m_viewHeight = 0.0;
    CTextParagraph m_emptyParagraph;
    const CFont* m_fonts[kStyleCount] = {};
    bool m_needsRestack = false;
    bool m_allowNoParagraphs = false;
    bool m_isPassword = false;
    bool m_isTextWrapped = false;
    double m_lineHeightModifier = 0.0;
    double m_ascent = 0.0;
    double m_descent = 0.0;
    double m_capHeight = 0.0;
    bool m_needsRewrapAll = false;
    double m_paragraphSpacing = 0.0;
    COwnedArray<CTextParagraph> m_paragraphs;
    int32_t m_textAlignment = kAlignCentre;
    int32_t m_isTopAligned = 1;
    double m_totalHeight = 0.0;
    double m_widestLine = 0.0;
    CArray<int32_t, 8> m_dirtyParagraphs;
    double m_wrapWidth = 0.0;
    CTextPosition m_caret;
    bool m_isCaretVisible = false;
    bool m_skipBlink = false;
    COwnedArray<CTextWrapperSnapshot> m_snapshots;
    int32_t m_snapshotIndex = -1;
    int32_t m_hoveredParagraph = -1;
    bool m_escapePressed = false;
    CArray<uint8_t, 32> m_acceptedChars;
    bool m_selectAllMode = false;
    bool m_isParagraphHoverable = false;
    bool m_isParagraphSelectable = false;
    bool m_isReadOnly = false;
    bool m_isPlainText = false;
    CRect m_selectionRects[3];
    int32_t m_selectedParagraph = -1;
    CTextPosition m_selectionAnchor;
    CTextPosition m_selectionEnd;

    // The runs of the line being wrapped, reused from line to line.
    CArray<CTextRun, 1> m_workRuns;
};

} // namespace tml
