#pragma once
// One item of a parameter data pool: the data that an element of a string or raw-data parameter
// refers to by index. Items are copied between pools, never shared.
#include "Core/CCheckedObject.h"
#include "Core/CErrorList.h"
#include "Core/COutputStream.h"
#include "Core/CPosInputStream.h"

#include <cstdint>

namespace tml {

class CAudioParamDataItem : public CCheckedObject {
public:
    // A copy: same class, same data.
    virtual CAudioParamDataItem* clone() const = 0;
    // Writes the data in the item's stream form.
    [[nodiscard]] virtual CErrorList* save(COutputStream& out) const = 0;
    // Replaces the data by data read in the item's stream form.
    [[nodiscard]] virtual CErrorList* load(CPosInputStream& in) = 0;
    // The item type, equal to the data type of the parameters that use it (1 string, 2 raw).
    virtual int32_t getType() const = 0;
};

} // namespace tml
