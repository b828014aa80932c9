#pragma once
// One state of a state switch: the condition groups joined by "|" (the state holds when any group
// holds; a state without groups never holds), the attribute values it sets, keyed by the
// "state-target" text as written and then by attribute name, and the run-time template that
// replaces the switch's targets (empty: none).
#include "Core/CAttrMap.h"
#include "Core/CMap.h"
#include "Core/COwnedArray.h"
#include "Core/CString.h"
#include "UI/CStateSwitchConditionGroup.h"

namespace tml {

struct CStateSwitchState {
    COwnedArray<CStateSwitchConditionGroup> groups;
    CMap<CString, CAttrMap> attributeMaps;
    CString tag;
};

} // namespace tml
