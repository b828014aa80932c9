#pragma once
// One module bound to one parameter: the module's queue of timed changes, its copy of the values,
// its dirty flag and the group and element it listens to. Records come from the parameter's pool
// (CAudioParam::takeBinding) and are linked into its list, newest first.
#include "Audio/CAudioParamChange.h"

#include <cstdint>

namespace tml {

class CAudioParam;
class CAudioParamChangeQueue;
class CAudioParamStorage;

struct CAudioParamBinding {
    CAudioParam* param = nullptr;
    CAudioParamChangeQueue* queue = nullptr;
    CAudioParamStorage* storage = nullptr;
    bool* dirty = nullptr;
    // -1: all groups, all elements.
    int32_t group = -1;
    int32_t element = -1;
    // Next binding of the parameter, or next free record of its pool.
    CAudioParamBinding* nextInParam = nullptr;
    // Kept by the module.
    CAudioParamBinding* nextInModule = nullptr;

    // The delivery rule: a change of group 9999 reaches every binding; otherwise the group must
    // match (or the binding takes all groups, or the parameter is single-group and the change is of
    // group 0) and the element must match (all elements; a single-element parameter's change that
    // starts at 0; an element inside the change, or at or after its start when it resizes).
    bool accepts(const CAudioParamChange& change) const {
        if (change.group == CAudioParamChange::kRedefine) return true;
        const bool groupMatches =
            change.group == group || group == -1 || (change.format.isSingleGroup && change.group == 0);
        if (!groupMatches) return false;
        const int32_t f = change.firstElement;
        return element == -1 || (change.format.isSingleElement && f == 0) ||
               (element >= f && (change.resize || element < f + change.elementCount));
    }
};

} // namespace tml
