#pragma once
// The text model tests' fixture: a model with the test fonts and a recording owner, a box 200
// pixels wide, and the helpers that describe lines and runs and drive keys.
#include "Platform/CHeadlessSystemBackend.h"
#include "UI/CTextWrapper.h"
#include "UI/Text/TextModelFixtures.h"
#include "UI/UIKeyCode.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tml::textmodeltest {

// A key with its modifiers.
struct KeyStroke {
    int32_t code;
    bool control = false;
    bool shift = false;
};

inline KeyStroke ctrl(int32_t code) {
    return KeyStroke{code, true, false};
}
inline KeyStroke shifted(int32_t code) {
    return KeyStroke{code, false, true};
}
// The keys that type text.
inline std::vector<KeyStroke> typed(const char* text) {
    std::vector<KeyStroke> keys;
    for (const char* c = text; *c; ++c) keys.push_back(KeyStroke{int32_t(uint8_t(*c))});
    return keys;
}

inline std::string narrow(const CString& text) {
    return std::string(text.toUTF8().chars8(), size_t(text.toUTF8().length()));
}

class TextModelTestBase : public ::testing::Test {
protected:
    TextModelTestBase() : fonts(makeTestFontObject()) {
        renew();
        for (int32_t style : {CFontObject::kRegular, CFontObject::kBold, CFontObject::kSuperscript})
            for (const CImage* image : fonts->font(style)->images())
                if (image)
                    styleOf[image] = style == CFontObject::kRegular ? 'r'
                                     : style == CFontObject::kBold  ? 'b'
                                                                    : 's';
        for (const CImage* image : owner.buttons().images()) styleOf[image] = 'i';
    }

    // A fresh model with the test fonts, left-aligned text in a box 200 wide.
    void renew() {
        held = std::make_unique<CTextWrapper>(&owner);
        model = held.get();
        EXPECT_EQ(model->setFontObject(fonts.get()), nullptr);
        model->setWrapWidth(200.0);
        model->setTextAlignment(CTextWrapper::kAlignLeft);
    }

    // The paragraphs given, replacing those there.
    void setTexts(const std::vector<std::string>& texts) {
        model->clearParagraphs();
        for (const std::string& text : texts) model->addParagraph(CString(text.c_str()));
    }

    // Every paragraph text, joined by "|".
    std::string texts() {
        std::string out;
        for (int32_t i = 0; i < model->paragraphCount(); ++i) {
            if (i > 0) out += "|";
            out += narrow(model->getParagraph(i)->text);
        }
        return out;
    }

    // The lines of paragraph i: "FIRST: RUN RUN ... / FIRST: ...", each run its character index,
    // then r, b or s for a regular, bold or superscript glyph or i for an image, then its colour
    // when it is not 0.
    std::string lines(int32_t i) {
        std::string out;
        for (const CTextLine* line : model->getParagraph(i)->lines) {
            if (!out.empty()) out += " / ";
            out += std::to_string(line->firstChar);
            out += ':';
            for (const CTextRun& run : line->runs) {
                out += ' ';
                out += std::to_string(run.charIndex);
                auto found = styleOf.find(run.image);
                out += found == styleOf.end() ? '?' : found->second;
                if (run.colour != 0) out += std::to_string(run.colour);
            }
        }
        return out;
    }

    // The caret as "paragraph:index" (paragraph -1 without a line).
    std::string caret() {
        const CTextLine* line = model->lineAt(model->caret().y, false);
        return std::to_string(line ? line->paragraph : -1) + ":" + std::to_string(model->caret().index);
    }

    bool press(const std::vector<KeyStroke>& keys) {
        bool ended = false;
        for (const KeyStroke& key : keys) {
            bool end = false;
            model->handleKey(key.code, key.control, key.shift, end);
            ended = ended || end;
        }
        return ended;
    }

    // The position of a character index, as the model places it.
    CTextPosition positionOf(int32_t paragraph, int32_t index) {
        CTextPosition position;
        model->setPositionFromIndex(paragraph, index, position, false, false, false);
        return position;
    }

    // Selects from one character index to another by the pointer: a press at the first, a drag to
    // the second.
    void dragSelect(int32_t paragraphA, int32_t indexA, int32_t paragraphB, int32_t indexB) {
        const CTextPosition a = positionOf(paragraphA, indexA);
        const CTextPosition b = positionOf(paragraphB, indexB);
        model->pressAt(a.x + 1.0, a.y + 1.0, false);
        model->trackPointer(b.x + 1.0, b.y + 1.0, true);
        model->releaseAt(b.x + 1.0, b.y + 1.0);
    }

    RecordingOwner owner;
    std::unique_ptr<CFontObject> fonts;
    std::unique_ptr<CTextWrapper> held;
    CTextWrapper* model = nullptr;
    std::map<const CImage*, char> styleOf;
};

// Installs a headless system backend of its own for the clipboard, and the one before again at
// the end.
class ClipboardGuard {
public:
    ClipboardGuard() : m_previous(CSystemBackend::install(&backend)) {}
    ~ClipboardGuard() { CSystemBackend::install(m_previous); }
    ClipboardGuard(const ClipboardGuard&) = delete;
    ClipboardGuard& operator=(const ClipboardGuard&) = delete;

    CHeadlessSystemBackend backend;

private:
    CSystemBackend* m_previous;
};

} // namespace tml::textmodeltest
