#include "Audio/CAudioParamScopeDef.h"

namespace tml {

namespace {

// Reads a flag: given when its text is not empty, then true for exactly "1" or "true". A flag
// that is not given keeps its value.
void readFlag(const CString& text, bool& given, bool& value) {
    given = !text.isEmpty();
    if (given) value = text == "1" || text == "true";
}

} // namespace

CErrorList* CAudioParamScopeDef::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    m_paramName = &getAttrString(CString("param-name"));
    if (m_paramName->isEmpty())
        return TML_ERROR(
            fullName(),
            "@tmlstr_CAudioParamScopeDef_init_InvalidParamName Invalid parameter name specified.");
    readFlag(getAttrString(CString("is-group0")), m_hasGroup0, m_isGroup0);
    readFlag(getAttrString(CString("is-element0")), m_hasElement0, m_isElement0);
    return nullptr;
}

} // namespace tml
