// The preset manager window and the quick preset selector with its popup list drawn with the
// generated skin at the interface scales 0.8, 1.0 and 1.25, captured as PNG files for looking at.
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CPresetManager.h"
#include "UI/Controls/CQuickPresetSelector.h"

#include "UI/Controls/SkinTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tml::presetskintest {

using namespace tml::drawviewtest;
using namespace tml::viewtest;

using Attributes = std::vector<std::pair<const char*, const char*>>;

// Draws one fixed layout per scale. The helpers take positions and sizes in unscaled units and
// multiply them by the scale themselves, so callers must pass plain numbers; multiplying
// beforehand would apply the scale twice. Each test only hands its scale to snapshot(), which
// builds, draws and captures everything.
class PresetSkinTest : public skintest::SkinTest {
protected:
    // Two user banks, as the window would read them from its store item.
    static void fillBanks(COwnedArray<CAudioPresetBank>& banks) {
        // The order and sizes matter: snapshot() selects the first bank here and expects its four
        // presets in the preset list, so a changed "Drum Bus" needs a changed count there.
        const std::vector<std::pair<const char*, std::vector<const char*>>> content = {
            {"Drum Bus", {"zz99:Glue", "zz99:Punch", "zz99:Room Squash", "zz99:Parallel"}},
            {"Vocals", {"zz99:Smooth", "zz99:Broadcast"}}};
        for (const auto& [name, presets] : content) {
            // The array owns the bank that addNew() makes; the pointer is only borrowed to fill in
            // the name and presets.
            CAudioPresetBank* bank = banks.addNew();
            bank->name = CString(name);
            for (const char* preset : presets) bank->addPreset()->name = CString(preset);
        }
    }

    // A text view at (x, y) of the given size with the skin's font and the panel's text colour.
    CTextView* text(CObject* parent, const char* name, double x, double y, double w, double h,
                    Attributes more, double scale) {
        // The defaults go in first and the caller's attributes after them, so a key given twice,
        // such as "text-color" for a button label, has the caller's value last.
        Attributes attributes = {{"font-name", "shared::font.base"}, {"text-color", "/PanelText"}};
        attributes.insert(attributes.end(), more.begin(), more.end());
        auto* view = addView<CTextView>(parent, name, attributes, "ui:textview");
        // A view that could not be made is returned as null without being placed, so callers that
        // go on to use the result must check it.
        if (view) place(view, x * scale, y * scale, w * scale, h * scale);
        return view;
    }
    // A skin button at (x, y) with its title on a label.
    CButton* button(CObject* parent, const char* name, const char* title, double x, double y, double w,
                    double scale, Attributes more = {}) {
        Attributes attributes = {{"image-set", "shared::is.button"}, {"color", "Button"}};
        attributes.insert(attributes.end(), more.begin(), more.end());
        auto* made =
            addView<CButton>(parent, name, attributes, more.empty() ? "ui:button-base" : more[0].second);
        if (!made) return nullptr;
        // The height is fixed at 20 units; only the width varies between buttons.
        place(made, x * scale, y * scale, w * scale, 20 * scale);
        // The title is a separate child text view rather than an attribute of the button. It spans
        // the button's width and starts 2 units down, which centres the text in the 20-unit height
        // by eye.
        text(made, "label", 0, 2, w, 17,
             {{"title", title}, {"text-alignment", "center"}, {"text-color", "/ButtonText"}}, scale);
        return made;
    }
    static std::filesystem::path folder() { return drawtest::snapshotFolder(); }

    // Returns void because the ASSERT macros leave the function with a plain return. A failed step
    // therefore ends the snapshot before later lines use a missing object.
    void snapshot(double scale) {
        // Made before the tree and kept until the function returns, so building, layout, drawing
        // and capture all happen within its lifetime.
        drawtest::ScaleGuard guard(scale);
        CObject* ui = makeSkinTree();
        // The casts drop any fraction. The three scales give whole sizes: 448 x 320 at 0.8, 560 x
        // 400 at 1.0 and 700 x 500 at 1.25.
        const int32_t width = int32_t(560 * scale), height = int32_t(400 * scale);
        TPainter* window = addSkinWindow(ui, "skin-window", width, height);
        ASSERT_NE(window, nullptr);

        // The manager is built as a description builds it: its children before its initChilds.
        CObject* object = nullptr;
        ASSERT_EQ(
            takeMessage(window->addChild(object, CString("ui:preset-manager"), CString("manager"), false)),
            "");
        // The four path values are the names of children added further down. They have to match,
        // since initChilds() looks the views up by them and fails when it finds no preset list.
        const Attributes managerAttributes = {{"image-set", "shared::is.frame"},
                                              {"color", "Panel"},
                                              {"bank-list-path", "banks"},
                                              {"preset-list-path", "presets"},
                                              {"bank-buttons-path", "bank-buttons"},
                                              {"preset-buttons-path", "preset-buttons"},
                                              {"defpresetname", "Preset"}};
        for (const auto& [key, value] : managerAttributes)
            ASSERT_EQ(takeMessage(object->setAttribute(CString(key), CString(value), false)), "");
        auto* manager = dynamic_cast<CPresetManager*>(object);
        ASSERT_NE(manager, nullptr);
        (void)takeEntries(manager->init());
        // Any entry reported by postInit() fails the test, whereas those of init() are taken and
        // dropped.
        ASSERT_EQ(takeEntries(manager->postInit()), std::vector<std::string>{});
        place(manager, 0, 0, 400 * scale, 250 * scale);
        // The two value lists are the row sources that the text views below name in "text-source".
        add(manager, "ui:value-list-manual", "bank-values", {});
        add(manager, "ui:value-list-manual", "preset-values", {});
        text(manager, "title", 12, 5, 376, 20, {{"title", "[B]Preset Manager[/B]"}}, scale);
        // Attributes common to both lists; each list gets its own copy with its own "text-source"
        // appended.
        const Attributes list = {{"is-read-only", "true"},
                                 {"text-alignment", "left"},
                                 {"is-paragraph-selectable", "true"},
                                 {"allow-no-paragraphs", "true"},
                                 {"text-source-single-value", "-1"},
                                 {"no-items-title", "No presets"},
                                 {"paragraph-select-color", "/Selection"},
                                 {"paragraph-select-text-color", "/SelectionText"}};
        Attributes banks = list;
        banks.emplace_back("text-source", "^bank-values");
        Attributes presets = list;
        presets.emplace_back("text-source", "^preset-values");
        text(manager, "banks", 12, 30, 140, 150, banks, scale);
        text(manager, "presets", 164, 30, 140, 150, presets, scale);
        CObject* bankButtons = addView(manager, "bank-buttons", {});
        place(static_cast<CView*>(bankButtons), 0, 0, 400 * scale, 250 * scale);
        const char* const bankTitles[][2] = {
            {"add", "Add"}, {"delete", "Delete"}, {"load", "Load"}, {"save", "Save"}};
        // Two columns 72 units apart and two rows 26 apart: i = 3 ("Save") lands at x = 12 + 72 =
        // 84, y = 188 + 26 = 214. A width of 68 leaves a gap of 4.
        for (int i = 0; i < 4; ++i)
            button(bankButtons, bankTitles[i][0], bankTitles[i][1], 12 + (i % 2) * 72, 188 + (i / 2) * 26, 68,
                   scale);
        CObject* presetButtons = addView(manager, "preset-buttons", {});
        place(static_cast<CView*>(presetButtons), 0, 0, 400 * scale, 250 * scale);
        const char* const presetTitles[][2] = {
            {"add", "Add"},   {"delete", "Delete"},     {"replace", "Replace"},    {"load", "Load"},
            {"save", "Save"}, {"activate", "Activate"}, {"set-default", "Default"}};
        // One column to the right of the preset list. The last button, i = 6, starts at y = 186
        // and ends at 206, inside the manager's 250.
        for (int i = 0; i < 7; ++i)
            button(presetButtons, presetTitles[i][0], presetTitles[i][1], 312, 30 + i * 26, 76, scale);
        // Has to succeed before the next lines, which go through the manager's bankList and
        // presetList pointers.
        ASSERT_EQ(takeMessage(manager->initChilds()), "");
        fillBanks(manager->userBanks);
        // Rows 0 and 1 are the session and factory banks, so row 2 is the first user bank, "Drum
        // Bus".
        manager->bankList->textWrapper->setSelectedParagraph(2);
        ASSERT_EQ(takeMessage(manager->onPresetUpdate()), "");
        // Row 1 is "Punch". It is selected only after the first update has listed the bank's
        // presets, and the second update then runs with both selections in place.
        manager->presetList->textWrapper->setSelectedParagraph(1);
        ASSERT_EQ(takeMessage(manager->onPresetUpdate()), "");

        // The quick selector and, below it, its popup list reading the selector's items.
        CQuickPresetSelector* selector = nullptr;
        ASSERT_EQ(takeMessage(window->createChild(selector, CString("ui:quick-preset-selector"),
                                                  CString("selector"), false, nullptr, nullptr)),
                  "");
        ASSERT_NE(selector, nullptr);
        selector->presetListNames.add(CString("Off"));
        for (const char* name : {"HF Comp", "LF Comp", "De-Esser", "Warm"})
            selector->presetListNames.add(CString(name));
        selector->presetListUserNames.add(CString("My Esser"));
        ASSERT_EQ(
            takeMessage(selector->setAttribute(CString("image-set"), CString("shared::is.button"), true)),
            "");
        place(selector, 420 * scale, 20 * scale, 120 * scale, 20 * scale);
        text(selector, "label", 0, 2, 120, 17,
             {{"title", "Warm"}, {"text-alignment", "center"}, {"text-color", "/ButtonText"}}, scale);
        CView* popupFrame = addView(window, "popup-frame",
                                    {{"image-set", "shared::is.popup"}, {"color", "Popup"}}, "ui:frame");
        // Starts 2 units below the selector, which ends at y = 20 + 20 = 40, and has the same
        // width.
        place(popupFrame, 420 * scale, 42 * scale, 120 * scale, 132 * scale);
        // Kept in a named string because the attribute list holds bare character pointers, which
        // must stay valid throughout the text() call.
        const std::string source = utf8(selector->fullName());
        // "selected-paragraph" 4 counts from zero through the names added above: Off, HF Comp, LF
        // Comp, De-Esser, Warm. It agrees with the "Warm" title on the selector. The list is inset
        // by 6 units at the sides and 4 at top and bottom.
        auto* items = text(popupFrame, "list", 6, 4, 108, 124,
                           {{"text-source", source.c_str()},
                            {"dynamic-list-parent-id", "-1"},
                            {"dynamic-list-parent-item", "-1"},
                            {"text-alignment", "left"},
                            {"is-read-only", "true"},
                            {"is-paragraph-selectable", "true"},
                            {"selected-paragraph", "4"},
                            {"paragraph-select-color", "/Selection"},
                            {"paragraph-select-text-color", "/SelectionText"}},
                           scale);
        ASSERT_NE(items, nullptr);

        layOut(window);
        // The selection bars span the lists' widths, known after the layout.
        for (CTextView* view : {manager->bankList, manager->presetList, items}) view->refreshHighlightCells();
        const WindowHandle shown = drawSectors(window, width, height);
        ASSERT_NE(system.frame(shown), nullptr);
        // Structure only: the lists hold what the window and the selector offer.
        EXPECT_EQ(manager->presetList->textWrapper->paragraphCount(), 4);
        // Six names were added to the selector, five plus one user name, so one of the seven rows
        // is not a name from here.
        EXPECT_EQ(items->textWrapper->paragraphCount(), 7);
        char file[64];
        // Two decimals keep the scales apart in the file names, for example
        // "preset-manager-0.80.png" and "preset-manager-1.25.png".
        std::snprintf(file, sizeof file, "preset-manager-%.2f.png", scale);
        // Only the writing of the file is checked; the picture is not compared with a reference.
        EXPECT_TRUE(system.capturePng(shown, (folder() / file).string()));
    }
};

// Shrinking yields fractional coordinates: a left edge of 12 becomes 9.6.
TEST_F(PresetSkinTest, TheWindowAndTheSelectorDrawnAtScaleZeroPointEightForLookingAt) {
    snapshot(0.8);
}

// Here the layout numbers reach place() unchanged, which makes this picture the one to compare
// with the code.
TEST_F(PresetSkinTest, TheWindowAndTheSelectorDrawnAtScaleOneForLookingAt) {
    snapshot(1.0);
}

// Enlarging also gives fractions, such as 30 becoming 37.5 for the top of the lists.
TEST_F(PresetSkinTest, TheWindowAndTheSelectorDrawnAtScaleOneAndAQuarterForLookingAt) {
    snapshot(1.25);
}

} // namespace tml::presetskintest
