/*
 * Builds palette keys from prefix, name and state suffix and keeps the colours found for them. The
 * setters only record names and mark the tables dirty; getColor and getSlotColor call resolve
 * first, which rebuilds both tables when needed. Code that writes prefix or gradientPosition
 * directly has to set isDirty itself, because resolve does not compare them.
 */
#include "UI/CViewColorSlots.h"

#include "Core/Log.h"
#include "Other/CPalette.h"
#include "UI/CDynamicPalette.h"
#include "UI/RenderClock.h"

namespace tml {

CViewColorSlots::CViewColorSlots() {
    colorNames.addNew();
    slotNames.addNew();
    colorStates.addNew();
}

bool CViewColorSlots::setName(COwnedArray<CString>& names, int32_t index, const CString& name, bool& dirty) {
    if (index < 0 || index >= kMaxEntries) return false;
    if (index >= names.count()) {
        names.setCount(index + 1);
        dirty = true;
    }
    CString& entry = *names[index];
    // Setting the same name again leaves dirty alone, so a repeated call costs no rebuild.
    if (entry != name) {
        entry = name;
        dirty = true;
    }
    return true;
}

bool CViewColorSlots::setColorName(int32_t index, const CString& name) {
    return setName(colorNames, index, name, isDirty);
}

bool CViewColorSlots::setSlotName(int32_t index, const CString& name) {
    return setName(slotNames, index, name, isDirty);
}

void CViewColorSlots::selectColorState(const CString& name) {
    for (int i = 0; i < colorStates.count(); ++i) {
        if (*colorStates[i] == name) {
            currentColorState = i;
            return;
        }
    }
    // Read before the add, the count is the index the new state will have.
    currentColorState = colorStates.count();
    colorStates.add(name);
    isDirty = true;
}

const CColor* CViewColorSlots::lookUp(const CString& key, double position) const {
    // A palette takes precedence entirely: a key is not tried in the dynamic palette after it.
    if (palette) return palette->findColor(key, position);
    return dynamicPalette ? dynamicPalette->getColor(key, position) : nullptr;
}

void CViewColorSlots::resolveTable(const COwnedArray<CString>& names, CArray<const CColor*, 4>& resolved) {
    const int count = names.count();
    resolved.setCount(count * colorStates.count());
    CString key;
    for (int s = 0; s < colorStates.count(); ++s) {
        const CString& suffix = *colorStates[s];
        for (int j = 0; j < count; ++j) {
            const CString& name = *names[j];
            if (!name.isEmpty() && name.unitAt(0) == '/') {
                key = name.mid(1, -1);
            } else {
                key = prefix;
                key.append(name);
            }
            // The suffix also goes on names that stand alone: "/Disabled" in state "Hover" looks
            // up "Disabled_Hover".
            if (!suffix.isEmpty()) {
                key.append("_");
                key.append(suffix);
            }
            // With 3 names, entry 1 of state 2 lands at 1 + 2 x 3 = 7; the getters compute the
            // same index.
            resolved[j + s * count] = lookUp(key, gradientPosition);
        }
    }
}

void CViewColorSlots::resolve() {
    // isDirty stays set on this exit, so the work is done once root tables are there.
    if (!rootColors) {
        logLine("RootColors IS NULL");
        return;
    }
    // In the root's own tables the palette comparison below is with themselves, so a palette
    // change there is noticed only through isDirty.
    if (isDirty)
        resolveTime = renderClock();
    else if (palette == rootColors->palette && dynamicPalette == rootColors->dynamicPalette)
        return;
    dynamicPalette = rootColors->dynamicPalette;
    palette = rootColors->palette;
    isDirty = false;
    if (!palette && !dynamicPalette) {
        logLine("PALETTE IS NULL");
        return;
    }
    resolveTable(colorNames, resolvedColors);
    resolveTable(slotNames, resolvedSlotColors);
    // These two keys take no prefix, state suffix or gradient position.
    disabledColor = lookUp(CString("Disabled"), 0.0);
    disabledTextColor = lookUp(CString("DisabledText"), 0.0);
}

const CColor* CViewColorSlots::getColor(int32_t index) {
    resolve();
    // The sum is 64 bits wide because index is not yet checked here and could overflow 32 bits.
    const int64_t at = int64_t(index) + int64_t(currentColorState) * colorNames.count();
    if (index < 0 || index >= colorNames.count() || at >= resolvedColors.count()) {
        logLine("WRONG COLOR INDEX %i", index);
        return fallbackColor();
    }
    return resolvedColors[int(at)];
}

const CColor* CViewColorSlots::getSlotColor(int32_t index) {
    resolve();
    const int64_t at = int64_t(index) + int64_t(currentColorState) * slotNames.count();
    // The last test also catches a table that was never resolved: it is empty, so even index 0
    // gets the fallback.
    if (index < 0 || index >= slotNames.count() || at >= resolvedSlotColors.count()) {
        logLine("WRONG SLOT INDEX %i", index);
        return fallbackColor();
    }
    return resolvedSlotColors[int(at)];
}

const CColor* CViewColorSlots::fallbackColor() const {
    if (palette) return &palette->defaultColor();
    return dynamicPalette ? dynamicPalette->defaultColor() : nullptr;
}

} // namespace tml
