#pragma once
// The text views' tests: a fake dynamic list with a sub-list, the test fonts as the font object
// "ui.font-test", the test image set as "is.button" (with the two-layer picture "Two": slot 0 a
// 10 x 10 square, slot 1 a 4 x 4 square inside it) and a palette of distinct solid colours, on top
// of the drawing views' fixture.
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CResourceMap.h"
#include "Core/ObjectClass.h"
#include "UI/CDynListObject.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/DrawViewTestSupport.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/TextModelFixtures.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tml::textviewfixture {

using namespace drawviewtest;

// A dynamic list whose lists, unavailable items, sub-lists and current items the test sets. The
// root list opens list 0.
class TFakeDynList : public CDynListObject {
    TML_OBJECT_CLASS(TFakeDynList)

public:
    int32_t getSelectedIndex(int32_t listId) override {
        auto found = selected.find(listId);
        return found == selected.end() ? -1 : found->second;
    }
    int32_t getSubList(int32_t listId, int32_t index) override {
        if (listId == kRootList) return 0;
        auto found = subLists.find({listId, index});
        return found == subLists.end() ? -1 : found->second;
    }
    void getListItems(int32_t listId, COwnedArray<CString>& items) override {
        ++listings;
        const std::vector<std::string>& texts = lists[listId];
        for (size_t i = 0; i < texts.size(); ++i) {
            items.add(CString(texts[i].c_str()));
            if (unavailable[listId].count(int32_t(i))) recordItem(listId, int32_t(i)).isUnavailable = true;
        }
    }

    std::map<int32_t, std::vector<std::string>> lists;
    std::map<int32_t, std::set<int32_t>> unavailable;
    std::map<std::pair<int32_t, int32_t>, int32_t> subLists;
    std::map<int32_t, int32_t> selected;
    int listings = 0;
};

inline const CClassTagEntry* textViewFixtureRows() {
    static const CClassTagEntry rows[] = {
        classRow<TFakeDynList>("test:fake-dyn-list"),
        CClassTagTable::kEndRow,
    };
    return rows;
}

// The fixture palette's colours, 0xRRGGBB.
constexpr uint32_t kText = 0x202080;
constexpr uint32_t kColor1 = 0x208020;
constexpr uint32_t kSelection = 0x3060C0;
constexpr uint32_t kSelectText = 0xF0F0F0;
constexpr uint32_t kHover = 0x507050;
constexpr uint32_t kAction = 0xE08020;
constexpr uint32_t kAction1 = 0x801010;
constexpr uint32_t kDisabled = 0x404040;
constexpr uint32_t kDisabledText = 0x909090;

inline CColor solidOf(uint32_t rgb) {
    return solid(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// The colour's ramp entry 255 as 0xRRGGBB.
inline uint32_t rampTop(const CColor& color) {
    return uint32_t(color.red(255)) << 16 | uint32_t(color.green(255)) << 8 | color.blue(255);
}

// Adds to image a layer of colour slot slot, an opaque width x height block at (dataX, dataY) of a
// picture of fullWidth x fullHeight, stored as the variant of scale 1.0 so that the set can be
// written.
inline void addStoredBlock(CImage* image, int32_t slot, int32_t width, int32_t height, int32_t dataX = 0,
                           int32_t dataY = 0, int32_t fullWidth = 0, int32_t fullHeight = 0) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 255);
    image->addLayer()->encodePixels(1.0, slot, pixels.data(), width, height, 32, dataX, dataY,
                                    std::max(0, fullWidth - width), std::max(0, fullHeight - height),
                                    double(std::max(width, fullWidth)), 1, true);
}

// The test image set "is.button" of the text model's tests (the first image, "HR", "DynListArrow",
// "Tall") with the picture "Two" (image 4), to embed as a resource.
inline CImageSet* makeTextButtonSet() {
    using namespace textmodeltest;
    auto* set = new CImageSet();
    addStoredBlock(set->addImage(0), 0, 10, 10);
    addStoredBlock(set->addImage(1), 0, kRuleWidth, kRuleHeight);
    addStoredBlock(set->addImage(2), 0, kArrowWidth, kArrowHeight);
    addStoredBlock(set->addImage(3), 0, kTallWidth, kTallHeight);
    CImage* two = set->addImage(4);
    addStoredBlock(two, 0, 10, 10);
    addStoredBlock(two, 1, 4, 4, 3, 3, 10, 10);
    set->setRange(CString("HR"), 1, 1);
    set->setRange(CString("DynListArrow"), 2, 2);
    set->setRange(CString("Tall"), 3, 3);
    set->setRange(CString("Two"), 4, 4);
    return set;
}

class TextViewTestBase : public DrawViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), textViewFixtureRows()};
    }

    void SetUp() override {
        DrawViewTest::SetUp();
        std::unique_ptr<CImageSet> set(makeTextButtonSet());
        CMemoryWriteBuffer buffer;
        ASSERT_EQ(takeEntries(set->write(buffer)), std::vector<std::string>{});
        CMemoryBlock bytes;
        buffer.getData(bytes, true);
        m_blob.assign(4, '\0');
        for (int i = 0; i < 4; ++i) m_blob[size_t(i)] = char((uint32_t(bytes.size()) >> (8 * i)) & 0xFF);
        m_blob.append(reinterpret_cast<const char*>(bytes.data()), size_t(bytes.size()));
        const CResourceTableEntry table[] = {
            {reinterpret_cast<const uint8_t*>(m_blob.data()), "Test/Text/button.is"},
            {nullptr, ""},
        };
        CResourceMap::fill(table);

        for (auto [name, rgb] : std::initializer_list<std::pair<const char*, uint32_t>>{
                 {"Text", kText},
                 {"Color1", kColor1},
                 {"Selection", kSelection},
                 {"SelectText", kSelectText},
                 {"Hover", kHover},
                 {"Action", kAction},
                 {"Action[1]", kAction1},
                 {"Disabled", kDisabled},
                 {"DisabledText", kDisabledText},
             })
            palette.setColor(CString(name), solidOf(rgb));
    }

    // "ui" with the test fonts as "ui.font-test" (and fonts of other metrics as "ui.font-small":
    // ascent 10, descent 3) and the test image set as "is.button" in the shared tree.
    CObject* makeTextTree() {
        CObject* ui = makeTree();
        auto* fonts = add<CFontObject>(ui, "font", "font-test", {});
        if (fonts) {
            fonts->setFont(CFontObject::kRegular,
                           textmodeltest::makeTestFont(textmodeltest::kRegularAdvance));
            fonts->setFont(CFontObject::kBold, textmodeltest::makeTestFont(textmodeltest::kBoldAdvance));
        }
        auto* small = add<CFontObject>(ui, "font", "font-small", {});
        if (small) small->setFont(CFontObject::kRegular, textmodeltest::makeTestFont(7, 10, 3, 3));
        CObject* sets = add(shared, "core:object", "is", {});
        add(sets, "imageset", "button", {{"file", "Test/Text/button.is"}});
        return ui;
    }

    // A text view under parent at (x, y) of the given size, with the test fonts unless the
    // attributes name a font, laid out.
    CTextView* addText(CView* parent, const char* name, double x, double y, double width, double height,
                       std::vector<std::pair<const char*, const char*>> attributes = {}) {
        bool hasFont = false;
        for (const auto& [key, text] : attributes) hasFont = hasFont || std::string(key) == "font-name";
        if (!hasFont) attributes.insert(attributes.begin(), {"font-name", "ui.font-test"});
        auto* view = addView<CTextView>(parent, name, attributes, "ui:textview");
        if (!view) return nullptr;
        place(view, x, y, width, height);
        layOut(view->rootView);
        return view;
    }

    // The paragraph texts joined by "|", disabled ones marked "(off)".
    static std::string texts(CTextView* view) {
        std::string out;
        CTextWrapper& model = *view->textWrapper;
        for (int32_t i = 0; i < model.paragraphCount(); ++i) {
            if (i > 0) out += "|";
            out += utf8(model.getParagraph(i)->text);
            if (model.getParagraph(i)->isDisabled) out += "(off)";
        }
        return out;
    }

    CPalette palette;

private:
    std::string m_blob;
};

} // namespace tml::textviewfixture
