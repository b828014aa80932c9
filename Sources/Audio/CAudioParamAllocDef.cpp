/*
 * Reads the parameter name and index from the attributes once the base init succeeds, and clears
 * the two links that the process definition sets afterwards.
 */
#include "Audio/CAudioParamAllocDef.h"

namespace tml {

CErrorList* CAudioParamAllocDef::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    m_paramName = &getAttrString(CString("param-name"));
    if (m_paramName->isEmpty())
        return TML_ERROR(
            fullName(),
            "@tmlstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
    m_index = getAttrInt(CString("index"));
    paramDef = nullptr;
    scope = nullptr;
    return nullptr;
}

} // namespace tml
