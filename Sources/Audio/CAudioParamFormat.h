#pragma once
// The five fields that decide whether two sets of parameter values are compatible. Every storage,
// change record and parameter info carries one; values of one format are applied only to holders of
// exactly the same format.
#include <cstdint>

namespace tml {

struct CAudioParamFormat {
    // Data types: the values are reals, or indices of string or raw-data items of a data pool.
    static constexpr int32_t kReal = 0;
    static constexpr int32_t kString = 1;
    static constexpr int32_t kRaw = 2;

    // Double components per element: 1 or more, always 1 for the data-typed formats.
    int32_t elementSize = 0;
    int32_t dataType = kReal;
    bool isSingleGroup = false;
    bool isSingleElement = false;
    // The revision of the parameter info that produced the values.
    int32_t revision = 0;

    // Whether the values are item indices (string or raw data).
    bool isDataTyped() const { return dataType == kString || dataType == kRaw; }

    bool operator==(const CAudioParamFormat&) const = default;
};

} // namespace tml
