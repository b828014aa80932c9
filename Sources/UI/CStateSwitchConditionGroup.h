#pragma once
// The conditions of a state switch joined by "&": the group holds when all of them hold (a group
// without conditions holds).
#include "Core/COwnedArray.h"
#include "UI/CStateSwitchCondition.h"

namespace tml {

struct CStateSwitchConditionGroup {
    COwnedArray<CStateSwitchCondition> conditions;
};

} // namespace tml
