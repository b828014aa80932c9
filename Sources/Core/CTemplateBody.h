#pragma once
// The stored body of one run-time template: the bytes of the template node's body (a u32 tag index
// followed by one element node), read where they lie in the embedded resource or copied, with the
// class tag its instances are created with and a counted reference to the string table that the
// body's indices refer to.
#include "Core/CCheckedObject.h"
#include "Core/CMemoryBlock.h"
#include "Core/CString.h"

#include <cstdint>

namespace tml {

class CDescriptionStrings;

class CTemplateBody : public CCheckedObject {
public:
    // Takes a reference to strings. With inPlace the bytes must outlive the body (an embedded
    // resource); otherwise they are copied (32 bytes or less inline).
    CTemplateBody(const CString& baseTag, CDescriptionStrings* strings, const uint8_t* body, uint32_t size,
                  bool inPlace);
    CTemplateBody(const CTemplateBody&) = delete;
    CTemplateBody& operator=(const CTemplateBody&) = delete;
    // Drops the reference to the strings.
    ~CTemplateBody() override;

    bool isInPlace() const { return m_inPlace; }
    const uint8_t* body() const { return m_body; }
    uint32_t size() const { return m_size; }
    const CString& baseTag() const { return m_baseTag; }
    CDescriptionStrings* strings() const { return m_strings; }

private:
    CMemoryBlock m_copy;
    bool m_inPlace;
    const uint8_t* m_body;
    uint32_t m_size;
    CString m_baseTag;
    CDescriptionStrings* m_strings;
};

} // namespace tml
