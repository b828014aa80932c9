/*
 * Clones, writes and reads one text, leaving the length and encoding to the stream's string calls,
 * and reports the type by which a pool's load picks this class again.
 */
#include "Audio/CAudioParamDataItemString.h"

#include "Audio/CAudioParamFormat.h"

namespace tml {

CAudioParamDataItem* CAudioParamDataItemString::clone() const {
    return new CAudioParamDataItemString(m_text);
}

CErrorList* CAudioParamDataItemString::save(COutputStream& out) const {
    TML_CHECK(out.writeString(m_text));
    return nullptr;
}

CErrorList* CAudioParamDataItemString::load(CPosInputStream& in) {
    TML_CHECK(in.readString(m_text));
    return nullptr;
}

int32_t CAudioParamDataItemString::getType() const {
    return CAudioParamFormat::kString;
}

} // namespace tml
