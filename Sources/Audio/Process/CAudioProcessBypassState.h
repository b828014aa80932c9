#pragma once
// A container's run-time record of one bypass state definition: the container's copies of the
// values of the state's parameters, kept up to date by the container's update, and the state's
// rule applied to them.
#include "Audio/Process/CAudioProcessBoundParam.h"
#include "Core/CPoolAllocator.h"

#include <cstdint>

namespace tml {

class CAudioProcessBypassStateDef;
struct CAudioParamChange;

struct CAudioProcessBypassState {
    TML_POOL_OBJECT

    CAudioProcessBypassState() = default;
    // Clears both storages.
    ~CAudioProcessBypassState();
    CAudioProcessBypassState(const CAudioProcessBypassState&) = delete;
    CAudioProcessBypassState& operator=(const CAudioProcessBypassState&) = delete;

    // Whether a change of either parameter concerns the state: its group is the record's group,
    // every group (9999), or 0 while the definition reads either parameter at group 0. The
    // container applies such a change to that parameter's storage.
    bool concerns(const CAudioParamChange& change) const;
    // Whether the state holds for an element index of the container.
    bool isActive(int32_t element) const;

    // The value a storage holds at a group and element: the row's, else the template's of the
    // element, else the first template value; 0.0 while it holds nothing.
    static double valueAt(const CAudioParamStorage& storage, int32_t group, int32_t element);

    // The container's group when the state was added.
    int32_t groupIndex = 0;
    const CAudioProcessBypassStateDef* def = nullptr;
    CAudioProcessBoundParam param;
    // Unbound (no parameter) without an "and-param".
    CAudioProcessBoundParam andParam;
};

} // namespace tml
