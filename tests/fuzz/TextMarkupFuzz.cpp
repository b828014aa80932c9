// libFuzzer target: arbitrary bytes as the paragraphs of a text model (preset names and the user's
// text reach it from outside), laid out in an arbitrary box, hit-tested and edited by keys and the
// pointer. No input may crash or hang, and the layout must stay whole: the lines of every
// paragraph cover its text from its start in order, each run lies inside its line, the lines of
// the whole text are chained in order, every line is found where it lies, and a wrapped line is
// only wider than the box when it had nowhere to break.
//
// Input: a flags byte (bit 0 wrapped, bits 1-2 alignment, bit 3 centred vertically, bit 4
// password, bit 5 paragraph 0 active with a prefix, bit 6 16-bit units from byte pairs, bit 7 edit
// after the layout), two bytes of box width (x/16 - 8 pixels), a byte of paragraph spacing (low
// nibble) and line height modifier (high nibble), a byte of the longest paragraph length (0 none),
// then the text up to the first 0xFE byte (paragraphs split at zero units) and, with bit 7, pairs
// of bytes as keys and pointer gestures.
#include "Platform/CHeadlessSystemBackend.h"
#include "UI/CTextWrapper.h"
#include "UI/Text/TextModelFixtures.h"
#include "UI/UIKeyCode.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace tml;
using namespace tml::textmodeltest;

namespace {

void require(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "TextMarkupFuzz.cpp:%d: expectation broken\n", line);
    std::abort();
}

constexpr const char* kActivePrefix = "> [B]";

struct TextFuzzSetup {
    bool wrapped;
    bool password;
    bool active;
    double width;
    double available;
};

// The length of paragraph i's display text.
int displayLength(CTextWrapper& model, int32_t i, const TextFuzzSetup& setup) {
    const int length = model.getParagraph(i)->text.length();
    return length + (setup.active && i == 0 ? CString(kActivePrefix).length() : 0);
}

void checkLayout(CTextWrapper& model, const TextFuzzSetup& setup) {
    model.updateLayout();
    int32_t lineCount = 0;
    for (int32_t i = 0; i < model.paragraphCount(); ++i) {
        const CTextParagraph* paragraph = model.getParagraph(i);
        const int n = displayLength(model, i, setup);
        const int32_t count = paragraph->lines.count();
        lineCount += count;
        // Only a wrapped text without room has paragraphs without lines.
        require(count > 0 || (setup.wrapped && setup.available < 1.0), __LINE__);
        for (int32_t k = 0; k < count; ++k) {
            const CTextLine* line = paragraph->lines[k];
            const int end = k + 1 < count ? paragraph->lines[k + 1]->firstChar : n + 1;
            require(line->paragraph == i, __LINE__);
            require(k == 0 ? line->firstChar == 0 : line->firstChar > paragraph->lines[k - 1]->firstChar,
                    __LINE__);
            require(line->firstChar <= n, __LINE__);
            int previous = line->firstChar - 1;
            bool spaceAfterFirst = false;
            for (int j = 0; j < line->runs.count(); ++j) {
                const CTextRun& run = line->runs[j];
                require(run.image != nullptr, __LINE__);
                require(run.charIndex > previous && run.charIndex < end && run.charIndex < n, __LINE__);
                require(run.colorNameIndex < paragraph->imageColorNames.count(), __LINE__);
                spaceAfterFirst = spaceAfterFirst || (j > 0 && run.isSpace);
                previous = run.charIndex;
            }
            if (setup.wrapped && line->width > setup.available + 1.0) require(!spaceAfterFirst, __LINE__);
        }
    }
    // The chain of lines and the hit test.
    int32_t chained = 0;
    const CTextLine* previous = nullptr;
    for (CTextLine* line = model.firstLine(); line; line = line->next) {
        require(line->previous == previous, __LINE__);
        if (previous) require(line->paragraph >= previous->paragraph, __LINE__);
        const double middle = line->y + line->height / 2.0;
        if (line->height >= 1.0 && middle >= 0.0) require(model.lineAt(middle, true) == line, __LINE__);
        previous = line;
        ++chained;
    }
    require(chained == lineCount, __LINE__);
}

// Positions by index and x land on characters of the text, on the lines they name.
void checkPositions(CTextWrapper& model, const TextFuzzSetup& setup, double x) {
    int longest = 0;
    for (int32_t i = 0; i < model.paragraphCount(); ++i)
        if (displayLength(model, i, setup) > longest) longest = displayLength(model, i, setup);
    for (int32_t i = 0; i < model.paragraphCount() && i < 4; ++i) {
        const int n = displayLength(model, i, setup);
        for (int32_t index = -2; index <= n + 2; ++index) {
            for (bool leftward : {false, true}) {
                CTextPosition position;
                model.setPositionFromIndex(i, index, position, true, true, leftward);
                require(position.index >= 0 && position.index <= longest, __LINE__);
                require(position.goalX == position.x, __LINE__);
            }
        }
        for (const CTextLine* line : model.getParagraph(i)->lines) {
            CTextPosition position;
            model.setPositionFromX(x, line, position, true, true);
            require(position.y == line->y && position.x >= 0.0, __LINE__);
            require(position.index >= line->firstChar && position.index <= n, __LINE__);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > 4096) return 0;
    static std::unique_ptr<CFontObject> fonts(makeTestFontObject());
    static CHeadlessSystemBackend clipboard;
    CSystemBackend::install(&clipboard);
    RecordingOwner owner;
    owner.recording = false;

    const uint8_t flags = data[0];
    TextFuzzSetup setup{};
    setup.wrapped = (flags & 1) != 0;
    setup.password = (flags & 16) != 0;
    setup.active = (flags & 32) != 0;
    setup.width = (data[1] | data[2] << 8) / 16.0 - 8.0;

    CTextWrapper model(&owner);
    require(model.setFontObject(fonts.get()) == nullptr, __LINE__);
    model.setTextWrapped(setup.wrapped);
    model.setTextAlignment((flags >> 1) & 3);
    model.setTextAlignmentV((flags & 8) ? 0 : 1);
    model.setViewHeight(setup.width / 2.0);
    model.setPassword(setup.password);
    model.setWrapWidth(setup.width);
    model.setBorders(3.0, 0.0, 4.0, 0.0);
    model.requestRewrap();
    setup.available = setup.width - 7.0;
    model.setParagraphSpacing(data[3] & 15);
    model.setLineHeightModifier(data[3] >> 4);
    model.setMaxParagraphLength(data[4]);
    model.setActivePrefix(CString(kActivePrefix));
    model.setParagraphSelectable(true);
    model.setParagraphHoverable(true);

    // The text, split into paragraphs at zero units.
    size_t at = 5;
    const bool wide = (flags & 64) != 0;
    CString paragraph;
    int32_t paragraphs = 0;
    while (at < size && data[at] != 0xFE) {
        unsigned unit = data[at++];
        if (wide && at < size && data[at] != 0xFE) unit |= unsigned(data[at++]) << 8;
        if (unit == 0) {
            model.addParagraph(paragraph);
            paragraph = CString();
            ++paragraphs;
        } else {
            paragraph.appendUnit(unit);
        }
    }
    model.addParagraph(paragraph);
    if (setup.active) model.setActiveParagraph(0);
    checkLayout(model, setup);
    checkPositions(model, setup, data[1]);
    double widest = 0.0;
    double height = 0.0;
    model.getTextSize(widest, height);
    require(widest >= 0.0 && height >= 0.0, __LINE__);

    if (flags & 128) {
        // Keys and pointer gestures: the first byte a key code (below 32 a command) or a position,
        // the second the modifiers and the kind.
        model.setAcceptChars(CString((data[3] & 0x80) ? "0123456789 abc" : ""));
        model.gainFocus((data[4] & 1) != 0, (data[4] & 2) != 0);
        int strokes = 0;
        for (++at; at + 1 < size && strokes < 48; at += 2, ++strokes) {
            const uint8_t a = data[at];
            const uint8_t b = data[at + 1];
            bool endEditing = false;
            const bool typing = (b >> 5) >= 4 && a >= 32;
            std::vector<int32_t> lengthsBefore;
            for (int32_t i = 0; i < model.paragraphCount(); ++i)
                lengthsBefore.push_back(model.getParagraph(i)->text.length());
            switch (b >> 5) {
            case 0:
                model.pressAt(a, (b & 31) * 3.0, (b & 1) != 0);
                break;
            case 1:
                model.trackPointer(a, (b & 31) * 3.0, (b & 1) != 0);
                break;
            case 2:
                model.releaseAt(a, (b & 31) * 3.0);
                break;
            case 3:
                model.blinkCaret();
                model.relocateCaret();
                break;
            default:
                model.handleKey(a < 32 ? uiKey::kFirstCommand + a : a, (b & 1) != 0, (b & 2) != 0,
                                endEditing);
                break;
            }
            require(model.snapshotIndex() >= -1 && model.snapshotIndex() < model.snapshotCount(), __LINE__);
            // Typing never takes a paragraph past the maximum length. A join or an undo may leave
            // one longer, as they keep the text that was there, so only typing is held to it.
            if (typing && data[4] > 0 && model.paragraphCount() == int32_t(lengthsBefore.size()))
                for (int32_t i = 0; i < model.paragraphCount(); ++i) {
                    const int32_t length = model.getParagraph(i)->text.length();
                    require(length <= data[4] || length <= lengthsBefore[size_t(i)], __LINE__);
                }
        }
        checkLayout(model, setup);
        model.loseFocus();
    }
    CSystemBackend::install(nullptr);
    return 0;
}
