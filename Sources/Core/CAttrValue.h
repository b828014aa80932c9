#pragma once
// One attribute value: a boolean, real, integer, text, pointer or nothing (empty). The value
// converts itself to the other kinds on demand through one fixed 6 x 6 table and caches each
// converted form, marked by its bit in the flags, until the next set.
//
// Two more flag bits belong to the attribute-handler protocol of the owning object and survive
// every set and assignment: queued (the value waits in the object's pending list, linked by next)
// and handler known (handler holds the handler bound to the attribute's name, possibly null).
//
// A text can be literal: a text from outside the descriptions (a name a user typed, a message
// naming a file), which the value carries exactly as it is wherever it is copied or linked to. An
// object never reads attribute references in it, nor a number or boolean from it. Any other set
// makes the value an ordinary one again.
#include "Core/CPoolAllocator.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CObject;
class CAttrValue;
class CErrorList;

// Called after an attribute's value changed.
using AttrHandler = CErrorList* (*)(CObject* object, CAttrValue* value);

class CAttrValue {
public:
    TML_POOL_OBJECT

    // The value's own kind; also the index of a form (bit 1 << kind in the flags).
    enum Type : int32_t { kBool = 0, kReal = 1, kInt = 2, kText = 3, kPointer = 4, kEmpty = 5 };

    enum Flag : uint32_t {
        kBoolValid = 0x01,
        kRealValid = 0x02,
        kIntValid = 0x04,
        kTextValid = 0x08,
        kPointerValid = 0x10,
        kQueued = 0x20,
        kHandlerKnown = 0x40,
        kLiteral = 0x80,
        kFormBits = 0x1F,
        kProtocolBits = 0x60,
    };

    // A fresh value: empty, no flags, no text.
    CAttrValue() = default;
    // The copy of a copied map: the type, the flags without the protocol bits, the text only of a
    // text value, every other valid form; the pending link and the handler are not copied.
    CAttrValue(const CAttrValue& other);
    CAttrValue& operator=(const CAttrValue& other) {
        assign(other);
        return *this;
    }
    ~CAttrValue();

    // Assigns text with type detection: an integer when the integer parse succeeds, empty for the
    // empty text, a boolean for exactly "true" or "false", otherwise a text copy of the same width.
    void setFromText(const CString& text);
    // The text itself, without type detection.
    void setText(const CString& text);
    // The text itself, marked literal (above).
    void setLiteralText(const CString& text);
    void setBool(bool value);
    void setReal(double value);
    void setInt(int32_t value);
    void setPointer(void* value);
    void setEmpty();
    // Copies source into this value, keeping this value's own protocol bits.
    void assign(const CAttrValue& source);

    // The typed reads. Each returns the form when its bit is set; otherwise it runs the table cell
    // [type][kind] into the form, setting the bit on success. On failure out gets the default
    // (false, 0.0, 0, null), nothing is cached and the result is false. The forms are a cache of
    // the value, so reads are const; only the setters change what the value is.
    bool readBool(bool& out) const { return readForm(kBool, m_bool, out); }
    bool readReal(double& out) const { return readForm(kReal, m_real, out); }
    bool readInt(int32_t& out) const { return readForm(kInt, m_int, out); }
    bool readPointer(void*& out) const;
    // The same, returning the default on failure.
    bool getBool() const {
        bool v;
        readBool(v);
        return v;
    }
    double getReal() const {
        double v;
        readReal(v);
        return v;
    }
    int32_t getInt() const {
        int32_t v;
        readInt(v);
        return v;
    }
    void* getPointer() const {
        void* v;
        readPointer(v);
        return v;
    }
    // The text form, cached in the value and valid until the next set; the shared empty string
    // (never to be modified) when the value has no text form (a pointer).
    const CString& getString() const;

    Type type() const { return Type(m_type); }
    uint32_t flags() const { return m_flags; }
    bool isEmpty() const { return m_type == kEmpty; }
    bool isLiteral() const { return (m_flags & kLiteral) != 0; }
    bool hasForm(Type kind) const { return (m_flags & (1u << kind)) != 0; }

    // The attribute-handler protocol of the owning object.
    CAttrValue* next() const { return m_next; }
    void setNext(CAttrValue* next) { m_next = next; }
    AttrHandler handler() const { return m_handler; }
    void setHandler(AttrHandler handler) { m_handler = handler; }
    bool isQueued() const { return (m_flags & kQueued) != 0; }
    void setQueued(bool queued) {
        m_flags = uint8_t(queued ? (m_flags | kQueued) : (m_flags & ~uint32_t(kQueued)));
    }
    bool isHandlerKnown() const { return (m_flags & kHandlerKnown) != 0; }
    void setHandlerKnown(bool known) {
        m_flags = uint8_t(known ? (m_flags | kHandlerKnown) : (m_flags & ~uint32_t(kHandlerKnown)));
    }

private:
    // A cell of the conversion table: converts source into the destination form; false when the
    // value does not convert (the destination may then hold the converter's zero).
    using Converter = bool (*)(const CAttrValue& source, void* destination);
    static const Converter kTable[6][6];

    // Runs the cell [type][kind] into destination.
    bool convert(Type kind, void* destination) const;
    // A typed read of kind, whose cached form is form.
    template <typename T> bool readForm(Type kind, T& form, T& out) const {
        const uint32_t bit = 1u << kind;
        if (!(m_flags & bit)) {
            if (!convert(kind, &form)) {
                out = T();
                return false;
            }
            m_flags = uint8_t(m_flags | bit);
        }
        out = form;
        return true;
    }
    // Starts a set of a non-text kind: drops the cached text and every form bit.
    void beginSet(Type type);
    void replaceText(const CString& text);

    // 40 bytes, so that an attribute map's node (links, name and value) takes a pool block of 128.
    CAttrValue* m_next = nullptr;
    AttrHandler m_handler = nullptr;
    // The converted forms and their bits are filled by the const reads.
    mutable CString* m_text = nullptr;
    // Only a pointer value has a pointer form, and it has no real form (no cell converts a pointer
    // into anything else or anything into a pointer), so the two forms share their storage.
    union {
        mutable double m_real = 0.0;
        void* m_pointer;
    };
    mutable int32_t m_int = 0;
    mutable uint8_t m_flags = 0;
    uint8_t m_type = kEmpty;
    mutable bool m_bool = false;

    friend struct CAttrConversions;
};

static_assert(sizeof(CAttrValue) <= 40, "an attribute value keeps to 40 bytes");

} // namespace tml
