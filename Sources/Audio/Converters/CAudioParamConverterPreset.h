#pragma once
// Whole-numbered components shown as the names of the presets of a stored preset list (class tag
// "audio:cvt-preset"), for selector parameters whose value chooses one preset of such a list:
// preset i (from 0) stands for the value r(minimum) + i, where r rounds halves away from zero.
//
// Attribute, read by init: "store-name", the list's item ("/name" in the maker-level store, any
// other name in the product's store, StoredPresetList.h). The names come from the first bank of the
// list, read once: a preset's full name is its name after the first ':' (the registry id goes),
// its short name the second ';'-separated piece of the full name when there is one, else the full
// name. A list that does not read is logged and replaced by the item's embedded default, or by no
// presets; the converter never fails on it. Without presets every value shows "Reserve".
//
// Typed texts: a whole text that is an integer (the enumeration's rule) is the value itself;
// otherwise the trimmed text, ignoring the case of A to Z, selects the first preset whose full or
// short name it equals (each preset's two names before the next preset's).
#include "Audio/Converters/CAudioParamConverterEnum.h"

namespace tml {

// The enumeration's parsing, display and rounding over the list's names; only where the names
// come from and how a text selects one differ.
class CAudioParamConverterPreset : public CAudioParamConverterEnum {
public:
    CAudioParamConverterPreset() { m_showsNumbersWithoutStates = false; }

    // The object's init, then the names of the list's first bank.
    [[nodiscard]] CErrorList* init() override;

    int presetCount() const { return stateCount(); }
    const CString& presetName(int preset) const { return stateName(preset); }

protected:
    // The first preset whose full or short name the trimmed text equals, or -1.
    int findState(const CString& text) const override;
};

} // namespace tml
