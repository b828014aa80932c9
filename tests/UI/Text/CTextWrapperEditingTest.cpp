// The text model's editing: keys, typing limits, undo and redo, the selection highlight, focus and
// blinking, the pointer, and what the owner is asked to paint again.
#include "UI/Text/TextModelTestSupport.h"

#include "Core/Utf.h"

#include <random>

namespace tml::texteditingtest {

using namespace textmodeltest;

// Drives one text model through key strokes and pointer calls and compares what it then reports:
// texts, caret, selection, highlight rectangles, snapshot count and the events its owner received.
// start() loads the paragraphs, gives the model the focus and places the caret, press() feeds the
// keys, and texts(), caret() and selection() turn the result into short strings. Table rows and
// random runs call renew() first, while the other tests carry their state from one step to the
// next, so their steps cannot be reordered. The expected rectangles rest on the test font: a
// regular character advances 7, a line is 14 high and the text is 200 wide.
class TextEditingTest : public TextModelTestBase {
protected:
    // Texts (UTF-8: a character outside the basic plane is two code units), a caret, and the key
    // focus.
    void start(const std::vector<std::string>& paragraphs, int32_t paragraph, int32_t index) {
        // Indexes passed to start() count code units, not characters. In "a", a character outside
        // the basic plane and "b", index 3 is the place just before "b".
        model->clearParagraphs();
        for (const std::string& text : paragraphs) {
            CString unicode;
            unicode.assignUTF8(text.c_str());
            model->addParagraph(unicode);
        }
        // The first argument asks for everything to be selected, which would make the next key
        // replace the text; false leaves the selection empty. The caret is placed after the focus
        // is gained, so that the caller's position is the one that stands.
        model->gainFocus(false, false);
        model->moveCaretTo(paragraph, index);
    }

    // The selection as "anchor paragraph:index-end paragraph:index", empty when it is empty.
    std::string selection() {
        // A position holds a height and an index but no paragraph number, so the paragraph is
        // looked up through the line at that height. A height without a line gives -1 instead of a
        // null access.
        if (model->isSelectionEmpty()) return "";
        auto at = [this](const CTextPosition& p) {
            const CTextLine* line = model->lineAt(p.y, false);
            return std::to_string(line ? line->paragraph : -1) + ":" + std::to_string(p.index);
        };
        // The anchor comes first even when the selection runs backwards: a drag from paragraph 2
        // up to paragraph 0 reads "2:1-0:2".
        return at(model->selectionAnchor()) + "-" + at(model->selectionEnd());
    }
};

// Results write paragraphs parted by "|" and the caret as "paragraph:index". Crossing a paragraph
// boundary costs one step: from 0:1 in "ab|cd|ef", five Shift+Right go to 0:2, 1:0, 1:1, 1:2 and
// 2:0, so Backspace then leaves "aef". Left differs from Right here: from 1:0 it lands on 0:1, not
// 0:2, while Backspace at 1:0 joins the paragraphs with the caret at 0:2.
TEST_F(TextEditingTest, KeysEditAndMoveTheCaret) {
    const std::vector<KeyStroke> undoTwice = {KeyStroke{uiKey::kUndo}, KeyStroke{uiKey::kUndo}};
    const struct {
        const char* name;
        std::vector<std::string> texts;
        int32_t paragraph;
        int32_t index;
        std::vector<KeyStroke> keys;
        const char* result;
        const char* caret;
        // Rows that leave this out still check it: they expect no selection to be left after the
        // last key.
        const char* selection = "";
        // 0 means no limit. With 5, "abcd" takes the typed "x" and refuses the "y".
        int32_t maxLength = 0;
        const char* accept = "";
        // The number of snapshots the keys add, not the total. -1 leaves it unchecked.
        int32_t snapshots = -1;
        int32_t laterMaxLength = 0; // a maximum set after the texts, which may be longer
    } cases[] = {
        // Words.
        {.name = "ctrl+right stops before the space",
         .texts = {"abc def"},
         .paragraph = 0,
         .index = 0,
         .keys = {ctrl(uiKey::kRight)},
         .result = "abc def",
         .caret = "0:3"},
        {.name = "ctrl+left stops after the space",
         .texts = {"abc def"},
         .paragraph = 0,
         .index = 7,
         .keys = {ctrl(uiKey::kLeft)},
         .result = "abc def",
         .caret = "0:4"},
        {.name = "ctrl+delete",
         .texts = {"abc def"},
         .paragraph = 0,
         .index = 0,
         .keys = {ctrl(uiKey::kDelete)},
         .result = " def",
         .caret = "0:0"},
        {.name = "ctrl+backspace",
         .texts = {"abc def"},
         .paragraph = 0,
         .index = 7,
         .keys = {ctrl(uiKey::kBackspace)},
         .result = "abc ",
         .caret = "0:4"},
        {.name = "ctrl+right runs into the next paragraph",
         .texts = {"ab", "cd"},
         .paragraph = 0,
         .index = 2,
         .keys = {ctrl(uiKey::kRight)},
         .result = "ab|cd",
         .caret = "1:2"},
        // Paragraph boundaries count as one character.
        {.name = "right at the end",
         .texts = {"ab", "cd"},
         .paragraph = 0,
         .index = 2,
         .keys = {KeyStroke{uiKey::kRight}},
         .result = "ab|cd",
         .caret = "1:0"},
        {.name = "left from the start lands before the last character",
         .texts = {"ab", "cd"},
         .paragraph = 1,
         .index = 0,
         .keys = {KeyStroke{uiKey::kLeft}},
         .result = "ab|cd",
         .caret = "0:1"},
        {.name = "delete at the end joins",
         .texts = {"ab", "cd"},
         .paragraph = 0,
         .index = 2,
         .keys = {KeyStroke{uiKey::kDelete}},
         .result = "abcd",
         .caret = "0:2"},
        {.name = "backspace at the start joins",
         .texts = {"ab", "cd"},
         .paragraph = 1,
         .index = 0,
         .keys = {KeyStroke{uiKey::kBackspace}},
         .result = "abcd",
         .caret = "0:2"},
        {.name = "backspace at the very start",
         .texts = {"ab"},
         .paragraph = 0,
         .index = 0,
         .keys = {KeyStroke{uiKey::kBackspace}},
         .result = "ab",
         .caret = "0:0",
         .snapshots = 1},
        {.name = "delete at the very end",
         .texts = {"ab"},
         .paragraph = 0,
         .index = 2,
         .keys = {KeyStroke{uiKey::kDelete}},
         .result = "ab",
         .caret = "0:2",
         .snapshots = 1},
        // Markup is skipped.
        {.name = "right skips a tag",
         .texts = {"a[B]b"},
         .paragraph = 0,
         .index = 0,
         .keys = {KeyStroke{uiKey::kRight}},
         .result = "a[B]b",
         .caret = "0:4"},
        {.name = "left stays on the caret's line",
         .texts = {"ab\ncd"},
         .paragraph = 0,
         .index = 4,
         .keys = {KeyStroke{uiKey::kLeft}},
         .result = "ab\ncd",
         .caret = "0:3"},
        {.name = "left skips a tag",
         .texts = {"a[B]b"},
         .paragraph = 0,
         .index = 4,
         .keys = {KeyStroke{uiKey::kLeft}},
         .result = "a[B]b",
         .caret = "0:0"},
        // Typing.
        {.name = "a full paragraph takes no more",
         .texts = {"abcd"},
         .paragraph = 0,
         .index = 4,
         .keys = typed("xy"),
         .result = "abcdx",
         .caret = "0:5",
         .maxLength = 5},
        {.name = "rejected characters do nothing",
         .texts = {"12"},
         .paragraph = 0,
         .index = 2,
         .keys = typed("a3b"),
         .result = "123",
         .caret = "0:3",
         .accept = "0123456789"},
        {.name = "tab inserts four spaces",
         .texts = {"ab"},
         .paragraph = 0,
         .index = 1,
         .keys = {KeyStroke{uiKey::kTab}},
         .result = "a    b",
         .caret = "0:5"},
        {.name = "ctrl+enter inserts a line feed",
         .texts = {"ab"},
         .paragraph = 0,
         .index = 1,
         .keys = {ctrl(uiKey::kEnter)},
         .result = "a\nb",
         .caret = "0:2"},
        {.name = "enter splits",
         .texts = {"ab"},
         .paragraph = 0,
         .index = 1,
         .keys = {KeyStroke{uiKey::kEnter}},
         .result = "a|b",
         .caret = "1:0"},
        {.name = "typing replaces the selection",
         .texts = {"ab", "cd"},
         .paragraph = 0,
         .index = 1,
         .keys = {KeyStroke{uiKey::kSelectAll}, KeyStroke{'x'}},
         .result = "x",
         .caret = "0:1"},
        {.name = "a selection across paragraphs is deleted",
         .texts = {"ab", "cd", "ef"},
         .paragraph = 0,
         .index = 1,
         .keys = {shifted(uiKey::kRight), shifted(uiKey::kRight), shifted(uiKey::kRight),
                  shifted(uiKey::kRight), shifted(uiKey::kRight), KeyStroke{uiKey::kBackspace}},
         .result = "aef",
         .caret = "0:1"},
        {.name = "other command codes do nothing",
         .texts = {"ab"},
         .paragraph = 0,
         .index = 1,
         .keys = {KeyStroke{uiKey::kInsert}, KeyStroke{uiKey::kAlt}, KeyStroke{0x7F10}, KeyStroke{0x12345},
                  KeyStroke{-5}},
         .result = "ab",
         .caret = "0:1"},
        // Undo and redo by snapshots: the space pushes the state before it.
        // The state before the space, and the text Undo took back, kept for Redo.
        {.name = "undo",
         .texts = {""},
         .paragraph = 0,
         .index = 0,
         .keys = {KeyStroke{'a'}, KeyStroke{'b'}, KeyStroke{' '}, KeyStroke{'c'}, KeyStroke{'d'},
                  KeyStroke{uiKey::kUndo}},
         .result = "ab",
         .caret = "0:2",
         .snapshots = 2},
        {.name = "a second undo does nothing",
         .texts = {""},
         .paragraph = 0,
         .index = 0,
         .keys = {KeyStroke{'a'}, KeyStroke{'b'}, KeyStroke{' '}, KeyStroke{'c'}, KeyStroke{uiKey::kUndo},
                  KeyStroke{uiKey::kUndo}},
         .result = "ab",
         .caret = "0:2"},
        {.name = "redo brings back what undo took",
         .texts = {""},
         .paragraph = 0,
         .index = 0,
         .keys = {KeyStroke{'a'}, KeyStroke{'b'}, KeyStroke{' '}, KeyStroke{'c'}, KeyStroke{uiKey::kUndo},
                  KeyStroke{uiKey::kUndo}, KeyStroke{uiKey::kRedo}},
         .result = "ab c",
         .caret = "0:4"},
        {.name = "redo twice and undo again",
         .texts = {""},
         .paragraph = 0,
         .index = 0,
         .keys = {KeyStroke{'a'}, KeyStroke{' '}, KeyStroke{'b'}, KeyStroke{' '}, KeyStroke{'c'},
                  KeyStroke{uiKey::kUndo}, KeyStroke{uiKey::kUndo}, KeyStroke{uiKey::kRedo},
                  KeyStroke{uiKey::kRedo}, KeyStroke{uiKey::kRedo}, KeyStroke{uiKey::kUndo}},
         .result = "a b",
         .caret = "0:3"},
        {.name = "typing after undo drops the redo",
         .texts = {""},
         .paragraph = 0,
         .index = 0,
         .keys = {KeyStroke{'a'}, KeyStroke{'b'}, KeyStroke{' '}, KeyStroke{'c'}, KeyStroke{uiKey::kUndo},
                  KeyStroke{'x'}, KeyStroke{uiKey::kRedo}},
         .result = "abx",
         .caret = "0:3"},
        {.name = "typing after redo is undone and redone",
         .texts = {""},
         .paragraph = 0,
         .index = 0,
         .keys = {KeyStroke{'a'}, KeyStroke{' '}, KeyStroke{'b'}, KeyStroke{uiKey::kUndo},
                  KeyStroke{uiKey::kRedo}, KeyStroke{'e'}, KeyStroke{uiKey::kUndo}, KeyStroke{uiKey::kRedo}},
         .result = "a be",
         .caret = "0:4"},
        {.name = "undo brings back a paragraph longer than the maximum",
         .texts = {"abcdefghijklmnopq"},
         .paragraph = 0,
         .index = 17,
         .keys = {KeyStroke{' '}, KeyStroke{uiKey::kUndo}},
         .result = "abcdefghijklmnopq",
         .caret = "0:17",
         .laterMaxLength = 12},
        {.name = "a join longer than the maximum keeps its text",
         .texts = {"abcdefgh", "ijklmnop"},
         .paragraph = 0,
         .index = 8,
         .keys = {KeyStroke{uiKey::kDelete}, KeyStroke{'x'}},
         .result = "abcdefghijklmnop",
         .caret = "0:8",
         .maxLength = 12},
        // A character outside the basic plane is two code units that stay together; the test font
        // has no glyph for it, so it takes no room on the line.
        {.name = "backspace deletes both halves",
         .texts = {"a\xF0\x9F\x98\x80"
                   "b"},
         .paragraph = 0,
         .index = 3,
         .keys = {KeyStroke{uiKey::kBackspace}},
         .result = "ab",
         .caret = "0:1"},
        {.name = "delete deletes both halves",
         .texts = {"ab\xF0\x9F\x98\x80"},
         .paragraph = 0,
         .index = 2,
         .keys = {KeyStroke{uiKey::kDelete}},
         .result = "ab",
         .caret = "0:2"},
        {.name = "right steps over both halves",
         .texts = {"a\xF0\x9F\x98\x80"},
         .paragraph = 0,
         .index = 1,
         .keys = {KeyStroke{uiKey::kRight}, KeyStroke{uiKey::kBackspace}},
         .result = "a",
         .caret = "0:1"},
        // Lines.
        {.name = "page down to the last line at the goal",
         .texts = {"abcdef", "abcdef", "abcdef"},
         .paragraph = 1,
         .index = 2,
         .keys = {KeyStroke{uiKey::kPageDown}},
         .result = "abcdef|abcdef|abcdef",
         .caret = "2:2"},
        {.name = "page down on the last line goes to its end",
         .texts = {"abcdef", "abcdef", "abcdef"},
         .paragraph = 1,
         .index = 2,
         .keys = {KeyStroke{uiKey::kPageDown}, KeyStroke{uiKey::kPageDown}},
         .result = "abcdef|abcdef|abcdef",
         .caret = "2:6"},
        {.name = "page up stops at the first line",
         .texts = {"abcdef", "ab", "abcdef"},
         .paragraph = 2,
         .index = 4,
         .keys = {KeyStroke{uiKey::kPageUp}},
         .result = "abcdef|ab|abcdef",
         .caret = "0:4"},
        {.name = "up keeps the goal over a short line",
         .texts = {"abcdef", "ab", "abcdef"},
         .paragraph = 2,
         .index = 4,
         .keys = {KeyStroke{uiKey::kUp}, KeyStroke{uiKey::kUp}},
         .result = "abcdef|ab|abcdef",
         .caret = "0:4"},
        {.name = "up on the first line goes to its start",
         .texts = {"abcdef"},
         .paragraph = 0,
         .index = 3,
         .keys = {KeyStroke{uiKey::kUp}},
         .result = "abcdef",
         .caret = "0:0"},
        {.name = "shift+home selects back to the line start",
         .texts = {"hello world"},
         .paragraph = 0,
         .index = 5,
         .keys = {shifted(uiKey::kHome)},
         .result = "hello world",
         .caret = "0:0",
         .selection = "0:5-0:0"},
        {.name = "end",
         .texts = {"hello world"},
         .paragraph = 0,
         .index = 5,
         .keys = {KeyStroke{uiKey::kEnd}},
         .result = "hello world",
         .caret = "0:11"},
        {.name = "ctrl+end goes to the last line",
         .texts = {"ab", "cd"},
         .paragraph = 0,
         .index = 0,
         .keys = {ctrl(uiKey::kEnd)},
         .result = "ab|cd",
         .caret = "1:2"},
        {.name = "ctrl+home goes to the first line",
         .texts = {"ab", "cd"},
         .paragraph = 1,
         .index = 1,
         .keys = {ctrl(uiKey::kHome)},
         .result = "ab|cd",
         .caret = "0:0"},
        {.name = "shift+right then delete",
         .texts = {"abcdef"},
         .paragraph = 0,
         .index = 1,
         .keys = {shifted(uiKey::kRight), shifted(uiKey::kRight), KeyStroke{uiKey::kDelete}},
         .result = "adef",
         .caret = "0:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        // The limits must be in place before start() adds the texts, because adding a paragraph
        // cuts it to the maximum. Joining does not cut: with a maximum of 12, two paragraphs of 8
        // become one of 16, and only the "x" typed afterwards is refused.
        model->setMaxParagraphLength(c.maxLength);
        model->setAcceptChars(CString(c.accept));
        start(c.texts, c.paragraph, c.index);
        // Set only now, so that the 17 characters of the row are already stored; a maximum of 12
        // set earlier would have cut them on the way in. The row then shows that Undo restores all
        // 17.
        if (c.laterMaxLength > 0) model->setMaxParagraphLength(c.laterMaxLength);
        // Taken after start(), so that snapshots made while setting up do not count.
        const int32_t snapshotsBefore = model->snapshotCount();
        // press() returns true when a key ends the edit, as Escape does. No row holds such a key.
        EXPECT_FALSE(press(c.keys));
        EXPECT_EQ(texts(), c.result);
        EXPECT_EQ(caret(), c.caret);
        EXPECT_EQ(selection(), c.selection);
        if (c.snapshots >= 0) {
            // A deleting key adds its snapshot even when there is nothing to delete: Backspace at
            // 0:0 in "ab" leaves the text alone and still counts 1.
            EXPECT_EQ(model->snapshotCount() - snapshotsBefore, c.snapshots);
        }
    }
}

// Random runs of editing keys over wrapped paragraphs holding characters outside the basic plane,
// with and without a maximum length (also one set after texts that are longer), pasting such
// characters too: after every key the caret lies in its paragraph's text, no surrogate pair is
// split, and Undo followed by Redo gives back the same text.
TEST_F(TextEditingTest, RandomEditsKeepTheTextWholeAndUndoThenRedoReturnsIt) {
    // Cut, Copy and Paste below go through this headless clipboard, which must live as long as the
    // runs do.
    ClipboardGuard clipboard;
    // Each entry is pressed as a whole, and its first key names the step in a failure message, so
    // no entry may be empty. Undo and Redo are in the list too, so the runs also edit from the
    // middle of the history.
    const std::vector<std::vector<KeyStroke>> strokes = {
        typed("a"),
        typed("x"),
        typed(" "),
        {KeyStroke{uiKey::kBackspace}},
        {KeyStroke{uiKey::kDelete}},
        {ctrl(uiKey::kBackspace)},
        {ctrl(uiKey::kDelete)},
        {KeyStroke{uiKey::kLeft}},
        {KeyStroke{uiKey::kRight}},
        {ctrl(uiKey::kLeft)},
        {ctrl(uiKey::kRight)},
        {shifted(uiKey::kLeft)},
        {shifted(uiKey::kRight)},
        {KeyStroke{uiKey::kUp}},
        {KeyStroke{uiKey::kDown}},
        {KeyStroke{uiKey::kHome}},
        {KeyStroke{uiKey::kEnd}},
        {shifted(uiKey::kEnd)},
        {KeyStroke{uiKey::kEnter}},
        {ctrl(uiKey::kEnter)},
        {KeyStroke{uiKey::kTab}},
        {KeyStroke{uiKey::kUndo}},
        {KeyStroke{uiKey::kRedo}},
        {KeyStroke{uiKey::kSelectAll}},
        {KeyStroke{uiKey::kCut}},
        {KeyStroke{uiKey::kCopy}},
        {KeyStroke{uiKey::kPaste}},
    };
    // Every code unit of every paragraph, paragraphs parted by "|".
    const auto units = [this] {
        // The units are copied without any conversion, so that half of a surrogate pair left alone
        // stays visible to the check below.
        std::u16string out;
        for (int32_t i = 0; i < model->paragraphCount(); ++i) {
            // The separator also keeps a high half at the end of one paragraph from passing as the
            // partner of a low half at the start of the next.
            if (i > 0) out += u'|';
            const CString& text = model->getParagraph(i)->text;
            for (int j = 0; j < text.length(); ++j) out += char16_t(text.unitAt(j));
        }
        return out;
    };
    // The fixed seed makes a failing run come back the same. Every draw moves the sequence on, so
    // adding or removing a pick() changes all that follows it.
    std::mt19937 random(90);
    // Gives 0 to count - 1; count must not be 0.
    const auto pick = [&random](size_t count) { return size_t(random() % count); };
    for (int run = 0; run < 200; ++run) {
        renew();
        // 0 is listed twice, so that about half of the runs have no maximum.
        const int32_t maxLength = std::vector<int32_t>{0, 0, 6, 12}[pick(4)];
        const bool later = pick(2) == 0;
        // Set before the texts, the maximum cuts them: with 6, the first paragraph keeps only
        // "abcde", because the pair after it would need units 6 and 7. Set after them, it leaves
        // paragraphs longer than the maximum for the keys to work on.
        if (!later) model->setMaxParagraphLength(maxLength);
        const char* const pair = "\xF0\x9F\x98\x80";
        // The caret is drawn from 0 to 19 whatever the paragraph holds. The first has 19 units
        // uncut, so 19 is its end and 6 lies between the two halves of its pair, while the third
        // is empty. The checks after the first key cover such starting places as well.
        start({std::string("abcde") + pair + "fghijklmnopq", std::string("two ") + pair + pair + " words", "",
               std::string("a rather long paragraph ") + pair + " that wraps onto lines"},
              int32_t(pick(4)), int32_t(pick(20)));
        if (later) model->setMaxParagraphLength(maxLength);
        // The line feed makes a paste split the paragraph, and the pairs give it characters that a
        // maximum may only cut between. A later Cut or Copy in the same run can replace this text.
        clipboard.backend.setClipboardText(std::string("x") + pair + "y\n" + pair + pair);
        for (int step = 0; step < 60; ++step) {
            const std::vector<KeyStroke>& keys = strokes[pick(strokes.size())];
            // Built before the key is pressed, so that a failure shows the text the key was
            // applied to and not the damaged result.
            std::string what = "run " + std::to_string(run) + " step " + std::to_string(step) + " key " +
                               std::to_string(keys[0].code) + " in " + texts();
            press(keys);
            SCOPED_TRACE(what);
            const CTextLine* line = model->lineAt(model->caret().y, false);
            // The line is read just below, so a caret that lies on no line has to end the test
            // here. The assertions in this loop all stop at the first failure, since further keys
            // on a broken state would tell nothing.
            ASSERT_NE(line, nullptr);
            const int32_t length = model->getParagraph(line->paragraph)->text.length();
            ASSERT_GE(model->caret().index, 0);
            // The length itself is allowed: it is the caret's place after the last unit.
            ASSERT_LE(model->caret().index, length);
            const std::u16string text = units();
            for (size_t i = 0; i < text.size(); ++i) {
                // A high half needs a low half right after it, a low half needs a high half right
                // before it, and any other unit passes. The index tests come first, so the first
                // and the last unit never look outside the text.
                const bool paired = isHighSurrogate(text[i])
                                        ? i + 1 < text.size() && isLowSurrogate(text[i + 1])
                                    : isLowSurrogate(text[i]) ? i > 0 && isHighSurrogate(text[i - 1])
                                                              : true;
                ASSERT_TRUE(paired) << "at " << i;
            }
            // Steps with a negative snapshot index are passed over without drawing a number; of
            // the others about one in four goes on to Undo and Redo.
            if (model->snapshotIndex() < 0 || pick(4) != 0) continue;
            // These two keys act on the run's own model, so the next step goes on from the history
            // they leave behind.
            press({KeyStroke{uiKey::kUndo}, KeyStroke{uiKey::kRedo}});
            ASSERT_TRUE(units() == text) << texts();
        }
    }
}

TEST_F(TextEditingTest, EscapeEndsTheEditAndBlinkingSkipsATickAfterAKey) {
    start({"abc", "de"}, 0, 1);
    press({shifted(uiKey::kRight)});
    EXPECT_EQ(selection(), "0:1-0:2");
    EXPECT_FALSE(model->escapePressed());
    // Escape drops the selection but keeps the text, and press() reports the end of the edit.
    EXPECT_TRUE(press({KeyStroke{uiKey::kEscape}}));
    EXPECT_TRUE(model->escapePressed());
    EXPECT_EQ(selection(), "");
    EXPECT_EQ(texts(), "abc|de");

    // A key keeps the caret shown through the next tick; then it blinks.
    EXPECT_TRUE(model->isCaretVisible());
    model->blinkCaret();
    EXPECT_TRUE(model->isCaretVisible());
    model->blinkCaret();
    EXPECT_FALSE(model->isCaretVisible());
    model->blinkCaret();
    EXPECT_TRUE(model->isCaretVisible());

    // Losing the focus drops caret and selection; gaining it clears Escape.
    press({shifted(uiKey::kLeft)});
    model->loseFocus();
    EXPECT_FALSE(model->isCaretVisible());
    // A height of -1 is the mark for no caret; no line is found there.
    EXPECT_EQ(model->caret().y, -1.0);
    EXPECT_EQ(selection(), "");
    EXPECT_EQ(model->selectionRect(0), CRect{});
    // Without a caret line keys do nothing.
    press(typed("x"));
    EXPECT_EQ(texts(), "abc|de");
    model->gainFocus(true, false);
    EXPECT_FALSE(model->escapePressed());
    EXPECT_EQ(selection(), "0:0-1:2");
    // Selecting everything does not move the caret to the selection's end at 1:2. It stays on the
    // first line, at that line's end.
    EXPECT_EQ(caret(), "0:3");

    // Vertically centred text: selecting all puts the caret on the first line where it is drawn.
    model->loseFocus();
    model->setTextAlignmentV(0);
    // Two lines of 14 in a height of 100 leave 72 free, so the first line is drawn at 36. A caret
    // put at height 0 would find no line, and the key below would do nothing.
    model->setViewHeight(100.0);
    model->gainFocus(true, false);
    EXPECT_EQ(caret(), "0:3");
    press(typed("x"));
    EXPECT_EQ(texts(), "x");
}

TEST_F(TextEditingTest, TheHighlightCoversTheSelectedText) {
    setTexts({"abcdef", "ghij", "klm"});
    dragSelect(0, 1, 0, 4);
    // The rectangles are the first line, the block between and the last line. Characters 1 to 3
    // start at 1 * 7 = 7 and take 3 * 7 + 1 = 22; a selection within one line needs only the first
    // rectangle.
    EXPECT_EQ(model->selectionRect(0), (CRect{7, 0, 22, 14}));
    EXPECT_EQ(model->selectionRect(1), CRect{});
    EXPECT_EQ(model->selectionRect(2), CRect{});
    // Dragged backwards: the same rectangle.
    dragSelect(0, 4, 0, 1);
    EXPECT_EQ(model->selectionRect(0), (CRect{7, 0, 22, 14}));

    dragSelect(2, 1, 0, 2);
    EXPECT_EQ(selection(), "2:1-0:2");
    // The selection leaves the first line at index 2, so its bar runs from 2 * 7 = 14 to the right
    // edge at 200. The middle line is covered at full width, and the last one up to index 1, 7 + 1
    // = 8 wide.
    EXPECT_EQ(model->selectionRect(0), (CRect{14, 0, 200 - 14, 14}));
    EXPECT_EQ(model->selectionRect(1), (CRect{0, 14, 200, 14}));
    EXPECT_EQ(model->selectionRect(2), (CRect{0, 28, 8, 14}));

    // Next lines: no middle block.
    dragSelect(0, 2, 1, 1);
    EXPECT_EQ(model->selectionRect(1), (CRect{0, 14, 200, 0}));

    // Read-only text shows no highlight.
    model->setReadOnly(true);
    model->updateSelectionRects();
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(model->selectionRect(i), CRect{});
}

TEST_F(TextEditingTest, ThePointerPlacesTheCaretAndSelectsOnlyEnabledParagraphs) {
    model->setParagraphSelectable(true);
    // The marker disables the second paragraph and is not part of its stored text, which is why
    // the texts at the end read "def".
    setTexts({"abc", "[N/A]def", CTextParagraph::kSeparatorText, "ghi"});
    // Lines at 0, 14, 28 (the rule, 4 high) and 32.
    const struct {
        double y;
        bool inactive;
    } places[] = {{1, false}, {15, true}, {29, true}, {33, false}, {60, true}};
    // The last line ends at 32 + 14 = 46, so 60 lies below the text and counts as inactive too.
    for (const auto& p : places) EXPECT_EQ(model->isInactiveAt(0.0, p.y), p.inactive) << p.y;

    for (double y : {15.0, 29.0, 60.0}) {
        SCOPED_TRACE(y);
        model->pressAt(3.0, y, false);
        model->releaseAt(3.0, y);
        EXPECT_EQ(model->caret().y, -1.0);
        EXPECT_EQ(model->selectedParagraph(), -1);
    }

    model->pressAt(10.0, 33.0, false);
    // The second character spans 7 to 14 and 10 is nearer to its left edge, so the caret goes
    // before it. The goal column is that edge, 7, and not the pointer's 10.
    EXPECT_EQ(caret(), "3:1");
    EXPECT_EQ(model->caret().goalX, 7.0);
    model->releaseAt(10.0, 33.0);
    EXPECT_EQ(model->selectedParagraph(), 3);

    // A double click selects everything.
    model->pressAt(3.0, 1.0, true);
    EXPECT_EQ(selection(), "0:0-3:3");

    // A press between two characters with a tag between them lands after the tag.
    setTexts({"a[B]b"});
    // The three markup characters take no room, so indexes 1 to 4 all lie at x 7. The last of them
    // is chosen, which puts typed text behind the tag.
    for (double x : {6.0, 7.0, 8.0}) {
        model->pressAt(x, 1.0, false);
        EXPECT_EQ(caret(), "0:4") << x;
        model->releaseAt(x, 1.0);
    }
    setTexts({"abc", "[N/A]def", CTextParagraph::kSeparatorText, "ghi"});

    // Select-all mode keeps everything selected through a press and drag until the release.
    model->loseFocus();
    model->gainFocus(true, true);
    EXPECT_TRUE(model->isSelectAllMode());
    model->pressAt(10.0, 1.0, false);
    // The third argument says that the button is held. Outside select-all mode such a move would
    // drag the selection's end along.
    model->trackPointer(3.0, 33.0, true);
    EXPECT_EQ(selection(), "0:0-3:3");
    model->releaseAt(3.0, 1.0);
    EXPECT_FALSE(model->isSelectAllMode());
    EXPECT_EQ(selection(), "0:0-3:3");
    // The place of the release decides the paragraph: the drag went as far as paragraph 3, but the
    // button came up at height 1.
    EXPECT_EQ(model->selectedParagraph(), 0);

    // Read-only text takes no caret from the pointer and no key; the release still selects.
    model->loseFocus();
    model->setReadOnly(true);
    // Select-all mode is asked for again, but read-only text does not enter it.
    model->gainFocus(true, true);
    EXPECT_FALSE(model->isSelectAllMode());
    model->pressAt(10.0, 33.0, false);
    EXPECT_EQ(model->caret().y, -1.0);
    model->releaseAt(10.0, 33.0);
    EXPECT_EQ(model->selectedParagraph(), 3);
    model->pressAt(3.0, 1.0, true);
    EXPECT_EQ(selection(), "");
    press(typed("x"));
    EXPECT_EQ(texts(), "abc|def|" + std::string(CTextParagraph::kSeparatorText) + "|ghi");
}

TEST_F(TextEditingTest, HoverFollowsThePointerOverEnabledParagraphs) {
    setTexts({"a", "[N/A]b", "c"});
    model->trackPointer(5.0, 1.0, false);
    EXPECT_EQ(model->hoveredParagraph(), -1); // not hoverable
    model->setParagraphHoverable(true);
    // The rows run in order, each starting from the hover the one before left. The right edge
    // belongs to the text, so x 200 still hits and 201 does not; going from (5, 29) to (200, 29)
    // stays on paragraph 2 and paints nothing.
    const struct {
        double x;
        double y;
        int32_t hovered;
    } moves[] = {{5, 1, 0}, {5, 15, -1}, {5, 29, 2}, {200, 29, 2}, {201, 29, -1}, {0, 1, 0}, {-1, -1, -1}};
    for (const auto& m : moves) {
        // Cleared for each move, so that the count covers this one alone.
        owner.clear();
        const int32_t before = model->hoveredParagraph();
        model->trackPointer(m.x, m.y, false);
        EXPECT_EQ(model->hoveredParagraph(), m.hovered) << m.x << " " << m.y;
        // A change paints the old and the new bar again.
        EXPECT_EQ(owner.count("refresh"), before == m.hovered ? 0 : 2) << m.x << " " << m.y;
    }
}

TEST_F(TextEditingTest, TheOwnerPaintsWhatChangedAfterRefreshingItsCells) {
    start({"ab", "cd"}, 0, 2);
    owner.clear();
    press(typed("x"));
    // Without any event the loop below would pass without having checked a thing.
    ASSERT_FALSE(owner.events.empty());
    for (size_t i = 0; i < owner.events.size(); ++i) {
        // Matches events that begin with "rect". Each must directly follow its own "refresh"; one
        // refresh for several rectangles is not enough.
        if (owner.events[i].rfind("rect", 0) == 0) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(owner.events[i - 1], "refresh") << i;
        }
    }
    // The paragraph's bar before and after, the old and the new caret.
    EXPECT_GE(owner.count("rect (-4.00 0.00; 208.00 x 15.00)"), 2);
    EXPECT_GE(owner.count("rect (14.00 0.00; 2.00 x 14.00)"), 1);
    EXPECT_GE(owner.count("rect (21.00 0.00; 2.00 x 14.00)"), 1);
    // A typed character that stays on its line must not cost a redraw of the whole view or a new
    // layout by the owner.
    EXPECT_EQ(owner.count("redraw"), 0);
    EXPECT_EQ(owner.count("layout"), 0);

    // Enter paints the bars of both parts.
    owner.clear();
    press({KeyStroke{uiKey::kEnter}});
    // The caret stood at the end of "abx", so the new paragraph is empty; its bar is painted at
    // height 14 all the same.
    EXPECT_GE(owner.count("rect (-4.00 14.00; 208.00 x 15.00)"), 1);

    // Undo and redo redraw the whole view.
    owner.clear();
    press({KeyStroke{uiKey::kUndo}});
    EXPECT_EQ(owner.count("redraw"), 1);
    press({KeyStroke{uiKey::kRedo}});
    // The events were not cleared in between, so this is Undo's redraw plus Redo's.
    EXPECT_EQ(owner.count("redraw"), 2);

    // A text model without an owner edits all the same.
    CTextWrapper alone(nullptr);
    // Null means that the fonts were taken; an error would come back as an object.
    ASSERT_EQ(alone.setFontObject(fonts.get()), nullptr);
    alone.gainFocus(true, false);
    bool end = false;
    alone.handleKey('q', false, false, end);
    // No paragraph was added: the model keeps an empty one of its own, and the key goes into that.
    EXPECT_EQ(narrow(alone.getParagraph(0)->text), "q");
}

} // namespace tml::texteditingtest
