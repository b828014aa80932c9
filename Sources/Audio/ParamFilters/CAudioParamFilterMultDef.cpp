/*
 * Makes a fresh multiplier filter on each call; init later picks its operation.
 */
#include "Audio/ParamFilters/CAudioParamFilterMultDef.h"

#include "Audio/ParamFilters/CAudioParamFilterMult.h"

namespace tml {

CAudioParamFilter* CAudioParamFilterMultDef::createFilter() const {
    return new CAudioParamFilterMult();
}

} // namespace tml
