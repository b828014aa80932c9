/*
 * Reads and writes a font as its version, the base class's image set and three vertical metrics.
 */
#include "Other/CFont.h"

namespace tml {

CErrorList* CFont::read(CInputStream& in) {
    // Glyphs and metrics are reset before the version is checked, so another version leaves an
    // empty font, not the previous one.
    clear();
    lineHeight = lineGap = descent = 0;
    int32_t version;
    TML_CHECK(in.readInt(version));
    if (version != kFontVersion) return nullptr;
    TML_CHECK(CImageSet::read(in));
    TML_CHECK(in.readInt(lineHeight));
    TML_CHECK(in.readInt(lineGap));
    TML_CHECK(in.readInt(descent));
    return nullptr;
}

CErrorList* CFont::write(COutputStream& out) const {
    TML_CHECK(out.writeInt(kFontVersion));
    TML_CHECK(CImageSet::write(out));
    TML_CHECK(out.writeInt(lineHeight));
    TML_CHECK(out.writeInt(lineGap));
    TML_CHECK(out.writeInt(descent));
    return nullptr;
}

} // namespace tml
