/*
 * Ties a kernel context's lifetime to its object: init makes it, and detach or the destructor
 * destroys it.
 */
#include "Audio/CKOLMAContextObject.h"

namespace tml {

CKOLMAContextObject::~CKOLMAContextObject() {
    delete m_context;
}

CErrorList* CKOLMAContextObject::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    // A repeated init keeps the existing context, so pointers obtained from context() stay valid.
    if (!m_context) m_context = CKOLMAContext::create();
    if (!m_context) return TML_ERROR(fullName(), "Unable to allocate the kernel context.");
    return nullptr;
}

void CKOLMAContextObject::detach() {
    CObject::detach();
    delete m_context;
    // Null keeps the destructor from deleting the context again and lets a later init create a new
    // one.
    m_context = nullptr;
}

} // namespace tml
