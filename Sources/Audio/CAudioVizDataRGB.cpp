/*
 * Resets, writes and reads three colour components; only the order red, green, blue tells the
 * equal-sized doubles apart, so save and load must change together.
 */
#include "Audio/CAudioVizDataRGB.h"

namespace tml {

void CAudioVizDataRGB::clearFields() {
    CAudioVizData::clearFields();
    red = green = blue = 0.0;
}

CErrorList* CAudioVizDataRGB::save(COutputStream& out) const {
    TML_CHECK(saveCommon(out));
    TML_CHECK(out.writeDouble(red));
    TML_CHECK(out.writeDouble(green));
    TML_CHECK(out.writeDouble(blue));
    return nullptr;
}

CErrorList* CAudioVizDataRGB::load(CInputStream& in) {
    TML_CHECK(loadCommon(in));
    TML_CHECK(in.readDouble(red));
    TML_CHECK(in.readDouble(green));
    TML_CHECK(in.readDouble(blue));
    return nullptr;
}

} // namespace tml
