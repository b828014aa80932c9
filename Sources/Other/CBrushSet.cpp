#include "Other/CBrushSet.h"

namespace tml {

CErrorList* CBrushSet::read(CInputStream& in) {
    m_brushes.clear();
    int32_t version;
    TML_CHECK(in.readInt(version));
    if (version != kVersion) return nullptr;
    int32_t storedCount;
    TML_CHECK(in.readInt(storedCount));
    // The array grows as brushes are read: a count larger than the stream fails at its end.
    const uint32_t count = uint32_t(storedCount);
    for (uint32_t i = 0; i < count; ++i) {
        CBrush* brush = new CBrush();
        if (CErrorList* error = brush->read(in)) {
            delete brush;
            return TML_PASS(error, CString::empty());
        }
        m_brushes.add(brush);
    }
    return nullptr;
}

CErrorList* CBrushSet::write(COutputStream& out) const {
    TML_CHECK(out.writeInt(kVersion));
    TML_CHECK(out.writeInt(m_brushes.count()));
    for (const CBrush* brush : m_brushes) TML_CHECK(brush->write(out));
    return nullptr;
}

} // namespace tml
