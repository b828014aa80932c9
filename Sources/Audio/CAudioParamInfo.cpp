#include "Audio/CAudioParamInfo.h"

namespace tml {

CAudioParamInfo& CAudioParamInfo::operator=(const CAudioParamInfo& other) {
    if (this == &other) return *this;
    valid = other.valid;
    format = other.format;
    isGlobal = other.isGlobal;
    isStorable = other.isStorable;
    isPersistent = other.isPersistent;
    isDiscrete = other.isDiscrete;
    isUndoDisabled = other.isUndoDisabled;
    visualName = other.visualName;
    name = other.name;
    registryName = other.registryName;
    converterNames.assign(other.converterNames);
    converters = other.converters;
    maximumValues = other.maximumValues;
    minimumValues = other.minimumValues;
    defaultRows.assign(other.defaultRows);
    data.assign(other.data);
    return *this;
}

} // namespace tml
