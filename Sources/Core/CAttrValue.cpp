/*
 * Implements a value that holds one kind of data and derives the other forms when they are asked
 * for. A setter fixes the type and leaves just that form valid; a typed read then tests the form's
 * flag bit and, when it is clear, runs the table cell for the type and the wanted kind and caches
 * the result. The flag bits decide what may be read: a stored form whose bit is clear is stale.
 * The text lives in a separate string owned by the value, so copying and setting treat it apart
 * from the plain forms.
 */
#include "Core/CAttrValue.h"

#include <cmath>

namespace tml {

// The cells of the conversion table. Each writes the destination form of its column: bool,
// double, int32_t, CString or void*.
struct CAttrConversions {
    // Leaves the destination untouched, which matters for a pointer value: a real read passes the
    // address of m_real, which shares its storage with m_pointer, so writing a zero there would
    // destroy the pointer.
    static bool no(const CAttrValue&, void*) { return false; }

    static bool boolToInt(const CAttrValue& v, void* d) {
        *static_cast<int32_t*>(d) = v.m_bool ? 1 : 0;
        return true;
    }
    static bool boolToText(const CAttrValue& v, void* d) {
        static_cast<CString*>(d)->assign(v.m_bool ? "true" : "false");
        return true;
    }

    static bool realToInt(const CAttrValue& v, void* d) {
        const double r = roundHalfAway(v.m_real);
        // Out of range and NaN (which fails both comparisons) give the smallest integer.
        *static_cast<int32_t*>(d) = (r >= -2147483648.0 && r <= 2147483647.0) ? int32_t(r) : INT32_MIN;
        // An out-of-range real still counts as converted: 3e9 reads as INT32_MIN, and that result
        // is cached.
        return true;
    }
    static bool realToText(const CAttrValue& v, void* d) {
        *static_cast<CString*>(d) = CString::fromReal(v.m_real, 4);
        return true;
    }

    // Any nonzero integer is true, so -3 is true, while the text "-3" has no boolean form
    // (textToBool).
    static bool intToBool(const CAttrValue& v, void* d) {
        *static_cast<bool*>(d) = v.m_int != 0;
        return true;
    }
    // Exact for the whole range, since a double holds every 32-bit integer.
    static bool intToReal(const CAttrValue& v, void* d) {
        *static_cast<double*>(d) = double(v.m_int);
        return true;
    }
    static bool intToText(const CAttrValue& v, void* d) {
        *static_cast<CString*>(d) = CString::fromInt(v.m_int);
        return true;
    }

    static const CString& textOf(const CAttrValue& v) { return v.m_text ? *v.m_text : CString::empty(); }
    static bool textToBool(const CAttrValue& v, void* d) {
        const CString& t = textOf(v);
        bool* out = static_cast<bool*>(d);
        *out = false;
        // "0" and "false" convert successfully to false; other unknown texts also leave false but
        // report failure, so they are not cached.
        if (t == "0" || t == "false") return true;
        if (t == "1" || t == "true") {
            *out = true;
            return true;
        }
        return false;
    }
    static bool textToReal(const CAttrValue& v, void* d) {
        const CString& t = textOf(v);
        bool ok = false;
        // The parser must match the string's character width, hence the two calls.
        const double r = t.isWide() ? parseDecimal(t.chars16(), &ok) : parseDecimal(t.chars8(), &ok);
        *static_cast<double*>(d) = ok ? r : 0.0;
        return ok;
    }
    static bool textToInt(const CAttrValue& v, void* d) {
        const CString& t = textOf(v);
        bool ok = false;
        const int32_t i = t.isWide() ? parseInt(t.chars16(), &ok) : parseInt(t.chars8(), &ok);
        *static_cast<int32_t*>(d) = ok ? i : 0;
        return ok;
    }

    // An empty value converts successfully to false, zero or the empty text, so these reads return
    // true, unlike those of an unconvertible text.
    static bool emptyToBool(const CAttrValue&, void* d) {
        *static_cast<bool*>(d) = false;
        return true;
    }
    static bool emptyToReal(const CAttrValue&, void* d) {
        *static_cast<double*>(d) = 0.0;
        return true;
    }
    static bool emptyToInt(const CAttrValue&, void* d) {
        *static_cast<int32_t*>(d) = 0;
        return true;
    }
    static bool emptyToText(const CAttrValue&, void* d) {
        static_cast<CString*>(d)->assign("");
        return true;
    }
};

// Rows: the source type; columns: the destination kind; both in the order boolean, real, integer,
// text, pointer, empty. The diagonal and the empty column are never used.
const CAttrValue::Converter CAttrValue::kTable[6][6] = {
    {nullptr, &CAttrConversions::no, &CAttrConversions::boolToInt, &CAttrConversions::boolToText,
     &CAttrConversions::no, nullptr},
    {&CAttrConversions::no, nullptr, &CAttrConversions::realToInt, &CAttrConversions::realToText,
     &CAttrConversions::no, nullptr},
    {&CAttrConversions::intToBool, &CAttrConversions::intToReal, nullptr, &CAttrConversions::intToText,
     &CAttrConversions::no, nullptr},
    {&CAttrConversions::textToBool, &CAttrConversions::textToReal, &CAttrConversions::textToInt, nullptr,
     &CAttrConversions::no, nullptr},
    {&CAttrConversions::no, &CAttrConversions::no, &CAttrConversions::no, &CAttrConversions::no, nullptr,
     nullptr},
    {&CAttrConversions::emptyToBool, &CAttrConversions::emptyToReal, &CAttrConversions::emptyToInt,
     &CAttrConversions::emptyToText, &CAttrConversions::no, nullptr},
};

CAttrValue::CAttrValue(const CAttrValue& other)
    : m_flags(uint8_t(other.m_flags & ~uint32_t(kProtocolBits))), m_type(other.m_type) {
    if (m_type == kText) {
        m_text = other.m_text ? new CString(*other.m_text) : new CString();
        m_flags |= kTextValid;
    } else {
        // The cached text is not copied. With its bit left set and m_text null, getString would
        // return the empty string instead of converting again.
        m_flags &= uint8_t(~kTextValid);
    }
    if (m_flags & kBoolValid) m_bool = other.m_bool;
    if (m_flags & kRealValid) m_real = other.m_real;
    if (m_flags & kIntValid) m_int = other.m_int;
    // Shares storage with m_real; a value never has both bits set, so just one of the two copies
    // takes effect.
    if (m_flags & kPointerValid) m_pointer = other.m_pointer;
}

CAttrValue::~CAttrValue() {
    delete m_text;
}

void CAttrValue::replaceText(const CString& text) {
    // A copy first: text may be this value's own string.
    CString* copy = new CString(text);
    delete m_text;
    m_text = copy;
}

// Overwrites the flags, so a literal mark goes too. Setting an integer on a queued value gives
// 0x20 | 0x04 = 0x24. The caller must store the new form next, because its bit is already set.
void CAttrValue::beginSet(Type type) {
    delete m_text;
    m_text = nullptr;
    m_type = uint8_t(type);
    m_flags = uint8_t((m_flags & kProtocolBits) | (1u << type));
}

// Reals are not detected: a decimal text that the integer parse rejects stays text, and textToReal
// converts it at the first real read. The tests on text come before any setter runs, because
// beginSet would free it if it were this value's own string.
void CAttrValue::setFromText(const CString& text) {
    bool isInt = false;
    const int32_t i = text.isWide() ? parseInt(text.chars16(), &isInt) : parseInt(text.chars8(), &isInt);
    if (isInt) {
        setInt(i);
    } else if (text.isEmpty()) {
        setEmpty();
    } else if (text == "true" || text == "false") {
        setBool(text == "true");
    } else {
        setText(text);
    }
}

void CAttrValue::setText(const CString& text) {
    replaceText(text);
    m_type = kText;
    m_flags = uint8_t((m_flags & kProtocolBits) | kTextValid);
}

void CAttrValue::setLiteralText(const CString& text) {
    setText(text);
    // Must follow setText, which clears the mark; the form and literal bits then make 0x88.
    m_flags = uint8_t(m_flags | kLiteral);
}

void CAttrValue::setBool(bool value) {
    beginSet(kBool);
    m_bool = value;
}

void CAttrValue::setReal(double value) {
    beginSet(kReal);
    m_real = value;
}

void CAttrValue::setInt(int32_t value) {
    beginSet(kInt);
    m_int = value;
}

void CAttrValue::setPointer(void* value) {
    beginSet(kPointer);
    m_pointer = value;
}

void CAttrValue::setEmpty() {
    // The text string may stay allocated; it is no longer a valid form.
    m_type = kEmpty;
    // beginSet(kEmpty) would not do here: its bit, 1 << 5, is 0x20, which is kQueued. Empty
    // therefore has no form bit and is known by the type alone.
    m_flags &= uint8_t(kProtocolBits);
}

// The pending link and the handler stay as they are, so a queued value keeps its place in its
// object's list.
void CAttrValue::assign(const CAttrValue& source) {
    if (this == &source) return;
    m_type = source.m_type;
    // With source flags 0x24 (queued integer) and own flags 0x40 the result is 0x44: the source's
    // form with this value's protocol bit.
    m_flags = uint8_t((source.m_flags & ~uint32_t(kProtocolBits)) | (m_flags & kProtocolBits));
    if (source.m_type == kText) {
        replaceText(source.m_text ? *source.m_text : CString::empty());
        m_flags |= kTextValid;
    } else {
        // The old string may still be allocated here; clearing the bit makes getString replace it
        // instead of returning the previous value's text.
        m_flags &= uint8_t(~kTextValid);
    }
    if (m_flags & kBoolValid) m_bool = source.m_bool;
    if (m_flags & kRealValid) m_real = source.m_real;
    if (m_flags & kIntValid) m_int = source.m_int;
    if (m_flags & kPointerValid) m_pointer = source.m_pointer;
}

// The row is the value's own type, never a cached form, so conversions do not chain: a boolean
// gives the integer 1 but no real, even after the integer has been cached.
bool CAttrValue::convert(Type kind, void* destination) const {
    const Converter cell = kTable[m_type][kind];
    return cell && cell(*this, destination);
}

// The bit has to be tested first, since the same storage may hold a real.
bool CAttrValue::readPointer(void*& out) const {
    // Only a pointer value has a pointer form: no cell converts into one.
    if (!(m_flags & kPointerValid)) {
        out = nullptr;
        return false;
    }
    out = m_pointer;
    return true;
}

const CString& CAttrValue::getString() const {
    if (!(m_flags & kTextValid)) {
        // Converting into a temporary leaves m_text and the flags unchanged when the conversion
        // fails.
        CString temporary;
        if (!convert(kText, &temporary)) return CString::empty();
        // Only a value of another type gets here: it had no text to replace.
        delete m_text;
        m_text = new CString(std::move(temporary));
        m_flags |= kTextValid;
    }
    return m_text ? *m_text : CString::empty();
}

} // namespace tml
