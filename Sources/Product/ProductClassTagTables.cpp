// The class-tag row tables of the subsystems that the plug-in holds, in the order in which
// CClassTagTable::collect gathers them. A subsystem adds its table here, once.
#include "Audio/CAudioClassTags.h"
#include "Core/CClassTagTable.h"
#include "Core/CCoreClassTags.h"
#include "Other/CParamInterfaceClassTags.h"
#include "UI/CUIClassTags.h"

namespace tml {

const CClassTagTable::RowsFunction kProductClassTagTables[] = {
    &CCoreClassTags::rows,
    &CUIClassTags::rows,
    &CAudioClassTags::rows,
    &CParamInterfaceClassTags::rows,
    nullptr,
};

} // namespace tml
