/*
 * Resets, writes and reads an item made of a text and a number; save and load share one field
 * order, since the body carries no field tags.
 */
#include "Audio/CAudioVizDataInfo.h"

namespace tml {

void CAudioVizDataInfo::clearFields() {
    CAudioVizData::clearFields();
    text = CString();
    value = 0;
}

CErrorList* CAudioVizDataInfo::save(COutputStream& out) const {
    TML_CHECK(saveCommon(out));
    TML_CHECK(out.writeString(text));
    TML_CHECK(out.writeInt(value));
    return nullptr;
}

CErrorList* CAudioVizDataInfo::load(CInputStream& in) {
    TML_CHECK(loadCommon(in));
    TML_CHECK(in.readString(text));
    TML_CHECK(in.readInt(value));
    return nullptr;
}

} // namespace tml
