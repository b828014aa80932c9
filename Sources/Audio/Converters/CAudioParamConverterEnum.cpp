/*
 * Maps whole-number parameter values to named states and back. The attribute handler fills two
 * parallel lists, full names and short names, that share one index. Parsing tries an integer first
 * and then looks the text up in those lists, while formatting turns the value into an offset from
 * the rounded minimum and uses it as the index. With a minimum of 1, the value 3 is therefore
 * state 2.
 */
#include "Audio/Converters/CAudioParamConverterEnum.h"

#include "Core/ObjectClass.h"

#include <cmath>

namespace tml {

namespace {

constexpr int kShortNameLength = 7;

unsigned folded(unsigned unit) {
    return unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit;
}

// Whether the first count units of text equal name, ignoring the case of A to Z.
bool equalsFolded(const CString& text, int count, const CString& name) {
    // Equal lengths keep the loop inside name; the caller must keep count within text.
    if (count != name.length()) return false;
    for (int i = 0; i < count; ++i)
        if (folded(text.unitAt(i)) != folded(name.unitAt(i))) return false;
    return true;
}

unsigned hexDigit(unsigned unit) {
    if (unit >= '0' && unit <= '9') return unit - '0';
    if (unit >= 'A' && unit <= 'F') return unit - 'A' + 10;
    if (unit >= 'a' && unit <= 'f') return unit - 'a' + 10;
    // 16 is a digit in neither base, so the caller's comparison with the base rejects it. Letters
    // give 10 to 15 and fail the same comparison in base 10.
    return 16;
}

// The value rounded halves away from zero as a 32-bit integer; false for a value that is not a
// number or whose rounding lies outside the 32-bit range.
bool roundedInt32(double value, int64_t& out) {
    const double rounded = roundHalfAway(value);
    // Written as a negated range test because every comparison with NaN is false: NaN is turned
    // away here and never reaches the integer cast, which is undefined for it.
    if (!(rounded >= double(INT32_MIN) && rounded <= double(INT32_MAX))) return false;
    out = int64_t(rounded);
    return true;
}

} // namespace

void CAudioParamConverterEnum::describe(CClassBinder<CAudioParamConverterEnum>& binder) {
    TML_BIND_ATTR(binder, "state-names", attrStateNames);
}

CErrorList* CAudioParamConverterEnum::attrStateNames(CAttrValue* value) {
    const CString& text = value ? value->getString() : CString::empty();
    m_stateNames.clear();
    m_shortNames.clear();
    text.split(m_stateNames, ';', true);
    COwnedArray<CString> pieces;
    for (CString* name : m_stateNames) {
        name->split(pieces, '|', true);
        // Each state adds one short name, which keeps both lists equally long; formatText depends
        // on that when it checks an index against the full names and then reads the short ones.
        // "Sine|Sin" gives Sine and Sin, while "Triangle" gets the short name Triangl.
        if (pieces.count() >= 2) {
            *name = *pieces[0];
            m_shortNames.add(pieces[1]->mid(0, kShortNameLength));
        } else {
            m_shortNames.add(name->mid(0, kShortNameLength));
        }
    }
    return nullptr;
}

bool CAudioParamConverterEnum::parseInteger(const CString& text, int32_t& value) {
    const int length = text.length();
    int i = 0;
    const bool negative = length > 0 && text.unitAt(0) == '-';
    if (negative) i = 1;
    unsigned base = 10;
    if (i + 1 < length && text.unitAt(i) == '0' && (text.unitAt(i + 1) == 'x' || text.unitAt(i + 1) == 'X')) {
        base = 16;
        i += 2;
    } else if (i < length && (text.unitAt(i) == '#' || text.unitAt(i) == '$')) {
        base = 16;
        i += 1;
    }
    // An empty text, or a sign or prefix without digits such as "-" or "0x", is no integer.
    if (i >= length) return false;
    // The magnitude may reach 2^31 for a negative number; anything beyond does not fit.
    const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : int64_t(INT32_MAX);
    int64_t magnitude = 0;
    for (; i < length; ++i) {
        const unsigned digit = hexDigit(text.unitAt(i));
        if (digit >= base) return false;
        magnitude = magnitude * base + digit;
        // Tested after every digit, so the magnitude is at most 2^31 before the next
        // multiplication and cannot overflow 64 bits, however long the text is. "-2147483648"
        // passes and "2147483648" does not.
        if (magnitude > limit) return false;
    }
    value = int32_t(negative ? -magnitude : magnitude);
    return true;
}

int CAudioParamConverterEnum::findState(const CString& text) const {
    const CString trimmed = text.trim();
    const int length = trimmed.length();
    for (int i = 0; i < m_stateNames.count(); ++i)
        if (equalsFolded(trimmed, length, *m_stateNames[i])) return i;
    // Only the text is cut to 7 units, and the lengths must then agree. For the short name
    // Triangl, "Trianglexyz" matches but "Tri" does not. Among equal names the lowest state wins.
    const int prefix = length < kShortNameLength ? length : kShortNameLength;
    for (int i = 0; i < m_shortNames.count(); ++i)
        if (equalsFolded(trimmed, prefix, *m_shortNames[i])) return i;
    return -1;
}

double CAudioParamConverterEnum::parseText(const CAudioParamInfo& info, int32_t component,
                                           const CString& text, bool* ok) const {
    const double first = roundHalfAway(minimumOf(info, component));
    int32_t integer = 0;
    bool found = true;
    double value;
    // The integer test comes first, so a state whose name is itself a number cannot be selected by
    // typing it: the text is taken as the value. This test sees the untrimmed text, so " 3" can
    // only match a name.
    if (parseInteger(text, integer)) {
        value = integer;
    } else if (const int state = findState(text); state >= 0) {
        value = first + state;
    } else {
        value = first;
        found = false;
    }
    if (ok) *ok = found;
    return clampToRange(info, component, value);
}

double CAudioParamConverterEnum::parseDefinitionText(const CAudioParamInfo&, int32_t, const CString& text,
                                                     bool* ok) const {
    int32_t integer = 0;
    if (parseInteger(text, integer)) {
        if (ok) *ok = true;
        return integer;
    }
    // The state number is returned without the minimum added: with a minimum of 1, the third
    // state's name gives 2 here and 3 in parseText.
    const int state = findState(text);
    if (ok) *ok = state >= 0;
    return state >= 0 ? state : 0.0;
}

CString CAudioParamConverterEnum::formatText(const CAudioParamInfo& info, int32_t component, double value,
                                             const CAudioParamData&, int32_t displayType) const {
    // Both rounded values fit 32 bits, so their difference fits 64 bits without overflow.
    int64_t rounded = 0;
    int64_t first = 0;
    const bool known = roundedInt32(value, rounded) && roundedInt32(minimumOf(info, component), first);
    // Both operands start at 0, so n is defined even when a conversion fails; the tests of known
    // then keep it from being used.
    const int64_t n = rounded - first;
    if (m_stateNames.isEmpty() && known && m_showsNumbersWithoutStates)
        return CString::fromReal(double(n), 0);
    // Also protects the lookups below: past this line n is a valid index and fits an int.
    if (!known || n < 0 || n >= m_stateNames.count()) return CString("Reserve");
    return displayType == 2 ? *m_shortNames[int(n)] : *m_stateNames[int(n)];
}

double CAudioParamConverterEnum::fromNormalized(const CAudioParamInfo& info, int32_t component,
                                                double x) const {
    // Over a range of 0 to 3, the position 0.5 maps to 1.5 and becomes 2.
    return roundHalfAway(CAudioParamConverter::fromNormalized(info, component, x));
}

} // namespace tml
