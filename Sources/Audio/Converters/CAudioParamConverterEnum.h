#pragma once
// Whole-numbered components shown as named states (class tag "audio:cvt-enum"): state i stands for
// the value r(minimum) + i, where r rounds halves away from zero. The editor shows a state's full
// name, the host its short name (7 code units at most).
//
// The attribute "state-names" lists the states separated by ';' (empty pieces skipped); a state
// written "Full name|Short" has its own short name, any other state the first 7 code units of its
// name. Without states, values are shown as numbers.
//
// Typed texts: a whole text that is an integer (an optional '-', then decimal digits, or hex
// digits after "0x", "0X", '#' or '$') is the value itself; an integer beyond the 32-bit range is
// no integer. Otherwise the trimmed text is compared, ignoring the case of A to Z, with every full
// name, then its first 7 code units with every short name.
#include "Audio/CAudioParamConverter.h"
#include "Core/COwnedArray.h"

namespace tml {

class CAudioParamConverterEnum : public CAudioParamConverter {
    TML_OBJECT_CLASS(CAudioParamConverterEnum)

public:
    static void describe(CClassBinder<CAudioParamConverterEnum>& binder);

    // The handler of "state-names": rebuilds both lists from the value's text. Never fails.
    CErrorList* attrStateNames(CAttrValue* value);

    // An integer text (the value, clamped), else the value of the state a name selects (clamped);
    // r(minimum), clamped, with ok false when nothing matches.
    double parseText(const CAudioParamInfo& info, int32_t component, const CString& text,
                     bool* ok) const override;
    // As parseText, but a name gives the state number itself, nothing matching gives 0, and
    // nothing is clamped.
    double parseDefinitionText(const CAudioParamInfo& info, int32_t component, const CString& text,
                               bool* ok) const override;
    // The short name of the value's state for display type 2, the full name for every other type;
    // "Reserve" for a value outside the states (or not a whole number in the 32-bit range, or not
    // finite); without states the state number in decimal (unless a derived class turns that off).
    CString formatText(const CAudioParamInfo& info, int32_t component, double value,
                       const CAudioParamData& data, int32_t displayType) const override;
    // The linear mapping rounded to a whole number.
    double fromNormalized(const CAudioParamInfo& info, int32_t component, double x) const override;

    int stateCount() const { return m_stateNames.count(); }
    const CString& stateName(int state) const { return *m_stateNames[state]; }
    const CString& shortName(int state) const { return *m_shortNames[state]; }

    // The enumeration's integer rule over the whole text; false for any other text and for a
    // number that does not fit 32 bits.
    static bool parseInteger(const CString& text, int32_t& value);

protected:
    // The state that a text names (full names first, then short names), or -1.
    virtual int findState(const CString& text) const;

    COwnedArray<CString> m_stateNames;
    COwnedArray<CString> m_shortNames;
    // Without states, values show as their number; false: as "Reserve".
    bool m_showsNumbersWithoutStates = true;
};

} // namespace tml
