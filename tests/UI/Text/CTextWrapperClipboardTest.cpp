// The text model and the clipboard (the headless system backend): copying joins paragraphs with
// CR LF and writes line feeds inside them as "[BR]", pasting splits at line feeds, and a clipboard
// without text changes nothing.
#include "UI/Text/TextModelTestSupport.h"

namespace tml::textclipboardtest {

using namespace textmodeltest;

class TextClipboardTest : public TextModelTestBase {
protected:
    void start(const std::vector<std::string>& paragraphs, int32_t paragraph, int32_t index) {
        setTexts(paragraphs);
        model->gainFocus(false, false);
        model->moveCaretTo(paragraph, index);
    }

    ClipboardGuard clipboard;
};

TEST_F(TextClipboardTest, CopyJoinsParagraphsWithCrLfAndMarksLineBreaks) {
    const struct {
        std::vector<std::string> texts;
        int32_t fromParagraph;
        int32_t fromIndex;
        int32_t toParagraph;
        int32_t toIndex;
        const char* copied;
    } cases[] = {
        {{"one two", "mid\ndle", "three four"}, 0, 4, 2, 5, "two\r\nmid[BR]dle\r\nthree"},
        {{"one two", "mid\ndle", "three four"}, 2, 5, 0, 4, "two\r\nmid[BR]dle\r\nthree"},
        {{"a\nbc"}, 0, 0, 0, 4, "a\nbc"}, // within a paragraph as it is
        {{"abc", ""}, 0, 1, 1, 0, "bc\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copied);
        setTexts(c.texts);
        dragSelect(c.fromParagraph, c.fromIndex, c.toParagraph, c.toIndex);
        press({ctrl(uiKey::kCopy)});
        EXPECT_EQ(clipboard.backend.clipboardText(), c.copied);
    }

    // An empty selection leaves the clipboard as it is.
    clipboard.backend.setClipboardText("kept");
    start({"abc"}, 0, 1);
    press({KeyStroke{uiKey::kCopy}});
    EXPECT_EQ(clipboard.backend.clipboardText(), "kept");
}

TEST_F(TextClipboardTest, PasteSplitsAtLineFeedsWithinTheRoomAndTheAcceptedCharacters) {
    const struct {
        const char* clipboard;
        std::vector<std::string> texts;
        int32_t paragraph;
        int32_t index;
        const char* result;
        const char* caret;
        int32_t maxLength = 0;
        const char* accept = "";
    } cases[] = {
        {"one\n\ntwo[BR]three\n", {""}, 0, 0, "one|two\nthree", "1:9"},
        {"one\r\n\r\ntwo[BR]three\r\n", {""}, 0, 0, "one||two\nthree", "2:9"},
        {"12a3\n4", {""}, 0, 0, "1234", "0:4", 0, "0123456789"},
        {"xyz", {"abc"}, 0, 3, "abcxy", "0:5", 5},
        {"x\ny", {"ab"}, 0, 1, "ax|yb", "1:1"},
        {"[BR", {"ab"}, 0, 1, "a[BRb", "0:4"},
        // What does not fit is cut before a character outside the basic plane, not inside it.
        {"c\xF0\x9F\x98\x80", {"a"}, 0, 1, "ac", "0:2", 3},
        {"\xF0\x9F\x98\x80", {"ab"}, 0, 2, "ab", "0:2", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboard);
        renew();
        model->setMaxParagraphLength(c.maxLength);
        model->setAcceptChars(CString(c.accept));
        start(c.texts, c.paragraph, c.index);
        clipboard.backend.setClipboardText(c.clipboard);
        owner.clear();
        press({KeyStroke{uiKey::kPaste}});
        EXPECT_EQ(texts(), c.result);
        EXPECT_EQ(caret(), c.caret);
        EXPECT_TRUE(model->isSelectionEmpty());
        EXPECT_EQ(owner.count("redraw"), 1);
    }
}

TEST_F(TextClipboardTest, CopyAndPasteRoundTripThroughTheClipboard) {
    // Three paragraphs, one with a line break, one with characters beyond ASCII.
    const std::vector<std::string> paragraphs = {"first line", "second\nhalf", "caf\xC3\xA9 \xE2\x82\xAC"};
    model->clearParagraphs();
    for (const std::string& text : paragraphs) {
        CString unicode;
        unicode.assignUTF8(text.c_str());
        model->addParagraph(unicode);
    }
    model->gainFocus(true, false);
    press({KeyStroke{uiKey::kCopy}});
    EXPECT_EQ(clipboard.backend.clipboardText(), "first line\r\nsecond[BR]half\r\ncaf\xC3\xA9 \xE2\x82\xAC");

    // Cut, then paste back.
    press({KeyStroke{uiKey::kCut}});
    EXPECT_EQ(texts(), "");
    press({KeyStroke{uiKey::kPaste}});
    EXPECT_EQ(texts(), "first line|second\nhalf|caf\xC3\xA9 \xE2\x82\xAC");
    // Undo takes the paste back, then the cut.
    press({KeyStroke{uiKey::kUndo}});
    EXPECT_EQ(texts(), "");
    press({KeyStroke{uiKey::kUndo}});
    EXPECT_EQ(texts(), "first line|second\nhalf|caf\xC3\xA9 \xE2\x82\xAC");
}

TEST_F(TextClipboardTest, AClipboardWithoutTextPastesNothingAndKeepsTheSelection) {
    const struct {
        const char* name;
        void (*prepare)(CHeadlessSystemBackend&);
        const char* afterCut;
    } clipboards[] = {
        {"unavailable",
         [](CHeadlessSystemBackend& b) {
             b.setClipboardText("text");
             b.setClipboardAvailable(false);
         },
         "abc|def"},
        {"a picture", [](CHeadlessSystemBackend& b) { b.putOtherOnClipboard(); }, "a|def"},
        {"empty text", [](CHeadlessSystemBackend& b) { b.setClipboardText(""); }, "a|def"},
    };
    for (const auto& c : clipboards) {
        SCOPED_TRACE(c.name);
        ClipboardGuard own;
        c.prepare(own.backend);
        renew();
        start({"abc", "def"}, 0, 1);
        press({shifted(uiKey::kRight), shifted(uiKey::kRight)});
        press({KeyStroke{uiKey::kPaste}});
        EXPECT_EQ(texts(), "abc|def");
        EXPECT_FALSE(model->isSelectionEmpty());
        EXPECT_EQ(model->snapshotCount(), 0);
        // A cut that the clipboard refuses keeps the text.
        press({KeyStroke{uiKey::kCut}});
        EXPECT_EQ(texts(), c.afterCut);
    }
}

} // namespace tml::textclipboardtest
