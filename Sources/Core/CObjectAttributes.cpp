// CObject: setting attributes, running and queueing their handlers, brace substitution and the
// attribute links through which objects follow one another's attributes.
#include "Core/CObject.h"

#include "Core/CObjectExtras.h"

namespace tml {

namespace {

// The longest text an expansion may reach.
constexpr int kMaxSubstitutedLength = 1 << 20;

int indexOf(const CString& text, unsigned unit, int from) {
    for (int i = from; i < text.length(); ++i)
        if (text.unitAt(i) == unit) return i;
    return -1;
}

// A working unit: a code unit, with kLiteralUnit set when it came from a literal text. Such a unit
// equals no brace, question mark or other character the expansion looks for.
using Units = CArray<uint32_t, 64>;
constexpr uint32_t kLiteralUnit = 0x10000;

// A string of count units, 16-bit when wide.
CString stringOf(const uint32_t* units, int count, bool wide) {
    CString text;
    if (wide) text.makeWide();
    text.setLength(count, false);
    for (int i = 0; i < count; ++i) text.setUnitAt(i, units[i] & 0xFFFFu);
    return text;
}

// The working text of one expansion, kept in two parts: a head and a tail that holds no '{'. The
// braces to replace next (the last '{' and the first '}' after it) therefore begin in the head,
// and each step works at the end of the head and at the front of the tail only; the tail is kept
// front last, so that both change at the end of their storage. A unit is scanned, moved or taken
// out a bounded number of times, so an expansion costs in proportion to the text it starts with
// and the text its replacements produce, however long the working text grows.
//
// A replacement taken from a literal text is never expanded again: its units are marked, so that
// none of them counts as a brace.
class ExpansionText {
public:
    explicit ExpansionText(const CString& text) : m_wide(text.isWide()) {
        for (int i = 0; i < text.length(); ++i) m_head.add(uint32_t(text.unitAt(i)));
    }

    int length() const { return m_head.count() + m_tail.count(); }

    // Takes the next pair of braces out of the text with what they enclose: the key (up to the
    // first '?', or all) and the alternative (after that '?'; empty without one). False when no
    // '{' is followed by a '}'; the text is then left as it was.
    bool takeBraces(CString& key, CString& alternative) {
        int open = m_head.count() - 1;
        while (open >= 0 && m_head[open] != '{') --open;
        if (open < 0) return false;
        int close = open + 1;
        while (close < m_head.count() && m_head[close] != '}') ++close;
        int tailClose = -1; // the closing brace's place in the tail's storage
        if (close == m_head.count()) {
            tailClose = m_tail.count() - 1;
            while (tailClose >= 0 && m_tail[tailClose] != '}') --tailClose;
            if (tailClose < 0) return false;
        }

        Units inner;
        if (tailClose < 0) {
            for (int i = open + 1; i < close; ++i) inner.add(m_head[i]);
            // What follows the '}' holds no '{': it joins the tail.
            for (int i = m_head.count() - 1; i > close; --i) m_tail.add(m_head[i]);
        } else {
            for (int i = open + 1; i < m_head.count(); ++i) inner.add(m_head[i]);
            for (int i = m_tail.count() - 1; i > tailClose; --i) inner.add(m_tail[i]);
            m_tail.setCount(tailClose);
        }
        m_head.setCount(open);

        int question = 0;
        while (question < inner.count() && inner[question] != '?') ++question;
        key = stringOf(inner.data(), question, m_wide);
        alternative = question < inner.count()
                          ? stringOf(inner.data() + question + 1, inner.count() - question - 1, m_wide)
                          : CString();
        return true;
    }

    // Puts the replacement where the braces were taken out; a literal one is marked as such.
    void insert(const CString& replacement, bool literal) {
        m_wide = m_wide || replacement.isWide();
        const int n = replacement.length();
        if (literal) {
            for (int i = n - 1; i >= 0; --i) m_tail.add(uint32_t(replacement.unitAt(i)) | kLiteralUnit);
            m_hasLiteral = m_hasLiteral || n > 0;
        } else if (indexOf(replacement, '{', 0) >= 0) {
            for (int i = 0; i < n; ++i) m_head.add(uint32_t(replacement.unitAt(i)));
        } else {
            for (int i = n - 1; i >= 0; --i) m_tail.add(uint32_t(replacement.unitAt(i)));
        }
    }

    // Some of the text came from a literal text.
    bool hasLiteral() const { return m_hasLiteral; }

    CString text() const {
        Units all;
        all = m_head;
        for (int i = m_tail.count() - 1; i >= 0; --i) all.add(m_tail[i]);
        return stringOf(all.data(), all.count(), m_wide);
    }

private:
    Units m_head;
    Units m_tail; // front last
    bool m_wide;
    bool m_hasLiteral = false;
};

// The words of a reference: blanks in a row and a leading blank give no empty word, a trailing
// blank gives an empty last word. Only the first two words are wanted.
int splitWords(const CString& text, CString words[2]) {
    int count = 0;
    int i = 0;
    const int n = text.length();
    while (i < n && count < 2) {
        while (i < n && text.unitAt(i) == ' ') ++i;
        if (i == n) {
            // Only blanks are left: one trailing empty word when the text ended in a blank
            // directly after a word.
            if (count > 0 && text.unitAt(n - 1) == ' ') words[count++] = CString();
            break;
        }
        const int start = i;
        while (i < n && text.unitAt(i) != ' ') ++i;
        words[count++] = text.mid(start, i - start);
    }
    return count;
}

} // namespace

// ---- Handlers and forwarding --------------------------------------------------------------------

CErrorList* CObject::runAttrHandler(const CString& name, CAttrValue& value, bool immediate) {
    if (!value.isHandlerKnown()) {
        AttrHandler handler = nullptr;
        if (m_classDescription) m_classDescription->findAttrHandler(name, handler);
        value.setHandler(handler);
        value.setHandlerKnown(true);
    }
    AttrHandler handler = value.handler();
    if (!handler) return nullptr;
    if (immediate) {
        if (CErrorList* error = handler(this, &value)) return TML_PASS(error, m_fullName);
        return nullptr;
    }
    if (!value.isQueued()) {
        value.setQueued(true);
        value.setNext(m_pending);
        m_pending = &value;
    }
    return nullptr;
}

CErrorList* CObject::propagateAttr(const CString& name, CAttrValue& value) {
    if (!m_extras || m_extras->linkMap.isEmpty()) return nullptr;
    CObjectExtras& own = *m_extras;
    // A change that comes back to an attribute this object is still forwarding has gone round a
    // cycle of links; it is stopped here instead of going round again.
    for (const CString* forwarding : own.forwarding)
        if (*forwarding == name)
            return TML_ERROR(
                m_fullName,
                "@tmlstr_CObject_propagateAttr_LinkCycle Attribute '%1' of object '%2' follows itself "
                "through a cycle of attribute links.",
                name, m_fullName);

    // The destinations are taken first: a destination's handler may change the links.
    CArray<CObject*, 8> destinations;
    for (auto* entry = own.linkMap.begin().node(); entry; entry = entry->next())
        destinations.add(entry->key());

    const CString ownName(name);
    own.forwarding.add(&ownName);
    CErrorList* error = nullptr;
    for (CObject* destination : destinations) {
        const auto* entry = own.linkMap.find(destination);
        if (!entry) continue; // unlinked meanwhile
        CString destinationName;
        if (entry->value().isEmpty()) {
            destinationName = ownName;
        } else if (const auto* mapped = entry->value().find(ownName)) {
            destinationName = mapped->value();
        } else {
            continue;
        }
        if ((error = destination->setLinkedAttr(this, destinationName, &value))) break;
    }
    own.forwarding.removeAt(own.forwarding.count() - 1);
    return error ? TML_PASS(error, m_fullName) : nullptr;
}

CErrorList* CObject::setLinkedAttr(CObject* source, const CString& name, CAttrValue* value) {
    TML_CHECK_OWNER(setAttrValue(name, *value, true), m_fullName);
    return nullptr;
}

void CObject::addLink(CObject* destination, const CString& sourceName, const CString& destinationName) {
    extras().linkMap.findOrInsert(destination)->value().findOrInsert(sourceName)->value() = destinationName;
    destination->extras().linkSources.findOrInsert(this)->value() = true;
}

// ---- Setters -----------------------------------------------------------------------------------

template <typename Assign>
CErrorList* CObject::assignAttr(const CString& name, bool immediate, Assign&& assign) {
    CAttrValue& attr = m_attributes.findOrInsert(name)->value();
    assign(attr);
    TML_CHECK_OWNER(runAttrHandler(name, attr, immediate), m_fullName);
    TML_CHECK_OWNER(propagateAttr(name, attr), m_fullName);
    return nullptr;
}

CErrorList* CObject::setAttrInt(const CString& name, int32_t value, bool immediate) {
    if (m_readOnly || name.isEmpty()) return nullptr;
    return assignAttr(name, immediate, [value](CAttrValue& attr) { attr.setInt(value); });
}

CErrorList* CObject::setAttrReal(const CString& name, double value, bool immediate) {
    if (m_readOnly || name.isEmpty()) return nullptr;
    return assignAttr(name, immediate, [value](CAttrValue& attr) { attr.setReal(value); });
}

CErrorList* CObject::setAttrPointer(const CString& name, void* value) {
    if (m_readOnly || name.isEmpty()) return nullptr;
    return assignAttr(name, true, [value](CAttrValue& attr) { attr.setPointer(value); });
}

CErrorList* CObject::setAttrValue(const CString& name, CAttrValue& value, bool immediate) {
    if (m_readOnly || name.isEmpty()) return nullptr;
    CAttrValue* attr = nullptr;
    // A literal text is taken as it is, like a value of another type.
    if (value.type() == CAttrValue::kText && !value.isLiteral()) {
        const CString text(value.getString());
        CString expandedText;
        bool expanded = false, literal = false;
        TML_CHECK_OWNER(substitute(name, text, expandedText, &expanded, &literal), m_fullName);
        if (expanded) {
            attr = &m_attributes.findOrInsert(name)->value();
            if (literal)
                attr->setLiteralText(expandedText);
            else
                attr->setFromText(expandedText);
        }
    }
    if (!attr) {
        attr = &m_attributes.findOrInsert(name)->value();
        if (attr != &value) attr->assign(value);
    }
    TML_CHECK_OWNER(runAttrHandler(name, *attr, immediate), m_fullName);
    TML_CHECK_OWNER(propagateAttr(name, *attr), m_fullName);
    return nullptr;
}

CErrorList* CObject::setAttrText(const CString& name, const CString& text, bool immediate) {
    if (m_readOnly || name.isEmpty()) return nullptr;
    CAttrValue& attr = m_attributes.findOrInsert(name)->value();
    attr.setLiteralText(text);
    TML_CHECK_OWNER(runAttrHandler(name, attr, immediate), m_fullName);
    TML_CHECK_OWNER(propagateAttr(name, attr), m_fullName);
    return nullptr;
}

CErrorList* CObject::setAttributes(CAttrMap& values, bool flush) {
    if (m_readOnly) return nullptr;
    for (auto* entry = values.begin().node(); entry; entry = entry->next())
        TML_CHECK_OWNER(setAttrValue(entry->key(), entry->value(), false), m_fullName);
    if (!flush || m_readOnly) return nullptr;
    CAttrValue* head = m_pending;
    m_pending = nullptr;
    if (CErrorList* error = runPending(head)) return TML_PASS(TML_PASS(error, m_fullName), m_fullName);
    return nullptr;
}

CErrorList* CObject::setAttribute(const CString& name, const CString& text, bool immediate) {
    if (m_readOnly || name.isEmpty()) return nullptr;
    CString expandedText;
    bool literal = false;
    TML_CHECK_OWNER(substitute(name, text, expandedText, nullptr, &literal), m_fullName);
    return assignAttr(name, immediate, [&expandedText, literal](CAttrValue& attr) {
        if (literal)
            attr.setLiteralText(expandedText);
        else
            attr.setFromText(expandedText);
    });
}

// ---- Substitution ------------------------------------------------------------------------------

CErrorList* CObject::substitute(const CString& name, const CString& text, CString& out, bool* expanded,
                                bool* literal) {
    if (expanded) *expanded = false;
    if (literal) *literal = false;
    if (indexOf(text, '{', 0) < 0) {
        out = text;
        return nullptr;
    }
    ExpansionText work(text);
    int steps = 0;
    int64_t produced = 0; // units of replacement text so far
    CString key;
    CString alternative;
    while (work.takeBraces(key, alternative)) {
        CString result;
        bool literalResult = false;
        const unsigned first = key.isEmpty() ? 0u : key.unitAt(0);
        if (first == '@')
            result = lookupAttrText(key.mid(1, key.length() - 1), name, alternative, true, &literalResult);
        else if (first == '*')
            result = linkAttrReference(name, key.mid(1, key.length() - 1), &literalResult);
        else
            result = lookupAttrText(key, name, alternative, false, &literalResult);
        work.insert(result, literalResult);
        produced += result.length();
        // A text whose references keep producing braces (a name that holds "{name}", for one)
        // reaches one of the bounds.
        if (++steps > kMaxSubstitutionSteps || work.length() > kMaxSubstitutedLength ||
            produced > kMaxSubstitutionWork) {
            return TML_ERROR(m_fullName,
                             "@tmlstr_CObject_setAttribute_Unbounded The references in attribute '%1' expand "
                             "without end.",
                             name);
        }
    }
    if (steps == 0) {
        out = text;
        return nullptr;
    }
    if (expanded) *expanded = true;
    if (literal) *literal = work.hasLiteral();
    out = work.text();
    return nullptr;
}

const CAttrValue* CObject::findInheritedAttr(const CString& name) const {
    for (const CObject* object = this; object; object = object->m_parent)
        if (const CAttrValue* value = object->findAttr(name)) return value;
    return nullptr;
}

CString CObject::lookupAttrText(const CString& key, const CString& attrName, const CString& alternative,
                                bool ownOnly, bool* literal) const {
    if (literal) *literal = false;
    const CString& effectiveKey = key.isEmpty() ? attrName : key;
    const CObject* object = this;
    CString name;
    if (!effectiveKey.isEmpty() && effectiveKey.unitAt(0) == '/') {
        const int blank = indexOf(effectiveKey, ' ', 1);
        const CString path =
            blank >= 0 ? effectiveKey.mid(1, blank - 1) : effectiveKey.mid(1, effectiveKey.length() - 1);
        name = blank >= 0 ? effectiveKey.mid(blank + 1, effectiveKey.length() - blank - 1) : attrName;
        object = findObject(path);
        if (!object) return alternative;
    } else {
        name = effectiveKey;
    }
    const CAttrValue* value = ownOnly ? object->findAttr(name) : object->findInheritedAttr(name);
    if (!value) return alternative;
    if (literal) *literal = value->isLiteral();
    return value->getString();
}

CString CObject::linkAttrReference(const CString& attrName, const CString& reference, bool* literal) {
    if (literal) *literal = false;
    CString words[2];
    if (splitWords(reference, words) < 2) return CString();

    CObject* source = nullptr;
    if (!words[0].isEmpty() && words[0].unitAt(0) == '/') {
        source = findObject(words[0].mid(1, words[0].length() - 1));
    } else {
        for (const CObject* object = this; object && !source; object = object->m_parent) {
            const auto* entry = object->m_extras ? object->m_extras->nameIndex.find(words[0]) : nullptr;
            if (entry && !entry->value().isEmpty()) source = entry->value().begin().node()->value();
        }
    }
    if (!source || source->m_readOnly || source == this) return CString();

    source->addLink(this, words[1], attrName);
    if (words[1] == "scheme") return CString();
    const CAttrValue* value = source->findAttr(words[1]);
    if (!value) return CString();
    if (literal) *literal = value->isLiteral();
    return value->getString();
}

} // namespace tml
