#include "Audio/Converters/CAudioParamConverterPreset.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/StoredPresetList.h"

namespace tml {

namespace {

unsigned folded(unsigned unit) {
    return unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit;
}

// Whether two texts are equal, ignoring the case of A to Z.
bool equalsFolded(const CString& a, const CString& b) {
    if (a.length() != b.length()) return false;
    for (int i = 0; i < a.length(); ++i)
        if (folded(a.unitAt(i)) != folded(b.unitAt(i))) return false;
    return true;
}

// The value rounded halves away from zero as a 32-bit integer; false for a value that is not a
// number or whose rounding lies outside the 32-bit range.
bool roundedInt32(double value, int64_t& out) {
    const double rounded = roundHalfAway(value);
    if (!(rounded >= double(INT32_MIN) && rounded <= double(INT32_MAX))) return false;
    out = int64_t(rounded);
    return true;
}

} // namespace

CAudioParamConverterPreset::~CAudioParamConverterPreset() {
    m_shortNames.clear();
    m_presetNames.clear();
}

CErrorList* CAudioParamConverterPreset::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    m_shortNames.clear();
    m_presetNames.clear();
    CAudioPresetBank* bank = storedpresetlist::readFirstBank(getAttrString(CString("store-name")));
    if (!bank) return nullptr;
    COwnedArray<CString> pieces;
    for (const CAudioPreset* preset : bank->presets) {
        CString registryId;
        CString fullName;
        CAudioParamRegistry::splitPresetName(preset->name, registryId, fullName);
        fullName.split(pieces, ';', true);
        m_shortNames.add(pieces.count() >= 2 ? *pieces[1] : fullName);
        m_presetNames.add(fullName);
    }
    delete bank;
    return nullptr;
}

int CAudioParamConverterPreset::findPreset(const CString& text) const {
    const CString trimmed = text.trim();
    for (int i = 0; i < m_presetNames.count(); ++i)
        if (equalsFolded(trimmed, *m_presetNames[i]) || equalsFolded(trimmed, *m_shortNames[i])) return i;
    return -1;
}

double CAudioParamConverterPreset::parseText(const CAudioParamInfo& info, int32_t component,
                                             const CString& text, bool* ok) const {
    const double first = roundHalfAway(minimumOf(info, component));
    int32_t integer = 0;
    bool found = true;
    double value;
    if (CAudioParamConverterEnum::parseInteger(text, integer)) {
        value = integer;
    } else if (const int preset = findPreset(text); preset >= 0) {
        value = first + preset;
    } else {
        value = first;
        found = false;
    }
    if (ok) *ok = found;
    return clampToRange(info, component, value);
}

double CAudioParamConverterPreset::parseDefinitionText(const CAudioParamInfo&, int32_t, const CString& text,
                                                       bool* ok) const {
    int32_t integer = 0;
    if (CAudioParamConverterEnum::parseInteger(text, integer)) {
        if (ok) *ok = true;
        return integer;
    }
    const int preset = findPreset(text);
    if (ok) *ok = preset >= 0;
    return preset >= 0 ? preset : 0.0;
}

CString CAudioParamConverterPreset::formatText(const CAudioParamInfo& info, int32_t component, double value,
                                               const CAudioParamData&, int32_t displayType) const {
    int64_t rounded = 0;
    int64_t first = 0;
    const bool known = roundedInt32(value, rounded) && roundedInt32(minimumOf(info, component), first);
    const int64_t n = rounded - first;
    if (!known || n < 0 || n >= m_presetNames.count()) return CString("Reserve");
    return displayType == 2 ? *m_shortNames[int(n)] : *m_presetNames[int(n)];
}

double CAudioParamConverterPreset::fromNormalized(const CAudioParamInfo& info, int32_t component,
                                                  double x) const {
    return roundHalfAway(CAudioParamConverter::fromNormalized(info, component, x));
}

} // namespace tml
