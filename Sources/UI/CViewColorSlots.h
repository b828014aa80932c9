#pragma once
// A view's colour tables: the colour names its drawing code uses (text, indicator ...) and the
// slot names that the colour slots of image layers index (a layer drawn in slot 2 takes the colour
// of slot name 2), each resolved once per colour state of the view against the window's palette.
//
// A name is relative to the view's base colour, prefix (its attribute "color", "Panel" unless
// set): "Text" under "Button" is "ButtonText", the empty name the prefix itself; a name that
// begins with "/" stands alone ("/Disabled" is "Disabled"). A colour state that is not the default
// appends "_" and its name: "ButtonText_Hover". Resolving builds one row of colours per colour
// state, so that switching between states the view has been drawn in only selects another row.
//
// The palette (a CPalette, else a dynamic palette) comes from the tables of the window's root
// view (rootColors, the root's own for the root). resolve works only when something changed: a
// name, the prefix, the colour states, the gradient position (isDirty), or the root's palette
// objects. The resolved colours belong to the palettes, which outlive every view.
//
// Owned by its view, or borrowed from another view through "shared-color". User-interface thread
// only.
#include "Core/CArray.h"
#include "Core/COwnedArray.h"
#include "Core/CPoolAllocator.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CColor;
class CDynamicPalette;
class CPalette;

class CViewColorSlots {
public:
    TML_POOL_OBJECT

    // The most entries a colour or slot table takes; naming an entry at or beyond it is ignored.
    static constexpr int32_t kMaxEntries = 4096;

    // Empty prefix, one empty colour name, slot name and colour state (the default), dirty.
    CViewColorSlots();
    CViewColorSlots(const CViewColorSlots&) = delete;
    CViewColorSlots& operator=(const CViewColorSlots&) = delete;
    ~CViewColorSlots() = default;

    // Brings the resolved tables up to date (see above). Without root tables it logs "RootColors
    // IS NULL" and changes nothing; without any palette it logs "PALETTE IS NULL" once per change
    // and keeps the resolved tables as they were.
    void resolve();

    // Names colour entry index (slot entry index): the table grows to index + 1 entries when
    // needed, the new ones empty; a growth or another name marks the tables dirty. False, with
    // nothing changed, for an index outside 0 .. kMaxEntries - 1.
    bool setColorName(int32_t index, const CString& name);
    bool setSlotName(int32_t index, const CString& name);

    // Makes the colour state of that name the current one, appending it (and marking the tables
    // dirty) when the tables have not been drawn in it before.
    void selectColorState(const CString& name);

    // Resolves, then gives colour entry index (slot entry index) in the current colour state. An
    // index outside the table logs "WRONG COLOR INDEX %i" ("WRONG SLOT INDEX %i") and gives
    // fallbackColor().
    const CColor* getColor(int32_t index);
    const CColor* getSlotColor(int32_t index);
    // The palette's default colour, else the dynamic palette's, else null.
    const CColor* fallbackColor() const;

    // The base colour name.
    CString prefix;
    // Colour entry j of colour state s at j + s x colorNames.count().
    CArray<const CColor*, 4> resolvedColors;
    COwnedArray<CString> colorNames;
    COwnedArray<CString> slotNames;
    // The colour states' suffixes, the default (empty) first, in the order the view met them.
    COwnedArray<CString> colorStates;
    int32_t currentColorState = 0;
    // "Disabled" and "DisabledText", for views disabled in their chain.
    const CColor* disabledColor = nullptr;
    const CColor* disabledTextColor = nullptr;
    // As last taken from rootColors.
    CDynamicPalette* dynamicPalette = nullptr;
    // The position along colour ramps of gradient groups, 0 to 1.
    double gradientPosition = 0.0;
    // The render clock at the last resolve that followed a change; colour caches of other objects
    // compare it with their own stamps.
    double resolveTime = 0.0;
    bool isDirty = true;
    // As last taken from rootColors; the root view's own tables hold the window's palette.
    const CPalette* palette = nullptr;
    // The root view's tables (not owned).
    CViewColorSlots* rootColors = nullptr;
    // Slot entry j of colour state s at j + s x slotNames.count().
    CArray<const CColor*, 4> resolvedSlotColors;

private:
    // Fills one resolved table for every colour state and name.
    void resolveTable(const COwnedArray<CString>& names, CArray<const CColor*, 4>& resolved);
    const CColor* lookUp(const CString& key, double position) const;
    static bool setName(COwnedArray<CString>& names, int32_t index, const CString& name, bool& dirty);
};

} // namespace tml
