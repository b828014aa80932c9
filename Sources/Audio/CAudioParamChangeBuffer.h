#pragma once
// What a change read from a stream points to: its values (16 inline) and the pool of its items.
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamValueArray.h"

namespace tml {

class CAudioParamChangeBuffer {
public:
    TML_POOL_OBJECT

    CAudioParamValueArray values;
    CAudioParamData data;
};

} // namespace tml
