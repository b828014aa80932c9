/*
 * Reads the source and destination name lists of a filter definition from its attributes and
 * refuses a definition in which either list is empty.
 */
#include "Audio/CAudioParamFilterDef.h"

namespace tml {

CErrorList* CAudioParamFilterDef::init() {
    TML_CHECK_OWNER(CObject::init(), fullName());
    // Both lists are emptied before either is read, so a failure on "src" leaves no destination
    // names from an earlier init.
    m_sourceNames.clear();
    m_destinationNames.clear();
    getAttrString(CString("src")).split(m_sourceNames, ',', true);
    if (m_sourceNames.isEmpty())
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioParamFilterDef_init_NoSrcParams No source parameters defined.");
    getAttrString(CString("dst")).split(m_destinationNames, ',', true);
    if (m_destinationNames.isEmpty())
        return TML_ERROR(fullName(),
                         "@tmlstr_CAudioParamFilterDef_init_NoDstParams No destination parameters defined.");
    return nullptr;
}

} // namespace tml
