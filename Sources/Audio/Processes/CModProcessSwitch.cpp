/*
 * Keeps a chain of child stages in step with two rounded parameters. update compares them with the
 * values of the last build and, on a difference, tears the chain down, looks up the entry and
 * links new stages.
 */
#include "Audio/Processes/CModProcessSwitch.h"

#include "Audio/Processes/CModProcessSwitchDef.h"

namespace tml {

void CModProcessSwitch::regParams() {
    regParam(0, &indexStorage, &indexMask);
    regParam(1, &countStorage, &countMask);
}

void CModProcessSwitch::update() {
    // A switch without bindings still builds its chain at the first format change.
    if (indexMask == 0 && countMask == 0 && !formatChanged) return;
    const auto index = int32_t(roundHalfAway(getParamValue(indexStorage, 0.0)));
    const auto count = int32_t(roundHalfAway(getParamValue(countStorage, 0.0)));
    if (index == currentIndex && count == currentCount) return;
    // Stored before the lookups below, so when no entry is found the switch stays without stages
    // until index or count changes again.
    currentIndex = index;
    currentCount = count;

    removeAllProcesses();
    const auto* switchDef = dynamic_cast<const CModProcessSwitchDef*>(definition);
    if (!switchDef) return;
    const CModProcessSwitchEntry* entry = switchDef->findEntry(index);
    if (!entry) entry = switchDef->findEntry(switchDef->defaultIndex);
    if (!entry) return;
    // With count 6 and elementIndex 2 the bank gets 3 stages, for elements 3, 4 and 5; a length of
    // zero or less creates none.
    const int32_t length = switchDef->isAllpassBank ? count - elementIndex - 1 : 1;
    const int32_t first = elementIndex + (switchDef->isAllpassBank ? 1 : 0);
    for (int32_t k = 0; k < length; ++k) createStage(k, entry->childName, entry->definition, first + k);
    linkStages();
}

} // namespace tml
