#pragma once
// Skin records (image layers, brushes) store one variant per interface scale, each introduced by
// its scale in a table before the variants.
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"

#include <cstdint>

namespace tml {

// Reads the table of count scales and gives the index of the first one nearest the interface
// scale, or count when none is (count 0). Nothing is kept per entry, so a count larger than the
// stream fails at the stream's end.
[[nodiscard]] CErrorList* readNearestScaleVariant(CInputStream& in, uint32_t count, uint32_t& chosen);

} // namespace tml
