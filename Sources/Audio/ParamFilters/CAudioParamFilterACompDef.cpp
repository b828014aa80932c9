/*
 * Makes a fresh compressor mapping filter on each call and hands it to the caller.
 */
#include "Audio/ParamFilters/CAudioParamFilterACompDef.h"

#include "Audio/ParamFilters/CAudioParamFilterAComp.h"

namespace tml {

CAudioParamFilter* CAudioParamFilterACompDef::createFilter() const {
    return new CAudioParamFilterAComp();
}

} // namespace tml
