/*
 * Links a module's parameter records to its owner's storages and reads single values back, falling
 * from the stored row to the template and then to the caller's default.
 */
#include "Audio/Process/CAudioModule.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/Process/CAudioProcessTerminalBase.h"

namespace tml {

void CAudioModule::registerParamRecords(CAudioModuleParam* records, int count) {
    // Records past kMaxKeys are left out, since paramChanged has no cell for them.
    for (int k = 0; k < count && k < kMaxKeys; ++k) {
        paramChanged[k] = &records[k].changed;
        owner->regModuleParam(k, &records[k].storage);
    }
}

double CAudioModule::getParamValueAt(const CAudioModuleParam& record, int32_t elementIndex,
                                     double defaultValue) const {
    const CAudioParamStorage* storage = record.storage;
    if (!storage || !storage->isDefined()) return defaultValue;
    const CAudioParamFormat& format = storage->format();
    const int g = format.isSingleGroup ? 0 : group;
    const int32_t e = format.isSingleElement ? 0 : elementIndex;
    // An element spans size values and only its first is read: with size 2, element 3 reads index
    // 6.
    const int32_t size = format.elementSize > 0 ? format.elementSize : 1;
    if (g >= 0 && g < storage->groupCount() && e >= 0 && e < storage->elementCount(g))
        return storage->row(g)[e * size];
    const CAudioParamValueArray& templ = storage->templateValues();
    if (e >= 0 && e < storage->templateElementCount()) return templ[e * size];
    return templ.count() > 0 ? templ[0] : defaultValue;
}

} // namespace tml
