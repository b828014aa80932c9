#pragma once
// One row of a terminal process's parameter table: a module parameter key, the change mask the
// parameter application writes while update runs, whether its changes cross-fade, and the
// process's storage of the parameter.
#include <cstdint>

namespace tml {

class CAudioParamStorage;

struct CAudioTerminalParam {
    // The "index" of the definition's allocation.
    int32_t key = 0;
    // Bit (group & 31) per changed group, all bits for every group; 0 outside update.
    int32_t changeMask = 0;
    // The key is listed in "smooth-update-params".
    bool isSmooth = false;
    // Owned by the process's bindings; null when the allocation bound nothing.
    CAudioParamStorage* storage = nullptr;
    // The binding reads group 0: a change reaches every module.
    bool isBoundGroup0 = false;
};

} // namespace tml
