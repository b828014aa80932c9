// CObject: building trees from compiled object descriptions, and run-time templates.
//
// A description is checked as a whole before anything is built from it (every count, index and
// length against the bytes there are), and the builder still reads through the bounded cursor, so
// a damaged description fails with an error instead of reading outside its bytes.
#include "Core/CObject.h"

#include "Core/CDescriptionReader.h"
#include "Core/CDescriptionStrings.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryBlock.h"
#include "Core/CObjectExtras.h"
#include "Core/CResourceReader.h"
#include "Core/CTemplateBody.h"

namespace tml {

namespace {

// Releases the loader's reference to a string table when loading ends.
class StringsReference {
public:
    explicit StringsReference(CDescriptionStrings* strings) : m_strings(strings) {}
    StringsReference(const StringsReference&) = delete;
    StringsReference& operator=(const StringsReference&) = delete;
    ~StringsReference() {
        if (m_strings) m_strings->release();
    }

private:
    CDescriptionStrings* m_strings;
};

// Checks the node at the reader's position (after the u32 tag index when skipTagIndex) without
// moving the reader; with elementOnly the node must be an element node.
[[nodiscard]] CErrorList* checkNodeAt(const CDescriptionReader& reader, bool skipTagIndex, bool elementOnly) {
    CDescriptionReader check(reader);
    if (skipTagIndex) TML_CHECK(check.skip(4));
    if (elementOnly) {
        uint8_t kind;
        CDescriptionReader peek(check);
        TML_CHECK(peek.readU8(kind));
        if (kind != 0) return check.damaged("an element node was expected");
    }
    TML_CHECK(check.checkNode());
    return nullptr;
}

} // namespace

CErrorList* CObject::loadDescription(const CString& resourceName, bool runLifecycle) {
    CResourceReader stream;
    TML_CHECK_OWNER(stream.open(resourceName), m_fullName);

    int64_t size = 0;
    int64_t position = 0;
    TML_CHECK_OWNER(stream.getSize(size), m_fullName);
    TML_CHECK_OWNER(stream.getPosition(position), m_fullName);
    const int64_t length = size - position;

    // An embedded resource is parsed where it lies and its template bodies stay there; a file is
    // read into a buffer, and its template bodies are copied out of it.
    CMemoryBlock buffer;
    const uint8_t* data = stream.getDataPointer();
    const bool inPlace = data != nullptr;
    if (length < 0 || length > CInputStream::kMaxDataBytes)
        return TML_ERROR(m_fullName,
                         "@tmlstr_CObject_loadDescription_Size Object description '%1' has an invalid size.",
                         resourceName);
    if (!inPlace) {
        buffer.setSize(int(length));
        if (length > 0) TML_CHECK_OWNER(stream.read(buffer.data(), int(length)), m_fullName);
        data = buffer.data();
    }

    CDescriptionStrings* strings = nullptr;
    size_t topOffset = 0;
    TML_CHECK_OWNER(
        CDescriptionReader::parseHeader(data, size_t(length), strings, topOffset, inPlace, resourceName),
        m_fullName);
    StringsReference loaderReference(strings);

    CDescriptionReader check(data, size_t(length), topOffset, strings, resourceName);
    TML_CHECK_OWNER(check.checkTop(), m_fullName);
    if (!check.atEnd()) return TML_PASS(check.damaged("bytes follow the top node"), m_fullName);

    CDescriptionReader reader(data, size_t(length), topOffset, strings, resourceName);
    TML_CHECK_OWNER(buildFromDescription(reader, strings, inPlace, runLifecycle, true, false, false),
                    m_fullName);
    return nullptr;
}

CErrorList* CObject::buildFromDescription(CDescriptionReader& reader, CDescriptionStrings* strings,
                                          bool inPlace, bool runLifecycle, bool skipTagIndex,
                                          bool skipAttributes, bool skipChildren) {
    if (skipTagIndex) TML_CHECK_OWNER(reader.skip(4), m_fullName);
    uint8_t kind = 0;
    TML_CHECK_OWNER(reader.readU8(kind), m_fullName);

    if (kind != 0) {
        // A template node: the body is kept for later instantiation; init never runs here.
        const CString* baseTag = nullptr;
        uint32_t length = 0;
        TML_CHECK_OWNER(reader.readStringIndex(baseTag), m_fullName);
        TML_CHECK_OWNER(reader.readU32(length), m_fullName);
        const uint8_t* body = reader.position();
        TML_CHECK_OWNER(reader.skip(length), m_fullName);
        delete m_templateBody;
        m_templateBody = new CTemplateBody(*baseTag, strings, body, length, inPlace);
        TML_CHECK_OWNER(postInit(), m_fullName);
        TML_CHECK_OWNER(initChilds(), m_fullName);
        m_initState = kBuilt;
        return nullptr;
    }

    uint16_t attributeCount = 0;
    TML_CHECK_OWNER(reader.readU16(attributeCount), m_fullName);
    if (skipAttributes) {
        TML_CHECK_OWNER(reader.skip(size_t(attributeCount) * 4), m_fullName);
    } else {
        for (int i = 0; i < attributeCount; ++i) {
            const CString* name = nullptr;
            const CString* value = nullptr;
            TML_CHECK_OWNER(reader.readStringIndex(name), m_fullName);
            TML_CHECK_OWNER(reader.readStringIndex(value), m_fullName);
            // An empty or "false" value adds nothing to an object without the attribute (a missing
            // attribute reads as empty or false); it only replaces an attribute already there.
            if ((value->isEmpty() || *value == "false") && !hasAttr(*name)) continue;
            TML_CHECK_OWNER(setAttribute(*name, *value, false), m_fullName);
        }
    }

    if (runLifecycle) {
        TML_CHECK_OWNER(init(), m_fullName);
        TML_CHECK_OWNER(postInit(), m_fullName);
    }

    if (!skipChildren) {
        uint16_t childCount = 0;
        TML_CHECK_OWNER(reader.readU16(childCount), m_fullName);
        for (int i = 0; i < childCount; ++i) {
            const CString* tag = nullptr;
            const CString* name = nullptr;
            TML_CHECK_OWNER(reader.readStringIndex(tag), m_fullName);
            TML_CHECK_OWNER(reader.readStringIndex(name), m_fullName);
            CObject* child = nullptr;
            TML_CHECK_OWNER(addChild(child, *tag, *name, false), m_fullName);
            if (CErrorList* error =
                    child->buildFromDescription(reader, strings, inPlace, true, false, false, false)) {
                destroyTree(child);
                return TML_PASS(error, m_fullName);
            }
            if (child->m_templateBody)
                extras().templates.findOrInsert(child->getAttrString(CString("name")))->value() = child;
        }
    }

    if (runLifecycle) {
        TML_CHECK_OWNER(initChilds(), m_fullName);
        m_initState = kBuilt;
    }
    return nullptr;
}

CErrorList* CObject::replayTemplate(bool attributes) {
    const CTemplateBody* body = m_sourceTemplate ? m_sourceTemplate->m_templateBody : nullptr;
    if (!body) return nullptr;
    CDescriptionReader reader(body->body(), body->size(), 0, body->strings());
    TML_CHECK_OWNER(checkNodeAt(reader, true, true), m_fullName);
    TML_CHECK_OWNER(buildFromDescription(reader, body->strings(), body->isInPlace(), false, true, !attributes,
                                         attributes),
                    m_fullName);
    return nullptr;
}

CErrorList* CObject::noTemplateError(const CString& tag) const {
    return TML_ERROR(m_fullName,
                     "@tmlstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.", tag);
}

CErrorList* CObject::createChildObject(CObject*& object, const CString& tag, const CString& name) {
    object = nullptr;
    TML_CHECK_OWNER(addChild(object, tag, name, true), m_fullName);
    return nullptr;
}

CErrorList* CObject::initCreatedChild(CObject* child, CAttrMap* overrides, CAttrMap* attributes) {
    if (attributes) TML_CHECK_OWNER(child->setAttributes(*attributes, false), m_fullName);
    child->m_attrOverrides = overrides;
    CErrorList* error = child->init();
    // The overrides belong to the caller; only init reads them.
    child->m_attrOverrides = nullptr;
    if (error) return TML_PASS(error, m_fullName);
    TML_CHECK_OWNER(child->postInit(), m_fullName);
    TML_CHECK_OWNER(child->initChilds(), m_fullName);
    return nullptr;
}

CErrorList* CObject::invalidClassError(const CString& tag, const CString& name) const {
    return TML_ERROR(
        m_fullName,
        "@tmlstr_CObject_createChild_InvalidObjectClass Object of invalid class created (child tag '%1', "
        "child name '%2').",
        tag, name);
}

} // namespace tml
