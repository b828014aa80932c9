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
#include "Audio/CAudioParamConverter.h"
#include "Core/COwnedArray.h"

namespace tml {

class CAudioParamConverterPreset : public CAudioParamConverter {
public:
    CAudioParamConverterPreset() = default;
    ~CAudioParamConverterPreset() override;

    // The object's init, then the names of the list's first bank.
    CErrorList* init() override;

    // An integer text (the value, clamped), else the value of the preset a name selects (clamped);
    // r(minimum), clamped, with ok false when nothing matches.
    double parseText(const CAudioParamInfo& info, int32_t component, const CString& text,
                     bool* ok) const override;
    // As parseText, but a name gives the preset number itself, nothing matching gives 0, and
    // nothing is clamped.
    double parseDefinitionText(const CAudioParamInfo& info, int32_t component, const CString& text,
                               bool* ok) const override;
    // The short name of the value's preset for display type 2, the full name for the others;
    // "Reserve" for a value outside the presets.
    CString formatText(const CAudioParamInfo& info, int32_t component, double value,
                       const CAudioParamData& data, int32_t displayType) const override;
    // The linear mapping rounded to a whole number.
    double fromNormalized(const CAudioParamInfo& info, int32_t component, double x) const override;

    int presetCount() const { return m_presetNames.count(); }
    const CString& presetName(int preset) const { return *m_presetNames[preset]; }
    const CString& shortName(int preset) const { return *m_shortNames[preset]; }

private:
    // The preset whose full or short name the text names, or -1.
    int findPreset(const CString& text) const;

    COwnedArray<CString> m_presetNames;
    COwnedArray<CString> m_shortNames;
};

} // namespace tml
