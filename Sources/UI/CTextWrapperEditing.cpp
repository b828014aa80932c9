// The text model's editing: caret and selection, the editing keys, typing, deleting, undo by
// snapshots, the clipboard and the pointer.
#include "Core/CSystem.h"
#include "Core/Utf.h"
#include "Core/Utf8String.h"
#include "Platform/CSystemBackend.h"
#include "UI/CTextWrapper.h"
#include "UI/CTextWrapperOwner.h"
#include "UI/UIKeyCode.h"

namespace tml {

// --- Positions ----------------------------------------------------------------------------------

int32_t CTextWrapper::paragraphLength(int32_t index) const {
    return index >= 0 && index < m_paragraphs.count() ? m_paragraphs[index]->text.length() : 0;
}

void CTextWrapper::normalise(int32_t& paragraph, int32_t& index) const {
    const int32_t count = m_paragraphs.count();
    if (count == 0) {
        paragraph = 0;
        index = 0;
        return;
    }
    if (paragraph < 0) paragraph = 0;
    if (paragraph >= count) paragraph = count - 1;
    while (index < 0) {
        if (paragraph == 0) {
            index = 0;
            break;
        }
        --paragraph;
        index += paragraphLength(paragraph) + 1;
    }
    while (index > paragraphLength(paragraph)) {
        if (paragraph == count - 1) {
            index = paragraphLength(paragraph);
            break;
        }
        index -= paragraphLength(paragraph) + 1;
        ++paragraph;
    }
}

unsigned CTextWrapper::unitAt(int32_t paragraph, int32_t index) const {
    if (paragraph < 0 || paragraph >= m_paragraphs.count()) return 0;
    const CString& text = m_paragraphs[paragraph]->text;
    return index >= 0 && index <= text.length() ? text.unitAt(index) : 0;
}

bool CTextWrapper::isPairAt(int32_t paragraph, int32_t index) const {
    return isHighSurrogate(unitAt(paragraph, index)) && isLowSurrogate(unitAt(paragraph, index + 1));
}

CRect CTextWrapper::caretRect(const CTextPosition& position) {
    const CTextLine* line = lineAt(position.y, false);
    if (!line) return CRect{};
    return CRect{position.x, line->y, 2.0, line->height};
}

void CTextWrapper::setPositionFromIndex(int32_t paragraph, int32_t index, CTextPosition& position,
                                        bool invalidateCaret, bool setGoal, bool leftward) {
    updateLayout();
    if (invalidateCaret) invalidate(caretRect(position));
    normalise(paragraph, index);
    // A position never splits a character outside the basic plane.
    if (isPairAt(paragraph, index - 1)) index += leftward ? -1 : 1;
    const COwnedArray<CTextLine>* lines =
        paragraph < m_paragraphs.count() ? &m_paragraphs[paragraph]->lines : nullptr;
    if (!lines || lines->isEmpty()) {
        position.y = -1.0;
        position.x = 0.0;
        position.index = index;
    } else {
        // The last line that starts at or before the index holds it.
        const CTextLine* line = (*lines)[0];
        for (const CTextLine* candidate : *lines) {
            if (index < candidate->firstChar) break;
            line = candidate;
        }
        double x = line->x;
        bool chosen = false;
        const int runCount = line->runs.count();
        for (int j = 0; j < runCount; ++j) {
            const CTextRun& run = line->runs[j];
            const bool take =
                leftward ? j == runCount - 1 || index < line->runs[j + 1].charIndex : run.charIndex >= index;
            if (take) {
                position.y = line->y;
                position.index = run.charIndex;
                position.x = x;
                chosen = true;
                break;
            }
            x += run.advance;
            if (run.isSpace) x += line->spaceExtra;
        }
        if (!chosen) {
            position.y = line->y;
            position.index = index;
            position.x = x;
        }
    }
    if (setGoal) position.goalX = position.x;
    if (invalidateCaret) invalidate(caretRect(position));
}

void CTextWrapper::setPositionFromX(double x, const CTextLine* line, CTextPosition& position,
                                    bool invalidateCaret, bool setGoal) {
    if (invalidateCaret) invalidate(caretRect(position));
    if (!line) {
        position.y = -1.0;
    } else {
        position.y = line->y;
        double e = line->x;
        const int runCount = line->runs.count();
        int32_t index = runCount > 0 ? line->runs[runCount - 1].charIndex + 1 : line->firstChar;
        for (int j = 0; j < runCount; ++j) {
            const CTextRun& run = line->runs[j];
            if (x < e + run.advance / 2.0) {
                index = run.charIndex;
                break;
            }
            e += run.advance;
            if (x < e) {
                index = j + 1 < runCount ? line->runs[j + 1].charIndex : run.charIndex + 1;
                break;
            }
            if (run.isSpace) e += line->spaceExtra;
        }
        position.index = index;
        position.x = e > 0.0 ? e : 0.0;
    }
    if (setGoal) position.goalX = position.x;
    if (invalidateCaret) invalidate(caretRect(position));
}

void CTextWrapper::moveCaretTo(int32_t paragraph, int32_t index) {
    setPositionFromIndex(paragraph, index, m_caret, true, true, false);
    collapseSelection(true);
}

// --- Selection ----------------------------------------------------------------------------------

void CTextWrapper::updateSelectionRects() {
    for (CRect& rect : m_selectionRects) rect = CRect{};
    if (m_isReadOnly || isSelectionEmpty()) return;
    const CTextLine* anchorLine = lineAt(m_selectionAnchor.y, false);
    const CTextLine* endLine = lineAt(m_selectionEnd.y, false);
    if (!anchorLine || !endLine) return;
    const bool anchorFirst = anchorLine->paragraph != endLine->paragraph
                                 ? anchorLine->paragraph < endLine->paragraph
                                 : m_selectionAnchor.index <= m_selectionEnd.index;
    const CTextLine* p = anchorFirst ? anchorLine : endLine;
    const CTextLine* q = anchorFirst ? endLine : anchorLine;
    const double a = anchorFirst ? m_selectionAnchor.x : m_selectionEnd.x;
    const double d = anchorFirst ? m_selectionEnd.x : m_selectionAnchor.x;
    if (p == q) {
        m_selectionRects[0] = CRect{a, p->y, d - a + 1.0, p->height};
        return;
    }
    m_selectionRects[0] = CRect{a, p->y, m_wrapWidth - a, p->height};
    m_selectionRects[2] = CRect{0.0, q->y, d + 1.0, q->height};
    const double middleTop = p->y + p->height;
    if (q->y - middleTop >= 0.0) m_selectionRects[1] = CRect{0.0, middleTop, m_wrapWidth, q->y - middleTop};
}

void CTextWrapper::invalidateHighlight() {
    for (const CRect& rect : m_selectionRects) invalidate(rect);
}

void CTextWrapper::collapseSelection(bool invalidateOld) {
    if (invalidateOld) invalidateHighlight();
    m_selectionAnchor = m_caret;
    m_selectionEnd = m_caret;
    updateSelectionRects();
    invalidateHighlight();
}

void CTextWrapper::extendSelection(bool shift) {
    invalidateHighlight();
    if (!shift) m_selectionAnchor = m_caret;
    m_selectionEnd = m_caret;
    updateSelectionRects();
    invalidateHighlight();
}

void CTextWrapper::selectAll(bool moveCaret) {
    updateLayout();
    invalidateHighlight();
    if (moveCaret) {
        // The first line of the text, where it is drawn (at y 0 unless the text is centred).
        const CTextLine* first = firstLine();
        CTextPosition position = m_caret;
        setPositionFromX(9999.0, lineAt(first ? first->y : 0.0, false), position, false, true);
        if (!position.isSameAs(m_caret)) {
            invalidate(caretRect(m_caret));
            m_caret = position;
            invalidate(caretRect(m_caret));
        }
        m_selectionAnchor = m_caret;
        m_selectionEnd = m_caret;
    }
    const int32_t last = m_paragraphs.count() - 1;
    setPositionFromIndex(0, 0, m_selectionAnchor, false, false, false);
    setPositionFromIndex(last, paragraphLength(last), m_selectionEnd, false, false, false);
    updateSelectionRects();
    invalidateHighlight();
}

void CTextWrapper::relocateCaret() {
    const CTextLine* line = caretLine();
    if (line) setPositionFromIndex(line->paragraph, m_caret.index, m_caret, true, true, false);
}

// --- Focus --------------------------------------------------------------------------------------

void CTextWrapper::gainFocus(bool selectAllText, bool selectAllModeOn) {
    m_isCaretVisible = true;
    m_skipBlink = true;
    m_escapePressed = false;
    invalidate(caretRect(m_caret));
    if (selectAllText && !m_isReadOnly) {
        m_selectAllMode = selectAllModeOn;
        selectAll(true);
    }
}

void CTextWrapper::loseFocus() {
    m_isCaretVisible = false;
    m_skipBlink = false;
    invalidate(caretRect(m_caret));
    invalidateHighlight();
    m_caret = CTextPosition{-1.0, 0, 0.0, 0.0};
    m_selectionAnchor = m_caret;
    m_selectionEnd = m_caret;
    updateSelectionRects();
    invalidateHighlight();
}

void CTextWrapper::blinkCaret() {
    if (m_skipBlink) {
        m_skipBlink = false;
        return;
    }
    m_isCaretVisible = !m_isCaretVisible;
    invalidate(caretRect(m_caret));
}

// --- Accepted characters ------------------------------------------------------------------------

void CTextWrapper::setAcceptChars(const CString& chars) {
    m_acceptedChars.clear();
    if (chars.isEmpty()) return;
    unsigned largest = 0;
    for (int i = 0; i < chars.length(); ++i)
        if (chars.unitAt(i) > largest) largest = chars.unitAt(i);
    m_acceptedChars.setCount(int(largest) + 1);
    for (int i = 0; i < chars.length(); ++i) m_acceptedChars[int(chars.unitAt(i))] = 1;
}

bool CTextWrapper::isAccepted(int32_t code) const {
    if (m_acceptedChars.isEmpty()) return true;
    return code >= 0 && code < m_acceptedChars.count() && m_acceptedChars[code] == 1;
}

// --- Typing and deleting ------------------------------------------------------------------------

void CTextWrapper::insertUnits(const CString& units, int32_t count, bool advance) {
    const CTextLine* line = caretLine();
    if (!line) return;
    const int32_t paragraph = line->paragraph;
    const CString& text = m_paragraphs[paragraph]->text;
    const int32_t at = m_caret.index < 0 ? 0 : m_caret.index > text.length() ? text.length() : m_caret.index;
    CString edited = text.mid(0, at);
    for (int32_t i = 0; i < count; ++i) edited.appendUnit(units.unitAt(i));
    edited.append(text.mid(at, text.length() - at));
    dropRedoSnapshots();
    invalidateBar(paragraph);
    updateParagraphText(paragraph, edited);
    invalidateBar(paragraph);
    setPositionFromIndex(paragraph, at + (advance ? count : 0), m_caret, true, true, false);
}

void CTextWrapper::insertChar(unsigned unit, bool advance) {
    const CTextLine* line = caretLine();
    if (!line) return;
    if (m_maxParagraphLength > 0 && paragraphLength(line->paragraph) >= m_maxParagraphLength) return;
    CString units;
    units.appendUnit(unit);
    insertUnits(units, 1, advance);
}

void CTextWrapper::insertText(const CString& text, bool advance) {
    const CTextLine* line = caretLine();
    if (!line) return;
    const int32_t room = (m_maxParagraphLength > 0 ? m_maxParagraphLength : kUnlimitedLength) -
                         paragraphLength(line->paragraph);
    if (room <= 0) return;
    int32_t count = text.length() < room ? text.length() : room;
    // What does not fit is cut before a character, not inside a surrogate pair.
    if (count < text.length() && count > 0 && isHighSurrogate(text.unitAt(count - 1)) &&
        isLowSurrogate(text.unitAt(count)))
        --count;
    if (count > 0) insertUnits(text, count, advance);
}

void CTextWrapper::storeWholeParagraphText(int32_t index, const CString& text) {
    const int32_t maximum = m_maxParagraphLength;
    m_maxParagraphLength = 0;
    updateParagraphText(index, text);
    m_maxParagraphLength = maximum;
}

void CTextWrapper::splitParagraph() {
    const CTextLine* line = caretLine();
    if (!line) return;
    const int32_t a = line->paragraph;
    const CString text = m_paragraphs[a]->text;
    const int32_t at = m_caret.index < 0 ? 0 : m_caret.index > text.length() ? text.length() : m_caret.index;
    dropRedoSnapshots();
    invalidateBar(a);
    insertParagraph(a, CString());
    updateParagraphText(a, text.mid(0, at));
    updateParagraphText(a + 1, text.mid(at, text.length() - at));
    invalidateBar(a);
    invalidateBar(a + 1);
    setPositionFromIndex(a + 1, 0, m_caret, true, true, false);
}

void CTextWrapper::deleteRange(int32_t paragraphA, int32_t indexA, int32_t paragraphB, int32_t indexB,
                               int32_t& startParagraph, int32_t& startIndex) {
    updateLayout();
    normalise(paragraphA, indexA);
    normalise(paragraphB, indexB);
    if (paragraphB < paragraphA || (paragraphB == paragraphA && indexB < indexA)) {
        const int32_t p = paragraphA;
        const int32_t i = indexA;
        paragraphA = paragraphB;
        indexA = indexB;
        paragraphB = p;
        indexB = i;
    }
    startParagraph = paragraphA;
    startIndex = indexA;
    if (m_paragraphs.isEmpty()) return;
    dropRedoSnapshots();
    const CString& last = m_paragraphs[paragraphB]->text;
    CString joined = m_paragraphs[paragraphA]->text.mid(0, indexA);
    joined.append(last.mid(indexB, last.length() - indexB));
    invalidate(caretRect(m_caret));
    invalidateBar(paragraphA);
    for (int32_t p = paragraphB; p > paragraphA; --p) {
        invalidateBar(p);
        removeParagraph(p);
    }
    // A join longer than the maximum keeps its text; it takes no more characters until shortened.
    storeWholeParagraphText(paragraphA, joined);
    invalidateBar(paragraphA);
}

void CTextWrapper::deleteSelection(bool push) {
    if (push) pushSnapshot();
    invalidateHighlight();
    const CTextLine* anchorLine = lineAt(m_selectionAnchor.y, false);
    const CTextLine* endLine = lineAt(m_selectionEnd.y, false);
    if (anchorLine && endLine && !isSelectionEmpty()) {
        int32_t paragraph = 0;
        int32_t index = 0;
        deleteRange(anchorLine->paragraph, m_selectionAnchor.index, endLine->paragraph, m_selectionEnd.index,
                    paragraph, index);
        setPositionFromIndex(paragraph, index, m_caret, true, true, false);
    }
    m_selectionAnchor = m_caret;
    m_selectionEnd = m_caret;
    updateSelectionRects();
    invalidateHighlight();
}

// --- Undo ---------------------------------------------------------------------------------------

void CTextWrapper::pushSnapshot() {
    ++m_snapshotIndex;
    recordSnapshotAt(m_snapshotIndex);
}

void CTextWrapper::recordSnapshotAt(int32_t at) {
    updateLayout();
    m_snapshots.setCount(at + 1);
    CTextWrapperSnapshot* snapshot = m_snapshots[at];
    snapshot->caretY = m_caret.y;
    snapshot->caretIndex = m_caret.index;
    snapshot->caretX = m_caret.x;
    snapshot->caretGoalX = m_caret.goalX;
    snapshot->lineNumber = -1;
    if (const CTextLine* line = caretLine())
        for (snapshot->lineNumber = 0; line->previous; line = line->previous) ++snapshot->lineNumber;
    snapshot->texts.clear();
    for (const CTextParagraph* paragraph : m_paragraphs) snapshot->texts.add(paragraph->text);
}

void CTextWrapper::dropRedoSnapshots() {
    if (m_snapshots.count() > m_snapshotIndex + 1) m_snapshots.setCount(m_snapshotIndex + 1);
}

void CTextWrapper::restoreSnapshotAt(int32_t index) {
    if (index < 0 || index >= m_snapshots.count()) return;
    const CTextWrapperSnapshot* snapshot = m_snapshots[index];
    invalidateHighlight();
    clearParagraphs();
    // The texts come back as they were, also one longer than the maximum length.
    const int32_t maximum = m_maxParagraphLength;
    m_maxParagraphLength = 0;
    for (const CString* text : snapshot->texts) addParagraph(*text);
    m_maxParagraphLength = maximum;
    updateLayout();
    m_caret.index = snapshot->caretIndex;
    m_caret.x = snapshot->caretX;
    m_caret.goalX = snapshot->caretGoalX;
    const CTextLine* line = snapshot->lineNumber >= 0 ? firstLine() : nullptr;
    for (int32_t n = 0; line && n < snapshot->lineNumber; ++n) line = line->next;
    m_caret.y = line ? line->y : -1.0;
    // A caret line that now belongs to a shorter paragraph (the text wraps differently than when
    // the snapshot was taken): the caret goes to that paragraph's end.
    if (line && m_caret.index > paragraphLength(line->paragraph))
        setPositionFromIndex(line->paragraph, paragraphLength(line->paragraph), m_caret, false, false, false);
    m_selectionAnchor = m_caret;
    m_selectionEnd = m_caret;
    updateSelectionRects();
    invalidateHighlight();
    if (m_owner) m_owner->redrawText();
}

void CTextWrapper::restoreSnapshot() {
    restoreSnapshotAt(m_snapshotIndex);
}

// --- Clipboard ----------------------------------------------------------------------------------

bool CTextWrapper::copySelection() {
    const CTextLine* anchorLine = lineAt(m_selectionAnchor.y, false);
    const CTextLine* endLine = lineAt(m_selectionEnd.y, false);
    if (!anchorLine || !endLine || isSelectionEmpty()) return true;
    int32_t firstParagraph = anchorLine->paragraph;
    int32_t firstIndex = m_selectionAnchor.index;
    int32_t lastParagraph = endLine->paragraph;
    int32_t lastIndex = m_selectionEnd.index;
    normalise(firstParagraph, firstIndex);
    normalise(lastParagraph, lastIndex);
    if (lastParagraph < firstParagraph || (lastParagraph == firstParagraph && lastIndex < firstIndex)) {
        const int32_t p = firstParagraph;
        const int32_t i = firstIndex;
        firstParagraph = lastParagraph;
        firstIndex = lastIndex;
        lastParagraph = p;
        lastIndex = i;
    }
    CString copied;
    if (firstParagraph == lastParagraph) {
        copied = m_paragraphs[firstParagraph]->text.mid(firstIndex, lastIndex - firstIndex);
    } else {
        for (int32_t p = firstParagraph; p <= lastParagraph; ++p) {
            const CString& text = m_paragraphs[p]->text;
            const int from = p == firstParagraph ? firstIndex : 0;
            const int to = p == lastParagraph ? lastIndex : text.length();
            if (p > firstParagraph) copied.append("\r\n");
            for (int i = from; i < to; ++i) {
                const unsigned unit = text.unitAt(i);
                if (unit == '\n')
                    copied.append("[BR]");
                else
                    copied.appendUnit(unit);
            }
        }
    }
    return CSystemBackend::current().setClipboardText(utf8String(copied));
}

void CTextWrapper::pasteText(const CString& clipboard) {
    // Rejected characters go first, line feeds included.
    CString accepted;
    for (int i = 0; i < clipboard.length(); ++i)
        if (isAccepted(int32_t(clipboard.unitAt(i)))) accepted.appendUnit(clipboard.unitAt(i));
    // The pieces between line feeds, blank ones dropped; each piece without CR and with "[BR]" as a
    // line feed.
    COwnedArray<CString> pieces;
    accepted.split(pieces, '\n', true);
    for (int32_t n = 0; n < pieces.count(); ++n) {
        const CString& piece = *pieces[n];
        CString units;
        for (int i = 0; i < piece.length(); ++i) {
            const unsigned unit = piece.unitAt(i);
            if (unit == '\r') continue;
            if (unit == '[' && i + 3 < piece.length() && piece.unitAt(i + 1) == 'B' &&
                piece.unitAt(i + 2) == 'R' && piece.unitAt(i + 3) == ']') {
                units.appendUnit('\n');
                i += 3;
                continue;
            }
            units.appendUnit(unit);
        }
        insertText(units, true);
        if (n + 1 < pieces.count()) splitParagraph();
    }
    invalidateHighlight();
    m_selectionAnchor = m_caret;
    m_selectionEnd = m_caret;
    updateSelectionRects();
    invalidateHighlight();
}

void CTextWrapper::paste() {
    CString clipboard;
    getClipboardText(clipboard);
    pasteText(clipboard);
}

// --- Keys ---------------------------------------------------------------------------------------

int32_t CTextWrapper::wordOffset(int32_t paragraph, bool right) const {
    if (right) {
        // Stops before the next space, or at the end of the text.
        int32_t c = m_caret.index;
        for (int32_t n = 0;;) {
            ++c;
            ++n;
            normalise(paragraph, c);
            if (c >= paragraphLength(paragraph) - 1) return n + 1;
            if (unitAt(paragraph, c) == ' ') return n;
        }
    }
    // Stops after the previous space, or at the start of the text.
    int32_t c = m_caret.index - 1;
    for (int32_t n = 0;; --n) {
        --c;
        normalise(paragraph, c);
        if (c < 1) return n - 2;
        if (unitAt(paragraph, c) == ' ') return n - 1;
    }
}

int32_t CTextWrapper::wordSpan(int32_t paragraph, bool forward) const {
    if (forward) {
        int32_t c = m_caret.index;
        for (int32_t s = 0;;) {
            ++c;
            normalise(paragraph, c);
            if (c >= paragraphLength(paragraph) - 1) return s + 2;
            ++s;
            if (unitAt(paragraph, c) == ' ') return s;
        }
    }
    int32_t c = m_caret.index - 1;
    for (int32_t s = 0;;) {
        --c;
        normalise(paragraph, c);
        if (c < 1) return s - 2;
        --s;
        if (unitAt(paragraph, c) == ' ') return s;
    }
}

void CTextWrapper::moveVertically(int32_t lines, bool up) {
    const CTextLine* line = caretLine();
    if (!line) return;
    const CTextLine* neighbour = up ? line->previous : line->next;
    if (!neighbour) {
        // On the first line to its start, on the last to its end.
        setPositionFromX(up ? 0.0 : m_wrapWidth, line, m_caret, true, true);
        return;
    }
    for (int32_t n = 0; n < lines && neighbour; ++n) {
        line = neighbour;
        neighbour = up ? line->previous : line->next;
    }
    setPositionFromX(m_caret.goalX, line, m_caret, true, false);
}

void CTextWrapper::handleKey(int32_t code, bool control, bool shift, bool& endEditing) {
    m_isCaretVisible = true;
    m_skipBlink = true;
    endEditing = false;
    if (m_isReadOnly || code < 0) return;
    if (code < uiKey::kFirstCommand && !isAccepted(code)) return;
    const CTextLine* line = caretLine();
    if (!line) return;
    // Snapshot k holds the state before the edit that pushed it. Undo from the newest state first
    // keeps that state after the snapshots, so that Redo, which restores the state after the
    // current snapshot's, brings back what Undo took away.
    if (code == uiKey::kRedo) {
        if (m_snapshotIndex + 2 < m_snapshots.count()) {
            ++m_snapshotIndex;
            restoreSnapshotAt(m_snapshotIndex + 1);
        }
        return;
    }
    if (code == uiKey::kUndo) {
        if (m_snapshotIndex >= 0) {
            if (m_snapshotIndex == m_snapshots.count() - 1) recordSnapshotAt(m_snapshotIndex + 1);
            restoreSnapshotAt(m_snapshotIndex);
            --m_snapshotIndex;
        }
        return;
    }
    if (isSelectionEmpty()) {
        m_selectionAnchor = m_caret;
        m_selectionEnd = m_caret;
    }
    const int32_t paragraph = line->paragraph;
    switch (code) {
    case uiKey::kEscape:
        m_escapePressed = true;
        endEditing = true;
        collapseSelection(true);
        break;
    case uiKey::kDelete:
    case uiKey::kBackspace: {
        pushSnapshot();
        if (!isSelectionEmpty()) {
            deleteSelection(false);
            break;
        }
        const bool forward = code == uiKey::kDelete;
        // One character, both halves of a surrogate pair.
        int32_t span = forward ? (isPairAt(paragraph, m_caret.index) ? 2 : 1)
                               : (isPairAt(paragraph, m_caret.index - 2) ? -2 : -1);
        if (control) span = wordSpan(paragraph, forward);
        int32_t startParagraph = 0;
        int32_t startIndex = 0;
        deleteRange(paragraph, m_caret.index, paragraph, m_caret.index + span, startParagraph, startIndex);
        setPositionFromIndex(startParagraph, startIndex, m_caret, true, true, false);
        break;
    }
    case uiKey::kTab:
        deleteSelection(true);
        insertText(CString("    "), true);
        collapseSelection(true);
        break;
    case uiKey::kEnter:
        deleteSelection(true);
        if (control)
            insertChar('\n', true);
        else
            splitParagraph();
        collapseSelection(true);
        break;
    case uiKey::kHome:
    case uiKey::kEnd: {
        const CTextLine* target = line;
        if (control) {
            if (code == uiKey::kHome)
                while (target->previous) target = target->previous;
            else
                while (target->next) target = target->next;
        }
        setPositionFromX(code == uiKey::kHome ? 0.0 : m_wrapWidth, target, m_caret, true, true);
        extendSelection(shift);
        break;
    }
    case uiKey::kPageUp:
    case uiKey::kUp:
    case uiKey::kPageDown:
    case uiKey::kDown:
        moveVertically(code == uiKey::kPageUp || code == uiKey::kPageDown ? 10 : 1,
                       code == uiKey::kPageUp || code == uiKey::kUp);
        extendSelection(shift);
        break;
    case uiKey::kLeft:
    case uiKey::kRight: {
        const bool right = code == uiKey::kRight;
        const int32_t offset = control ? wordOffset(paragraph, right) : right ? 1 : -1;
        setPositionFromIndex(paragraph, m_caret.index + offset, m_caret, true, true, offset < 0);
        m_isCaretVisible = true;
        extendSelection(shift);
        break;
    }
    case uiKey::kSelectAll:
        selectAll(true);
        break;
    case uiKey::kCut:
        // What the clipboard refuses stays in the text.
        if (copySelection()) deleteSelection(true);
        break;
    case uiKey::kCopy:
        copySelection();
        break;
    case uiKey::kPaste: {
        // A clipboard without text pastes nothing and leaves the selection as it is.
        CString clipboard;
        getClipboardText(clipboard);
        if (clipboard.isEmpty()) break;
        deleteSelection(true);
        pasteText(clipboard);
        if (m_owner) m_owner->redrawText();
        break;
    }
    default:
        if (code >= uiKey::kFirstCommand) break;
        if (code == ' ') pushSnapshot();
        deleteSelection(false);
        insertChar(unsigned(code), true);
        collapseSelection(true);
        break;
    }
}

// --- Pointer ------------------------------------------------------------------------------------

void CTextWrapper::pressAt(double x, double y, bool doubleClick) {
    updateLayout();
    const CTextLine* line = lineAt(y, false);
    if (!line || m_paragraphs[line->paragraph]->isDisabled) return;
    if (!m_isReadOnly) {
        if (doubleClick) {
            selectAll(true);
        } else {
            setPositionFromX(x, line, m_caret, true, true);
            collapseSelection(true);
        }
    }
    if (m_selectAllMode) selectAll(true);
}

void CTextWrapper::trackPointer(double x, double y, bool buttonHeld) {
    if (m_isParagraphHoverable) {
        const CTextLine* line = lineAt(y, false);
        int32_t hovered = -1;
        if (line && x >= 0.0 && x <= m_wrapWidth && !m_paragraphs[line->paragraph]->isDisabled)
            hovered = line->paragraph;
        setHoveredParagraph(hovered);
    }
    if (buttonHeld && !m_selectAllMode) {
        const CTextLine* line = lineAt(y, false);
        if (line) {
            invalidateHighlight();
            setPositionFromX(x, line, m_selectionEnd, false, false);
            m_selectionEnd.goalX = 0.0;
            updateSelectionRects();
            invalidateHighlight();
        }
    }
}

void CTextWrapper::releaseAt(double x, double y) {
    (void)x;
    const CTextLine* line = lineAt(y, false);
    if (!line || m_paragraphs[line->paragraph]->isDisabled) return;
    const CTextLine* anyLine = lineAt(y, true);
    if (anyLine && !m_paragraphs[anyLine->paragraph]->isSeparator()) setSelectedParagraph(anyLine->paragraph);
    if (m_selectAllMode) {
        m_selectAllMode = false;
        selectAll(true);
    }
}

bool CTextWrapper::isInactiveAt(double x, double y) {
    (void)x;
    const CTextLine* line = lineAt(y, false);
    return !line || m_paragraphs[line->paragraph]->isDisabled;
}

} // namespace tml
