/*
 * Resets, writes and reads a level and its peak; load must follow save's order, as nothing in the
 * stream would reveal two swapped doubles.
 */
#include "Audio/CAudioVizDataMeter.h"

namespace tml {

void CAudioVizDataMeter::clearFields() {
    CAudioVizData::clearFields();
    value = peak = 0.0;
}

CErrorList* CAudioVizDataMeter::save(COutputStream& out) const {
    TML_CHECK(saveCommon(out));
    TML_CHECK(out.writeDouble(value));
    TML_CHECK(out.writeDouble(peak));
    return nullptr;
}

CErrorList* CAudioVizDataMeter::load(CInputStream& in) {
    TML_CHECK(loadCommon(in));
    TML_CHECK(in.readDouble(value));
    TML_CHECK(in.readDouble(peak));
    return nullptr;
}

} // namespace tml
