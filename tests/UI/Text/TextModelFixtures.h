#pragma once
// What the text model's tests, its fuzz target and its benchmark build in code, so that nothing
// depends on a rasteriser: fonts of fixed advances with 14-pixel lines, the image set "is.button"
// ("HR", the separator rule, "DynListArrow" and a "Tall" picture higher than a line) and an owner
// that records what the model asks of it.
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "UI/CTextWrapperOwner.h"
#include "UI/Resources/CFontObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tml::textmodeltest {

// The metrics of the test fonts: baseline 11 below the line's top, 3 below it, capitals 8 high.
constexpr int32_t kAscent = 11;
constexpr int32_t kDescent = 3;
constexpr int32_t kCapHeight = 8;
constexpr int32_t kLineHeight = kAscent + kDescent;
// Advances of the regular, bold and superscript glyphs.
constexpr int32_t kRegularAdvance = 7;
constexpr int32_t kBoldAdvance = 8;
constexpr int32_t kSuperscriptAdvance = 5;
// Sizes of the pictures of "is.button".
constexpr int32_t kRuleWidth = 40;
constexpr int32_t kRuleHeight = 4;
constexpr int32_t kArrowWidth = 6;
constexpr int32_t kArrowHeight = 9;
constexpr int32_t kTallWidth = 12;
constexpr int32_t kTallHeight = 30;

// One opaque layer of width x height pixels whose data lies at (dataX, dataY) from its origin.
inline void addOpaqueLayer(CImage& image, int32_t width, int32_t height, int32_t dataX, int32_t dataY,
                           double advance) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 255);
    image.addLayer()->encodePixels(1.0, 0, pixels.data(), width, height, 32, dataX, dataY, 0, 0, advance, 1,
                                   false);
}

// Glyphs 32 to 126 of one advance: capitals and small letters cap height (line height - descent)
// high on the baseline, the descenders g, j, p, q and y reaching descent below it; the space has
// no pixels of its own.
inline CFont* makeTestFont(int32_t advance, int32_t lineHeight = kAscent, int32_t lineGap = kDescent,
                           int32_t descent = kDescent) {
    auto* font = new CFont();
    font->lineHeight = lineHeight;
    font->lineGap = lineGap;
    font->descent = descent;
    const int32_t capHeight = lineHeight - descent;
    for (int32_t code = 32; code <= 126; ++code) {
        CImage* glyph = font->addImage(code);
        const bool descender = code == 'g' || code == 'j' || code == 'p' || code == 'q' || code == 'y';
        const int32_t width = code == ' ' ? 0 : advance - 1;
        const int32_t height = code == ' ' ? 0 : descender ? capHeight + descent : capHeight;
        addOpaqueLayer(*glyph, width, height, 0, -capHeight, advance);
    }
    return font;
}

// A font object with regular, bold and superscript styles (italic and bold-italic fall back to
// regular in the model).
inline CFontObject* makeTestFontObject() {
    auto* fonts = new CFontObject();
    fonts->setFont(CFontObject::kRegular, makeTestFont(kRegularAdvance));
    fonts->setFont(CFontObject::kBold, makeTestFont(kBoldAdvance));
    fonts->setFont(CFontObject::kSuperscript, makeTestFont(kSuperscriptAdvance, 8, 2, 2));
    return fonts;
}

// "is.button": image 0 a 10 x 10 square (the set's first image), "HR" image 1, "DynListArrow"
// image 2, "Tall" image 3.
inline CImageSet* makeButtonImageSet() {
    auto* set = new CImageSet();
    addOpaqueLayer(*set->addImage(0), 10, 10, 0, 0, 0.0);
    addOpaqueLayer(*set->addImage(1), kRuleWidth, kRuleHeight, 0, 0, 0.0);
    addOpaqueLayer(*set->addImage(2), kArrowWidth, kArrowHeight, 0, 0, 0.0);
    addOpaqueLayer(*set->addImage(3), kTallWidth, kTallHeight, 0, 0, 0.0);
    set->setRange(CString("HR"), 1, 1);
    set->setRange(CString("DynListArrow"), 2, 2);
    set->setRange(CString("Tall"), 3, 3);
    return set;
}

// An owner that records the model's requests as lines ("refresh", "rect (x y; w x h)", "redraw",
// "layout") and finds images in "is.button" as the shared tree's image sets answer: by range,
// an unknown name giving the set's first image.
class RecordingOwner : public CTextWrapperOwner {
public:
    RecordingOwner() : m_buttons(makeButtonImageSet()) {}
    ~RecordingOwner() override { delete m_buttons; }
    RecordingOwner(const RecordingOwner&) = delete;
    RecordingOwner& operator=(const RecordingOwner&) = delete;

    void refreshTextCells() override { record("refresh"); }
    void invalidateTextRect(const CRect& rect) override {
        record("rect " + std::string(rect.toString().narrowed().chars8()));
        rects.push_back(rect);
    }
    void redrawText() override { record("redraw"); }
    void requestTextLayout() override { record("layout"); }
    const CImage* findTextImage(const CString& path, const CString& name) override {
        if (path != "is.button") return nullptr;
        const CImageSetRange* range = m_buttons->findRange(name);
        const CImage* image = m_buttons->image(range ? range->first : 0);
        return image ? image : m_buttons->image(0);
    }

    const CImageSet& buttons() const { return *m_buttons; }
    void clear() {
        events.clear();
        rects.clear();
    }
    // How many events equal text.
    int count(const std::string& text) const {
        int n = 0;
        for (const std::string& event : events) n += event == text;
        return n;
    }

    std::vector<std::string> events;
    std::vector<CRect> rects;
    bool recording = true;

private:
    void record(const std::string& event) {
        if (recording) events.push_back(event);
    }

    CImageSet* m_buttons;
};

} // namespace tml::textmodeltest
