// Colour slots: the names resolved per colour state by the key rule, resolving again only after a
// change, the static palette before the dynamic one, the diagnostics without root tables or
// palettes, and the "ui:view-color-slot" objects that name slot entries.
#include "UI/CViewColorSlots.h"

#include "UI/CViewColorSlot.h"

#include "UI/RenderClock.h"

#include "DrawViewTestSupport.h"

#include <algorithm>

namespace tml::colorslotstest {

using namespace drawviewtest;

std::vector<std::string> slotTexts(const COwnedArray<CString>& list) {
    std::vector<std::string> out;
    for (const CString* name : list) out.push_back(utf8(*name));
    return out;
}

// Tables whose own root they are, resolving against palette.
struct Tables {
    explicit Tables(CDynamicPalette* dynamicPalette, const CPalette* palette = nullptr) {
        slots.rootColors = &slots;
        slots.dynamicPalette = dynamicPalette;
        slots.palette = palette;
    }
    CViewColorSlots slots;
};

TEST_F(DrawViewTest, EachNameIsResolvedInEachColourStateByTheKeyRule) {
    struct Case {
        const char* prefix;
        std::vector<const char*> colorNames;
        std::vector<const char*> states;
        std::vector<const char*> keys;
    };
    const Case cases[] = {
        {"Panel", {"", "Text"}, {"", "Hover"}, {"Panel", "PanelText", "Panel_Hover", "PanelText_Hover"}},
        {"Button", {""}, {"", "ActiveHover"}, {"Button", "Button_ActiveHover"}},
        {"Button", {"/Disabled"}, {"", "Hover"}, {"Disabled", "Disabled_Hover"}},
        {"", {"", "Text"}, {""}, {"", "Text"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys[0]);
        TDynamicPalette palette;
        for (const char* key : c.keys) palette.colors[key] = solid(1, 2, 3);
        Tables tables(&palette);
        CViewColorSlots& slots = tables.slots;
        slots.prefix = CString(c.prefix);
        for (size_t i = 0; i < c.colorNames.size(); ++i)
            slots.setColorName(int32_t(i), CString(c.colorNames[i]));
        for (const char* state : c.states) slots.selectColorState(CString(state));
        slots.resolve();

        ASSERT_EQ(slots.resolvedColors.count(), int(c.keys.size()));
        for (size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(slots.resolvedColors[int(i)], &palette.colors[c.keys[i]]) << c.keys[i];
        // The one empty slot name gives the prefix in every state; then the disabled colours.
        EXPECT_EQ(slots.resolvedSlotColors.count(), int(c.states.size()));
        EXPECT_EQ(palette.asked.back(), "DisabledText");
        EXPECT_EQ(palette.asked[palette.asked.size() - 2], "Disabled");
        // The current state selects a row.
        EXPECT_EQ(slots.getColor(0), &palette.colors[c.keys[c.keys.size() - c.colorNames.size()]]);
    }
}

TEST_F(DrawViewTest, TablesResolveAgainOnlyAfterAChangeAndAskTheStaticPaletteFirst) {
    TDynamicPalette dynamicPalette;
    CPalette palette;
    palette.setColor(CString("Panel"), solid(10, 20, 30));
    palette.setColor(CString("Panel_Hover"), solid(40, 50, 60));
    Tables root(&dynamicPalette, &palette);
    CViewColorSlots view;
    view.rootColors = &root.slots;
    view.prefix = CString("Panel");

    setRenderClockForTesting(2.5);
    view.resolve();
    EXPECT_EQ(view.palette, &palette);
    EXPECT_TRUE(dynamicPalette.asked.empty()) << "with a palette the dynamic palette is never asked";
    EXPECT_EQ(view.getColor(0), palette.findColor(CString("Panel"), 0));
    EXPECT_EQ(view.resolveTime, 2.5);

    // Nothing changed: the second resolve returns at once.
    setRenderClockForTesting(3.0);
    log.lines.clear();
    view.resolve();
    EXPECT_EQ(view.resolveTime, 2.5);
    EXPECT_TRUE(log.lines.empty());
    // A state met before only selects its row; a new one resolves again.
    view.selectColorState(CString("Hover"));
    EXPECT_TRUE(view.isDirty);
    EXPECT_EQ(view.getColor(0), palette.findColor(CString("Panel_Hover"), 0));
    view.selectColorState(CString());
    view.selectColorState(CString("Hover"));
    EXPECT_FALSE(view.isDirty);
    EXPECT_EQ(view.currentColorState, 1);

    // The window's palette goes: every look-up goes to the dynamic palette.
    root.slots.palette = nullptr;
    view.resolve();
    EXPECT_EQ(view.palette, nullptr);
    EXPECT_EQ(dynamicPalette.asked, (std::vector<std::string>{"Panel", "Panel_Hover", "Panel", "Panel_Hover",
                                                              "Disabled", "DisabledText"}));
    EXPECT_EQ(view.resolveTime, 3.0) << "a palette change alone does not stamp the tables";
    // The gradient position is handed to every look-up and marks the tables dirty.
    CPalette ramps;
    ramps.setColor(CString("Panel|0"), solid(0, 0, 0));
    ramps.setColor(CString("Panel|1"), solid(255, 255, 255));
    ramps.setGroup(CString("Panel"), 2);
    root.slots.palette = &ramps;
    view.selectColorState(CString());
    view.gradientPosition = 1.0;
    view.isDirty = true;
    EXPECT_EQ(view.getColor(0)->red(0), 255);
}

TEST_F(DrawViewTest, TablesWithoutRootOrPaletteLogAndFallBack) {
    CViewColorSlots orphan;
    orphan.resolve();
    orphan.resolve();
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "RootColors IS NULL"), 2);
    EXPECT_TRUE(orphan.isDirty);
    EXPECT_EQ(orphan.getColor(0), nullptr);
    EXPECT_TRUE(log.contains("WRONG COLOR INDEX 0"));

    // No palette at all: once per change.
    log.lines.clear();
    Tables bare(nullptr);
    bare.slots.resolve();
    bare.slots.resolve();
    bare.slots.setSlotName(2, CString("Indicator"));
    bare.slots.resolve();
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "PALETTE IS NULL"), 2);
    EXPECT_EQ(bare.slots.getSlotColor(0), nullptr);

    // Indices outside a table log and give the palette's fallback, the dynamic one's without it.
    TDynamicPalette dynamicPalette;
    CPalette palette;
    for (const CPalette* withPalette :
         {static_cast<const CPalette*>(&palette), static_cast<const CPalette*>(nullptr)}) {
        log.lines.clear();
        Tables tables(&dynamicPalette, withPalette);
        const CColor* fallback = withPalette ? &palette.defaultColor() : dynamicPalette.defaultColor();
        EXPECT_EQ(tables.slots.getColor(1), fallback);
        EXPECT_EQ(tables.slots.getSlotColor(-1), fallback);
        std::vector<std::string> wrong;
        for (const std::string& line : log.lines)
            if (line.rfind("WRONG", 0) == 0) wrong.push_back(line);
        EXPECT_EQ(wrong, (std::vector<std::string>{"WRONG COLOR INDEX 1", "WRONG SLOT INDEX -1"}));
    }
}

TEST_F(DrawViewTest, ColorSlotObjectsNameSlotEntriesOfTheirParentView) {
    CObject* ui = makeTree();
    TPainter* root = makeRoot(ui, "window", 100, 100, nullptr);
    ASSERT_NE(root, nullptr);
    CViewColorSlots* slots = root->colorSlots;
    slots->resolve();
    ASSERT_FALSE(slots->isDirty);
    ASSERT_EQ(slots->slotNames.count(), 1);

    add(root, "ui:view-color-slot", "slot", {{"slot-index", "3"}, {"color", "Indicator"}});
    EXPECT_EQ(slotTexts(slots->slotNames), (std::vector<std::string>{"", "", "", "Indicator"}));
    EXPECT_TRUE(slots->isDirty);
    dynamicPalette->asked.clear();
    slots->resolve();
    EXPECT_EQ(slots->resolvedSlotColors.count(), 4 * slots->colorStates.count());
    EXPECT_EQ(dynamicPalette->asked,
              (std::vector<std::string>{"Panel", "Panel", "Panel", "Panel", "PanelIndicator", "Disabled",
                                        "DisabledText"}));

    // The same entry named again changes nothing.
    add(root, "ui:view-color-slot", "again", {{"slot-index", "3"}, {"color", "Indicator"}});
    EXPECT_FALSE(slots->isDirty);
    // Indices that address no entry are reported and name nothing.
    for (const char* index : {"-2", "4096"}) {
        SCOPED_TRACE(index);
        log.lines.clear();
        add(root, "ui:view-color-slot", "bad", {{"slot-index", index}, {"color", "X"}});
        EXPECT_EQ(log.lines, std::vector<std::string>{"Invalid slot index " + std::string(index)});
        EXPECT_EQ(slots->slotNames.count(), 4);
        EXPECT_FALSE(slots->isDirty);
    }

    // Under an object that is not a view.
    CViewColorSlot* orphan = nullptr;
    CAttrMap attributes;
    attributes.setFromText("slot-index", CString("1"));
    const std::vector<std::string> entries = takeEntries(ui->createChild(
        orphan, CString("ui:view-color-slot"), CString("orphan"), false, nullptr, &attributes));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "Parent object is not a view.");
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->ownerView, nullptr);
}

} // namespace tml::colorslotstest
