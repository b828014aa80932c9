#pragma once
// A parameter as a process holds it: its own copy of the values, which the process's parameter
// application keeps up to date, and the group-0 and element-0 reading flags.
#include "Audio/CAudioParamStorage.h"

#include <cstdint>

namespace tml {

class CAudioParam;

struct CAudioProcessBoundParam {
    TML_POOL_OBJECT

    CAudioParamStorage values;
    // The run-time parameter; null for a local binding (the description's defaults only).
    CAudioParam* param = nullptr;
    // Read at group 0 instead of the process's group.
    bool isGroup0 = false;
    // Read at element 0 instead of the process's element.
    bool isElement0 = false;
};

// An entry of a process's binding map: the bound parameter, and the binder's mask word (or null)
// in which each parameter application sets the bits of the changed groups.
struct CAudioProcessBoundParamEntry {
    CAudioProcessBoundParam bound;
    int32_t* changeMaskOut = nullptr;
};

} // namespace tml
