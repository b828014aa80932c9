/*
 * Fills two parallel lists from a stored preset bank, one full and one short name per preset, and
 * looks typed texts up in them. The index of a name is the index of its preset.
 */
#include "Audio/Converters/CAudioParamConverterPreset.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/StoredPresetList.h"

namespace tml {

namespace {

unsigned foldedUnit(unsigned unit) {
    return unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit;
}

// Whether two texts are equal, ignoring the case of A to Z.
bool equalsFolded(const CString& a, const CString& b) {
    if (a.length() != b.length()) return false;
    for (int i = 0; i < a.length(); ++i)
        if (foldedUnit(a.unitAt(i)) != foldedUnit(b.unitAt(i))) return false;
    return true;
}

} // namespace

CErrorList* CAudioParamConverterPreset::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    // Both lists are emptied first, so that a repeated init does not append the names a second
    // time.
    m_shortNames.clear();
    m_stateNames.clear();
    CAudioPresetBank* bank = storedpresetlist::readFirstBank(getAttrString(CString("store-name")));
    // Without a bank init still succeeds and leaves both lists empty.
    if (!bank) return nullptr;
    COwnedArray<CString> pieces;
    for (const CAudioPreset* preset : bank->presets) {
        CString registryId;
        CString fullName;
        CAudioParamRegistry::splitPresetName(preset->name, registryId, fullName);
        fullName.split(pieces, ';', true);
        m_shortNames.add(pieces.count() >= 2 ? *pieces[1] : fullName);
        // Both lists must grow together, since findState uses one index for the two.
        m_stateNames.add(fullName);
    }
    delete bank;
    return nullptr;
}

int CAudioParamConverterPreset::findState(const CString& text) const {
    const CString trimmed = text.trim();
    for (int i = 0; i < m_stateNames.count(); ++i)
        if (equalsFolded(trimmed, *m_stateNames[i]) || equalsFolded(trimmed, *m_shortNames[i])) return i;
    return -1;
}

} // namespace tml
