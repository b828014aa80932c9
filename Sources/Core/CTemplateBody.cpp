/*
 * Holds a template's body bytes, borrowed or copied, and keeps their string table referenced for
 * the object's lifetime.
 */
#include "Core/CTemplateBody.h"

#include "Core/CDescriptionStrings.h"

namespace tml {

CTemplateBody::CTemplateBody(const CString& baseTag, CDescriptionStrings* strings, const uint8_t* body,
                             uint32_t size, bool inPlace)
    : m_inPlace(inPlace), m_body(body), m_size(size), m_baseTag(baseTag), m_strings(strings) {
    if (m_strings) m_strings->addRef();
    if (!inPlace) {
        m_copy.assign(body, int(size));
        // From here body() reads the copy, so the caller's bytes may go.
        m_body = m_copy.data();
    }
}

CTemplateBody::~CTemplateBody() {
    if (m_strings) m_strings->release();
}

} // namespace tml
