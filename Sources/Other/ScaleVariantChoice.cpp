/*
 * Keeps just the best index during one pass over the table; the strict comparison lets the earlier
 * of two equally distant scales win, and a failed read returns at once.
 */
#include "Other/ScaleVariantChoice.h"

#include "Core/Application.h"

#include <cmath>

namespace tml {

CErrorList* readNearestScaleVariant(CInputStream& in, uint32_t count, uint32_t& chosen) {
    double bestDistance = 99999;
    chosen = count;
    for (uint32_t i = 0; i < count; ++i) {
        double scale;
        TML_CHECK(in.readDouble(scale));
        const double distance = std::fabs(scale - uiScale);
        if (distance < bestDistance) {
            bestDistance = distance;
            chosen = i;
        }
    }
    return nullptr;
}

} // namespace tml
