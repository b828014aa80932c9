/*
 * Decides whether a container's bypass state holds: concerns picks out the changes worth storing,
 * and isActive reads the stored copies through valueAt and puts them to the definition's
 * conditions. The definition must be set before either is called.
 */
#include "Audio/Process/CAudioProcessBypassState.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/Process/CAudioProcessBypassStateDef.h"

namespace tml {

CAudioProcessBypassState::~CAudioProcessBypassState() {
    param.values.clear();
    andParam.values.clear();
}

bool CAudioProcessBypassState::concerns(const CAudioParamChange& change) const {
    return change.group == groupIndex || change.group == CAudioParamChange::kRedefine ||
           (change.group == 0 && (def->isGroup0 || def->isAndGroup0));
}

double CAudioProcessBypassState::valueAt(const CAudioParamStorage& storage, int32_t group, int32_t element) {
    if (!storage.isDefined() || element < 0) return 0.0;
    const int32_t size = storage.format().elementSize > 0 ? storage.format().elementSize : 1;
    // With a row of 2 elements and a template of 4, element 1 comes from the row, element 3 from
    // the template, and element 5 falls back to the first template value.
    if (group >= 0 && group < storage.groupCount() && element < storage.elementCount(group))
        return storage.row(group)[element * size];
    const CAudioParamValueArray& values = storage.templateValues();
    if (element < storage.templateElementCount()) return values[element * size];
    return values.count() > 0 ? values[0] : 0.0;
}

bool CAudioProcessBypassState::isActive(int32_t element) const {
    const int32_t at = def->isMultiband ? element : 0;
    const bool first = def->matches(valueAt(param.values, def->isGroup0 ? 0 : groupIndex, at));
    if (def->andParamPath->isEmpty()) return first != def->isInverted;
    // An empty storage reads as 0.0, which can still meet a condition.
    const bool both =
        first && def->andMatches(valueAt(andParam.values, def->isAndGroup0 ? 0 : groupIndex, at));
    return both != def->isInverted;
}

} // namespace tml
